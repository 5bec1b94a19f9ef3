/*
 * Runs RenameRecord against a real player.dat in a temporary directory and compares the file's
 * bytes afterwards. Each test starts from the same three records, then often rewrites the file to
 * stand for what another node did after Barak's visit read it. BarakTo builds the request from the
 * record as loaded, the record as changed and the entry it was read at. The outcomes show that
 * names are judged by the file as it is now, and that a refusal leaves it untouched.
 */
#include "lord/rename_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "lord/player_file.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::RecordFileBytes;
using test_support::TempDir;
using test_support::WithRecord;
using test_support::WriteFile;
using test_support::WritePlayerFile;

std::string Upper(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because std::toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Barak as a visit reads him from the file.
PlayerRecord Barak() {
  // The round trip fills Raw with the bytes of the fields, so this copy matches the stored record
  // and only deliberate edits count as changes.
  return DecodePlayerRecord(EncodePlayerRecord(MakePlayer("Barak", 11, 7, 8, 9)));
}

// Barak, entry 3 when read, asks for `new_name` (and with it, the rest of
// `changed`); names clash whatever their letter case.
RenameRequest BarakTo(const std::string& new_name, PlayerRecord changed = Barak()) {
  changed.Name = new_name;
  // The entry counts from 1, so 3 is the record RecordAt calls 2. The name is captured by value
  // because the request may outlive the string that new_name refers to.
  return {.caller = {Barak(), changed, 3}, .clashes = [new_name](std::string_view other) {
            return Upper(other) == Upper(new_name);
          }};
}

class RenameRecordTest : public ::testing::Test {
 protected:
  // Order matters: the tests address Grizelda, Bob and Barak as records 0, 1 and 2, and cut the
  // file at 2 * kRecordSize to separate Barak from the others.
  void SetUp() override {
    WritePlayerFile(dir_.path(), {MakePlayer("Grizelda", 7, 1, 2, 3), MakePlayer("Bob", 3, 4, 5, 6),
                                  MakePlayer("Barak", 11, 7, 8, 9)});
  }
  std::string PlayerDat() const { return ReadFile(dir_.File("player.dat")); }
  TempDir dir_;
};

TEST_F(RenameRecordTest, AFreeNameIsWrittenIntoTheOwnRecordOnly) {
  const std::string before = PlayerDat();
  EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("Zed"),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kRenamed);
  PlayerRecord expected = RecordAt(before, 2);
  expected.Name = "Zed";
  // Comparing the whole file also shows that its length is unchanged and the two records in front
  // are intact.
  EXPECT_EQ(PlayerDat(), before.substr(0, 2 * kRecordSize) + RecordFileBytes(expected));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"player.dat"});  // no lock left
}

TEST_F(RenameRecordTest, TheNameLandsWithThePriceAndKeepsWhatOthersChanged) {
  // Meanwhile another node raised Barak's level; the visit paid for the
  // name from its gold.
  PlayerRecord on_disk = RecordAt(PlayerDat(), 2);
  // The request still carries level 11 both as loaded and as changed, so the level is no change of
  // this visit and the 12 on disk must stay.
  on_disk.Level = 12;
  const std::string before = PlayerDat().substr(0, 2 * kRecordSize);
  WriteFile(dir_.File("player.dat"), before + RecordFileBytes(on_disk));
  PlayerRecord paid = Barak();
  paid.Bank -= 2700;
  EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("Zed", paid),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kRenamed);
  // The expected record combines both sides: the level from disk, the name and the bank balance
  // from the visit.
  PlayerRecord expected = on_disk;
  expected.Name = "Zed";
  expected.Bank = paid.Bank;
  EXPECT_EQ(PlayerDat(), before + RecordFileBytes(expected));
}

TEST_F(RenameRecordTest, RefusalsWriteNothing) {
  const struct {
    const char* new_name;
    RenameOutcome outcome;
  } cases[] = {
      {"Bob", RenameOutcome::kNameTaken},
      {"GRIZELDA", RenameOutcome::kNameTaken},
  };
  const std::string before = PlayerDat();
  for (const auto& c : cases) {
    EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo(c.new_name),
                           {::tusk::test_support::KernelClock()}),
              c.outcome)
        << c.new_name;
    // Checked after each refusal, so a write made by the first case cannot hide behind the second.
    EXPECT_EQ(PlayerDat(), before) << c.new_name;
  }
  // The own record does not clash with itself.
  EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("BARAK"),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kRenamed);
  // The request's clash test matches "BARAK" with the stored "Barak", so this passes only if the
  // record being renamed is left out of the comparison.
  EXPECT_EQ(RecordAt(PlayerDat(), 2).Name, "BARAK");
}

TEST_F(RenameRecordTest, ARecordThatIsGoneIsNotWritten) {
  // Keeps the first two records and drops Barak's, so there is no record under the name he was
  // read by.
  const std::string file = PlayerDat().substr(0, 2 * kRecordSize);
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("Zed"),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kRecordGone);
  EXPECT_EQ(PlayerDat(), file);
}

TEST_F(RenameRecordTest, ANameGivenOnDiskSinceTheStartIsTaken) {
  // Bob, on another node, became Zed after this visit read the file.
  std::string file = PlayerDat();
  PlayerRecord bob = RecordAt(file, 1);
  // Lower case on purpose: it clashes with "Zed" only through the request's own comparison, and
  // only if the names are read from the file again.
  bob.Name = "zed";
  file = WithRecord(file, 1, bob);
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("Zed"),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kNameTaken);
  EXPECT_EQ(PlayerDat(), file);
}

TEST_F(RenameRecordTest, ARecordThatMovedIsRenamedWhereItIsNow) {
  // The extra record in front moves Barak from index 2 to 3. The request still says entry 3, where
  // Bob now stands, so trusting the position alone would rename Bob.
  const std::string file = RecordFileBytes(MakePlayer("Newcomer", 1, 0, 0, 0)) + PlayerDat();
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("Zed"),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kRenamed);
  EXPECT_EQ(RecordAt(PlayerDat(), 3).Name, "Zed");
  EXPECT_EQ(PlayerDat().substr(0, 3 * kRecordSize), file.substr(0, 3 * kRecordSize));
}

TEST_F(RenameRecordTest, TheOwnSaveFindsTheRecordByTheNewNameAndKeepsIt) {
  // What the black market keeps of a rename: the name, also as loaded.
  PlayerRecord as_loaded = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Barak",
                                          {::tusk::test_support::KernelClock()})
                               .PlayerTable[2];
  PlayerRecord changed = as_loaded;
  // Must succeed before going on, since the save below looks for a record called "Zed".
  ASSERT_EQ(RenameRecord(::tusk::platform::PosixFiles(), dir_.Slash(), BarakTo("Zed"),
                         {::tusk::test_support::KernelClock()}),
            RenameOutcome::kRenamed);
  // The new name goes into both copies: the loaded one is what the save finds the record by, and
  // equal names keep the rename from counting as another change. Only the bank then differs.
  as_loaded.Name = changed.Name = "Zed";
  changed.Bank = 1234;
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, changed, 3,
                               {::tusk::test_support::KernelClock()}));
  const PlayerRecord saved = RecordAt(PlayerDat(), 2);
  EXPECT_EQ(saved.Name, "Zed");
  EXPECT_EQ(saved.Bank, 1234);
}

}  // namespace
}  // namespace tusk::lord
