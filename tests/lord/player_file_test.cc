/*
 * Loads a player file, edits the caller's record as a visit would, saves it and compares the file
 * on disk with the bytes expected. The saving tests keep a copy of the record as loaded, because
 * the save needs both copies to tell the visit's changes from those another node made on disk.
 * Entries count from 1 but table indexes from 0, and a CurrentPlayer of 0 means that no record
 * matched. Several tests end by listing the directory, so that a lock left behind fails them. The
 * last two tests cover the error numbers for files that can't be loaded or saved.
 */
#include "lord/player_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "doubles/test_clock.h"
#include "lord/lock_file.h"
#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

// A record whose every byte depends on its seed, with the name set.
RecordBytes RecordNamed(const std::string& name, uint8_t seed) {
  RecordBytes b;
  // The cast keeps the low 8 bits: seed 2 at byte 230 gives 62 + 230 = 292, stored as 36. As 31 is
  // odd, two different seeds differ at each byte of the pattern.
  for (size_t i = 0; i < kRecordSize; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i);
  // The name is stored as a length byte followed by its characters. Bytes after a short name keep
  // the seed's pattern, so a save that cleared them would show up in the byte comparisons.
  b[0] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) b[1 + i] = static_cast<uint8_t>(name[i]);
  return b;
}

// The tail stands for bytes after the last whole record; without one the file is an exact multiple
// of the record size.
std::vector<uint8_t> FileOf(const std::vector<RecordBytes>& records,
                            const std::vector<uint8_t>& tail = {}) {
  std::vector<uint8_t> bytes;
  for (const RecordBytes& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The entry counts from 1, so entry 3 starts at 2 * 236 = 472. The file must already hold that
// entry, as nothing is grown or checked here.
void Replace(std::vector<uint8_t>& file, int entry, const RecordBytes& record) {
  std::copy(record.begin(), record.end(), file.begin() + (entry - 1) * kRecordSize);
}

// Each test gets a fixture of its own and so starts with an empty temporary directory; it has to
// write player.dat itself before loading.
class PlayerFileTest : public ::testing::Test {
 protected:
  std::string PlayerDat() const { return dir_.File("player.dat"); }

  // Nothing but the files the test made: no lock left behind.
  void ExpectOnly(std::vector<std::string> names) const { EXPECT_EQ(dir_.Names(), names); }

  TempDir dir_;
};

TEST_F(PlayerFileTest, NamesDifferingOnlyInCaseDoNotMatch) {
  // Besides the two case variants, a trailing space and a missing last letter are tried: the
  // length has to match as well as the characters.
  WriteBytes(PlayerDat(), FileOf({RecordNamed("seth", 1), RecordNamed("SETH", 2),
                                  RecordNamed("Seth ", 3), RecordNamed("Set", 4)}));
  const PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(),
                                                "Seth", {::tusk::test_support::KernelClock()});
  EXPECT_EQ(got.CurrentPlayer, 0);
  EXPECT_EQ(got.RecordCount, 4);
  ExpectOnly({"player.dat"});
}

TEST_F(PlayerFileTest, LastOfTwoMatchesIsTheCallerAndOnlyItIsWritten) {
  const std::vector<uint8_t> original =
      FileOf({RecordNamed("Violet", 1), RecordNamed("Seth", 2), RecordNamed("Turgon", 3),
              RecordNamed("Seth", 4), RecordNamed("Barak", 5)});
  WriteBytes(PlayerDat(), original);

  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Seth",
                                          {::tusk::test_support::KernelClock()});
  ASSERT_EQ(got.CurrentPlayer, 4);
  PlayerRecord& caller = got.PlayerTable[got.CurrentPlayer - 1];
  // This must be a copy taken before the edits: caller refers into the table, so a reference would
  // change along with it and the save would see no difference.
  const PlayerRecord as_loaded = caller;
  // Bank is set first because it is worked out from the Gold that the next line clears.
  caller.Bank = caller.Gold + 1000;
  caller.Gold = 0;
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, caller,
                               got.CurrentPlayer, {::tusk::test_support::KernelClock()}));

  std::vector<uint8_t> want = original;
  Replace(want, 4, EncodePlayerRecord(caller));
  // Guards the comparison below: if the edits had left the bytes as they were, a save that wrote
  // nothing would pass.
  ASSERT_NE(want, original);
  EXPECT_EQ(ReadBytes(PlayerDat()), want);
  ExpectOnly({"player.dat"});
}

// With records of 236 bytes, entry 3 runs from 2 * 236 = 472 to 3 * 236 - 1 = 707.
TEST_F(PlayerFileTest, SavingEntryThreeChangesExactlyBytes472To707) {
  std::vector<RecordBytes> records;
  for (uint8_t i = 1; i <= 5; ++i) records.push_back(RecordNamed("P" + std::to_string(i), i));
  const std::vector<uint8_t> original = FileOf(records);
  WriteBytes(PlayerDat(), original);

  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "P3",
                                          {::tusk::test_support::KernelClock()});
  ASSERT_EQ(got.CurrentPlayer, 3);
  PlayerRecord& r = got.PlayerTable[2];
  const PlayerRecord as_loaded = r;
  // The file still says P3 when the save looks for the record, so it has to search by the name in
  // as_loaded and not by the new one.
  r.Name = "Renamed";
  r.Gold = -5;
  // The cast lets 255 wrap to 0, so the value differs from the loaded one whatever the seed put
  // there.
  r.ThievingToday = static_cast<uint8_t>(r.ThievingToday + 1);
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, r, 3,
                               {::tusk::test_support::KernelClock()}));

  const std::vector<uint8_t> after = ReadBytes(PlayerDat());
  ASSERT_EQ(after.size(), original.size());
  // Encoded after the edits, so byte i of the file is compared with byte i - 472 of the changed
  // record: 472 with 0, 707 with 235.
  const RecordBytes written = EncodePlayerRecord(r);
  for (size_t i = 0; i < after.size(); ++i) {
    if (i >= 472 && i <= 707) {
      EXPECT_EQ(after[i], written[i - 472]) << "byte " << i;
    } else {
      EXPECT_EQ(after[i], original[i]) << "byte " << i;
    }
  }
  EXPECT_NE(after, original);
}

TEST_F(PlayerFileTest, HoldsEveryRecordOfALargeFile) {
  std::vector<RecordBytes> records;
  for (int i = 1; i <= 200; ++i) {
    // The seeds run to 200 and so fit a byte without repeating, which gives each record its own
    // pattern and lets a misplaced one be noticed.
    records.push_back(RecordNamed("Player " + std::to_string(i), static_cast<uint8_t>(i)));
  }
  WriteBytes(PlayerDat(), FileOf(records));

  const PlayerFileContents got =
      LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Player 180",
                     {::tusk::test_support::KernelClock()});
  EXPECT_EQ(got.RecordCount, 200);
  ASSERT_EQ(got.PlayerTable.size(), 200u);
  EXPECT_EQ(got.CurrentPlayer, 180);
  // Index 199 is entry 200, the last one; comparing its raw bytes shows that the end of the file
  // was read at the right offset.
  EXPECT_EQ(got.PlayerTable[199].Raw, records[199]);
  EXPECT_EQ(got.PlayerTable[149].Name, "Player 150");
}

TEST_F(PlayerFileTest, PartialTailIsNeitherReadNorWritten) {
  // The file is 3 * 236 + 100 = 808 bytes long, which holds 3 whole records; the 100 bytes left
  // over must not become a fourth.
  const std::vector<uint8_t> tail(100, 0xEE);
  const std::vector<uint8_t> original =
      FileOf({RecordNamed("A", 1), RecordNamed("B", 2), RecordNamed("Seth", 3)}, tail);
  WriteBytes(PlayerDat(), original);

  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Seth",
                                          {::tusk::test_support::KernelClock()});
  EXPECT_EQ(got.RecordCount, 3);
  ASSERT_EQ(got.CurrentPlayer, 3);
  const PlayerRecord as_loaded = got.PlayerTable[2];
  got.PlayerTable[2].Gold = 12345;
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded,
                               got.PlayerTable[2], 3, {::tusk::test_support::KernelClock()}));

  // The expected bytes start from the original, tail included, so a save that cut the file to
  // whole records would fail as well.
  std::vector<uint8_t> want = original;
  Replace(want, 3, EncodePlayerRecord(got.PlayerTable[2]));
  EXPECT_EQ(ReadBytes(PlayerDat()), want);
}

TEST_F(PlayerFileTest, FindsTheFileWhateverTheCaseOfItsName) {
  const std::vector<uint8_t> original = FileOf({RecordNamed("Seth", 1)});
  WriteBytes(dir_.File("PLAYER.DAT"), original);
  // LORD paths are DOS paths: a trailing backslash.
  const std::string lord_path = dir_.Slash().substr(0, dir_.Slash().size() - 1) + "\\";

  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), lord_path, "Seth",
                                          {::tusk::test_support::KernelClock()});
  ASSERT_EQ(got.CurrentPlayer, 1);
  const PlayerRecord as_loaded = got.PlayerTable[0];
  got.PlayerTable[0].Gems = 77;
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), lord_path, as_loaded,
                               got.PlayerTable[0], 1, {::tusk::test_support::KernelClock()}));

  std::vector<uint8_t> want = original;
  Replace(want, 1, EncodePlayerRecord(got.PlayerTable[0]));
  // The save has to reach the same file that the load found. If it made a player.dat of its own,
  // the record here would be unchanged and the listing below would show two names.
  EXPECT_EQ(ReadBytes(dir_.File("PLAYER.DAT")), want);
  ExpectOnly({"PLAYER.DAT"});
}

TEST_F(PlayerFileTest, LoadWaitsForAnotherNodesLock) {
  // The old file has no Seth, so a load that read it would report 0 and could not be mistaken for
  // one that read the new file.
  WriteBytes(PlayerDat(), FileOf({RecordNamed("Old", 1)}));
  WriteBytes(dir_.File(LockFileName("player.dat")), {});
  // The other node finishes its write 60 ms into the wait (on the test
  // clock), then lets go of the lock: a load that did not wait would still
  // see the old record.
  platform::TestClock clock;
  bool let_go = false;
  const PlayerFileContents got =
      LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Seth",
                     {clock, [&] {
                        // This runs over and over while the load waits. It does nothing before 60
                        // ms have passed, and nothing once it has let go, since by then a lock of
                        // that name may be the load's own.
                        if (let_go || clock.Elapsed() < std::chrono::milliseconds(60)) return;
                        // The record is written before the lock is removed: the other way round,
                        // the load could take the lock and read the old file.
                        WriteBytes(PlayerDat(), FileOf({RecordNamed("Seth", 2)}));
                        std::remove(dir_.File(LockFileName("player.dat")).c_str());
                        let_go = true;
                      }});
  // Shows that the load really waited long enough for the other node to finish, instead of going
  // past the lock.
  EXPECT_TRUE(let_go);
  EXPECT_EQ(got.CurrentPlayer, 1);
  ExpectOnly({"player.dat"});
}

// While the visit runs, another node's LORD writes the caller's record
// (more experience, a byte the module does not name) and the visit changes
// other fields: the save keeps both.
TEST_F(PlayerFileTest, SaveKeepsWhatAnotherNodeWroteMeanwhile) {
  const std::vector<uint8_t> original =
      FileOf({RecordNamed("Violet", 1), RecordNamed("Seth", 2), RecordNamed("Turgon", 3)});
  WriteBytes(PlayerDat(), original);
  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Seth",
                                          {::tusk::test_support::KernelClock()});
  ASSERT_EQ(got.CurrentPlayer, 2);
  const PlayerRecord as_loaded = got.PlayerTable[1];
  // Three versions of the record now part ways: as_loaded is the common start, visit holds this
  // node's edits and other_node the edits on disk. The two sets of edits touch different fields
  // and bytes, so neither has to give way.
  PlayerRecord visit = as_loaded;
  visit.Gold = 0;
  visit.Bank = 4242;
  visit.Raw[230] = static_cast<uint8_t>(visit.Raw[230] + 1);

  PlayerRecord other_node = as_loaded;
  other_node.Experience = as_loaded.Experience + 500;
  other_node.Raw[30] = static_cast<uint8_t>(other_node.Raw[30] + 7);
  std::vector<uint8_t> meanwhile = original;
  Replace(meanwhile, 2, EncodePlayerRecord(other_node));
  // This stands for a whole turn of the other node between our load and our save, which is why no
  // lock is held here.
  WriteBytes(PlayerDat(), meanwhile);

  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, visit, 2,
                               {::tusk::test_support::KernelClock()}));
  const std::vector<uint8_t> after = ReadBytes(PlayerDat());
  RecordBytes bytes;
  // Entry 2 starts one record size into the file.
  std::copy_n(after.begin() + kRecordSize, kRecordSize, bytes.begin());
  const PlayerRecord saved = DecodePlayerRecord(bytes);
  // Experience is the same in visit and as_loaded, so the value on disk stands. Writing visit out
  // whole would have put the old value back and lost the 500.
  EXPECT_EQ(saved.Experience, as_loaded.Experience + 500);
  EXPECT_EQ(saved.Raw[30], other_node.Raw[30]);
  EXPECT_EQ(saved.Gold, 0);
  EXPECT_EQ(saved.Bank, 4242);
  EXPECT_EQ(saved.Raw[230], visit.Raw[230]);
  // Nothing else of the record or of the file changed.
  std::vector<uint8_t> want = meanwhile;
  // The checks above prove single fields; this one compares the whole file with the merge laid
  // over what the other node left, so a stray byte elsewhere fails too.
  Replace(want, 2, EncodePlayerRecord(MergeRecordChanges(other_node, as_loaded, visit)));
  EXPECT_EQ(after, want);
  ExpectOnly({"player.dat"});
}

// LORD's maintenance removed a player and packed the file: the caller's
// record moved up, and the record at its old place is another player's.
TEST_F(PlayerFileTest, SaveFindsTheRecordAgainByNameWhenItMoved) {
  WriteBytes(PlayerDat(), FileOf({RecordNamed("Violet", 1), RecordNamed("Turgon", 2),
                                  RecordNamed("Seth", 3), RecordNamed("Barak", 4)}));
  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Seth",
                                          {::tusk::test_support::KernelClock()});
  ASSERT_EQ(got.CurrentPlayer, 3);
  const PlayerRecord as_loaded = got.PlayerTable[2];
  PlayerRecord visit = as_loaded;
  visit.Gems = 99;

  // Violet is gone; an older record of the same name stays before the caller's.
  const std::vector<uint8_t> packed =
      FileOf({RecordNamed("Seth", 9), RecordNamed("Seth", 3), RecordNamed("Barak", 4)});
  WriteBytes(PlayerDat(), packed);
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, visit, 3,
                               {::tusk::test_support::KernelClock()}));

  std::vector<uint8_t> want = packed;
  // The record at entry 2 has the same bytes as when it was loaded, so merging the visit into it
  // gives exactly visit.
  Replace(want, 2, EncodePlayerRecord(visit));
  EXPECT_EQ(ReadBytes(PlayerDat()), want);
  ExpectOnly({"player.dat"});
}

TEST_F(PlayerFileTest, SaveOfARecordThatIsGoneWritesNothing) {
  WriteBytes(PlayerDat(), FileOf({RecordNamed("Violet", 1), RecordNamed("Seth", 2)}));
  PlayerFileContents got = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Seth",
                                          {::tusk::test_support::KernelClock()});
  const PlayerRecord as_loaded = got.PlayerTable[1];
  PlayerRecord visit = as_loaded;
  visit.Gold = 1;
  const std::vector<uint8_t> without = FileOf({RecordNamed("Violet", 1), RecordNamed("Barak", 5)});
  WriteBytes(PlayerDat(), without);
  // Entry 2 exists but is now Barak's, and no other record is named Seth. The save reports false
  // instead of writing over another player.
  EXPECT_FALSE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, visit, 2,
                                {::tusk::test_support::KernelClock()}));
  // Entry 7 lies past the end of a file of two records; this too must end in false, with the file
  // not grown to reach it.
  EXPECT_FALSE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, visit, 7,
                                {::tusk::test_support::KernelClock()}));
  EXPECT_EQ(ReadBytes(PlayerDat()), without);
  ExpectOnly({"player.dat"});
}

// Every failure is an I/O error with the runtime's number, and the lock is
// gone afterwards all the same.
struct FailureCase {
  const char* label;
  // Fills the new temporary directory before the load; the two missing cases leave it empty.
  std::function<void(const TempDir&)> setup;
  std::string lord_subdir;  // appended to the temporary directory
  int number;
};

TEST(PlayerFileErrorTest, Load) {
  // Error 100 stands for a file without one whole record, whether it has 0 bytes or 235. A missing
  // file gives 2 and a missing directory 3, so a caller can tell them apart.
  const FailureCase cases[] = {
      {"empty file", [](const TempDir& d) { WriteBytes(d.File("player.dat"), {}); }, "", 100},
      {"shorter than a record",
       [](const TempDir& d) {
         WriteBytes(d.File("player.dat"), std::vector<uint8_t>(kRecordSize - 1, 'x'));
       },
       "", 100},
      {"missing file", [](const TempDir&) {}, "", 2},
      {"missing directory", [](const TempDir&) {}, "nowhere/", 3},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    c.setup(dir);
    try {
      LoadPlayerFile(::tusk::platform::PosixFiles(), dir.Slash() + c.lord_subdir, "Seth",
                     {::tusk::test_support::KernelClock()});
      // ADD_FAILURE records the failure and goes on, so the cases that follow still run.
      ADD_FAILURE() << c.label << ": no error";
    } catch (const platform::IoError& e) {
      EXPECT_EQ(e.number, c.number) << c.label;
    }
    // Whatever remains must be the player file, which catches a lock left behind by the error. In
    // the missing cases the directory is empty and the loop has nothing to check.
    for (const std::string& name : dir.Names()) {
      EXPECT_EQ(name, "player.dat") << c.label << ": left " << name;
    }
  }
}

TEST(PlayerFileErrorTest, Save) {
  const PlayerRecord seth = DecodePlayerRecord(RecordNamed("Seth", 1));
  PlayerRecord changed = seth;
  // The record is really changed, so the save has something to write and can't succeed merely for
  // lack of work.
  changed.Gold = 77;
  struct SaveCase {
    const char* label;
    bool file_present;
    std::string lord_subdir;
    int number;
  };
  const SaveCase cases[] = {
      {"missing file", false, "", 2},
      {"missing directory", false, "nowhere/", 3},
  };
  for (const SaveCase& c : cases) {
    TempDir dir;
    try {
      SavePlayerRecord(::tusk::platform::PosixFiles(), dir.Slash() + c.lord_subdir, seth, changed,
                       1, {::tusk::test_support::KernelClock()});
      ADD_FAILURE() << c.label << ": no error";
    } catch (const platform::IoError& e) {
      EXPECT_EQ(e.number, c.number) << c.label;
    }
    // A save must not make the file, a lock or the missing directory on its way to the error.
    EXPECT_TRUE(dir.Names().empty()) << c.label << ": a file was created";
  }
}

}  // namespace
}  // namespace tusk::lord
