#include "lord/victim_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <optional>

#include "lord/player_file.h"
#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::Exists;
using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::RecordFileBytes;
using test_support::TempDir;
using test_support::WithRecord;
using test_support::WriteFile;
using test_support::WritePlayerFile;

constexpr size_t kLevelAt = 127;

// The offsets where two files differ (all of the longer one's tail too).
std::vector<size_t> ChangedOffsets(const std::string& before, const std::string& after) {
  std::vector<size_t> out;
  for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    if (i >= before.size() || i >= after.size() || before[i] != after[i]) out.push_back(i);
  }
  return out;
}

// The low byte of the level of record `index`: the only byte a raise of a
// small level changes.
size_t LevelByte(size_t index) { return index * kRecordSize + kLevelAt; }

TEST(AbandonedLevel, TwoMoreUpToTwelve) {
  const struct {
    int16_t level, raised;
  } cases[] = {{3, 5}, {10, 12}, {11, 12}, {12, 12}, {13, 12}, {0, 2}, {-5, -3}, {32767, 12}};
  for (const auto& c : cases) EXPECT_EQ(AbandonedLevel(c.level), c.raised) << c.level;
}

constexpr char kMailLine[] = "`2  You feel strangely alone... like everyone is better than you.";

// Abandonment of table entry `entry`, by the name the table read.
VictimSpell Abandon(const std::vector<PlayerRecord>& table, int entry) {
  return {table[static_cast<size_t>(entry - 1)].Name, entry, true, {kMailLine}};
}

std::optional<int16_t> LevelAfter(const std::optional<VictimHit>& hit) {
  if (!hit) return std::nullopt;
  return hit->level;
}

class VictimRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WritePlayerFile(dir_.path(), {MakePlayer("Grizelda", 7, 1, 2, 3), MakePlayer("Bob", 3, 4, 5, 6),
                                  MakePlayer("Barak", 11, 7, 8, 9)});
    table_ = LoadPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(), "Barak",
                            {::tusk::test_support::KernelClock()})
                 .PlayerTable;
  }
  std::string PlayerDat() const { return ReadFile(dir_.File("player.dat")); }
  std::optional<int16_t> AbandonEntry(int entry) {
    return LevelAfter(CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(),
                                   Abandon(table_, entry), {::tusk::test_support::KernelClock()}));
  }
  std::vector<std::string> NonMailNames() const {
    std::vector<std::string> names;
    for (const std::string& name : dir_.Names()) {
      if (name.rfind("mail", 0) != 0) names.push_back(name);
    }
    return names;
  }

  TempDir dir_;
  std::vector<PlayerRecord> table_;
};

TEST_F(VictimRecordTest, OnlyTheLevelOfThatRecordChanges) {
  const std::string before = PlayerDat();
  EXPECT_EQ(AbandonEntry(2), 5);
  EXPECT_EQ(AbandonEntry(3), 12);
  EXPECT_EQ(ChangedOffsets(before, PlayerDat()), (std::vector<size_t>{LevelByte(1), LevelByte(2)}));
  EXPECT_EQ(RecordAt(PlayerDat(), 1).Level, 5);
  EXPECT_EQ(RecordAt(PlayerDat(), 2).Level, 12);
  EXPECT_EQ(NonMailNames(), std::vector<std::string>{"player.dat"});  // no lock left
}

TEST_F(VictimRecordTest, ChangesMadeOnDiskSinceTheVisitReadItSurvive) {
  // The victim plays on another node: gold, fights and a level gained.
  PlayerRecord changed = RecordAt(PlayerDat(), 1);
  changed.Gold = 999999;
  changed.ForestFights = 0;
  changed.Level = 4;
  std::string file = PlayerDat();
  file = WithRecord(file, 1, changed);
  WriteFile(dir_.File("player.dat"), file);

  EXPECT_EQ(AbandonEntry(2), 6);
  EXPECT_EQ(ChangedOffsets(file, PlayerDat()), std::vector<size_t>{LevelByte(1)});
  EXPECT_EQ(RecordAt(PlayerDat(), 1).Level, 6);
}

TEST_F(VictimRecordTest, ARecordThatMovedIsFoundByNameTheLastOne) {
  // A record was put in front, so the victim's old place holds someone
  // else, and a second "Bob" was added at the end.
  const std::string file = RecordFileBytes(MakePlayer("Newcomer", 1, 0, 0, 0)) + PlayerDat() +
                           RecordFileBytes(MakePlayer("Bob", 9, 0, 0, 0));
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(AbandonEntry(2), 11);
  EXPECT_EQ(ChangedOffsets(file, PlayerDat()), std::vector<size_t>{LevelByte(4)});
  EXPECT_EQ(RecordAt(PlayerDat(), 4).Level, 11);
}

TEST_F(VictimRecordTest, ARecordThatIsGoneIsNotWritten) {
  // The file shrank to its first record and a partial one.
  const std::string file = PlayerDat().substr(0, kRecordSize + 100);
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(AbandonEntry(2), std::nullopt);
  EXPECT_EQ(PlayerDat(), file);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"player.dat"});  // and no mail
}

TEST_F(VictimRecordTest, TheVictimsOwnSaveKeepsTheRaise) {
  // The caller abandons themself; the end of the visit saves their record.
  PlayerRecord as_loaded = table_[2];
  EXPECT_EQ(AbandonEntry(3), 12);
  as_loaded.Level = table_[2].Level = 12;  // what the witch keeps of it
  table_[2].Bank = 1234;
  EXPECT_TRUE(SavePlayerRecord(::tusk::platform::PosixFiles(), dir_.Slash(), as_loaded, table_[2],
                               3, {::tusk::test_support::KernelClock()}));
  const PlayerRecord saved = RecordAt(PlayerDat(), 2);
  EXPECT_EQ(saved.Level, 12);
  EXPECT_EQ(saved.Bank, 1234);
}

TEST_F(VictimRecordTest, AMissingFileIsAnIoErrorAndLeavesNoLock) {
  std::remove(dir_.File("player.dat").c_str());
  try {
    AbandonEntry(2);
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.number, platform::kFileNotFound);
  }
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(VictimRecordTest, TheMailGoesToThePositionTheVictimHasNow) {
  // LORD's maintenance removed Grizelda: Barak is record 2 now, and record
  // 3 is a newcomer whose mail file is mail2.dat.
  std::string file =
      PlayerDat().substr(kRecordSize) + RecordFileBytes(MakePlayer("Dave", 1, 0, 0, 0));
  WriteFile(dir_.File("player.dat"), file);
  const std::optional<VictimHit> hit =
      CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(), {"Barak", 3, false, {"`D-40"}},
                   {::tusk::test_support::KernelClock()});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entry, 2);
  EXPECT_EQ(hit->level, 11);
  EXPECT_EQ(PlayerDat(), file);  // a curse writes no record
  EXPECT_EQ(ReadFile(dir_.File("mail1.dat")), "`D-40\r\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"mail1.dat", "player.dat"}));
}

TEST_F(VictimRecordTest, TheVictimIsFoundByTheNameItWasReadUnder) {
  // The caller (Barak, entry 3) calls themself "Bob" in memory now; the
  // spell on their own record asks for the name read at start-up.
  const std::string before = PlayerDat();
  EXPECT_EQ(LevelAfter(CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(),
                                    {"Barak", 3, true, {kMailLine}},
                                    {::tusk::test_support::KernelClock()})),
            12);
  EXPECT_EQ(ChangedOffsets(before, PlayerDat()), std::vector<size_t>{LevelByte(2)});
  EXPECT_EQ(RecordAt(PlayerDat(), 1).Level, 3);  // the real Bob is untouched
  EXPECT_TRUE(Exists(dir_.File("mail2.dat")));
  EXPECT_FALSE(Exists(dir_.File("mail1.dat")));
}

TEST_F(VictimRecordTest, ARecordThatTookTheVictimsNameIsNeverTheVictim) {
  // Read as Grizelda, Bob, Barak. Meanwhile Bob renames to Zed, then
  // Grizelda to Bob: the spell on the Bob that was shown finds nobody.
  std::vector<std::string> names_as_read;
  for (const PlayerRecord& record : table_) names_as_read.push_back(record.Name);
  std::string file = PlayerDat();
  PlayerRecord zed = RecordAt(file, 1), new_bob = RecordAt(file, 0);
  zed.Name = "Zed";
  new_bob.Name = "Bob";
  file.replace(0, 2 * kRecordSize, RecordFileBytes(new_bob) + RecordFileBytes(zed));
  WriteFile(dir_.File("player.dat"), file);
  VictimSpell spell = Abandon(table_, 2);
  spell.names_as_read = names_as_read;
  EXPECT_EQ(CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(), spell,
                         {::tusk::test_support::KernelClock()}),
            std::nullopt);
  EXPECT_EQ(PlayerDat(), file);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"player.dat"});
  // After a pack (Grizelda removed, Bob and Barak moved up) the name still
  // finds him, though his new place read Grizelda.
  const std::string packed = RecordFileBytes(table_[1]) + RecordFileBytes(table_[2]);
  WriteFile(dir_.File("player.dat"), packed);
  spell.raise_level = false;
  spell.mail = {"`D-40"};
  const std::optional<VictimHit> hit = CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(),
                                                    spell, {::tusk::test_support::KernelClock()});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entry, 1);
  EXPECT_EQ(ReadFile(dir_.File("mail0.dat")), "`D-40\r\n");
}

TEST_F(VictimRecordTest, ThePaymentLandsInTheSameHoldAsTheSpell) {
  // Barak (entry 3) pays for a curse on Bob; then for an Abandonment of
  // himself, one write of both.
  PlayerRecord as_loaded = table_[2];
  PlayerRecord paid = as_loaded;
  paid.Bank = 4321;
  VictimSpell curse{"Bob", 2, false, {"`D-40"}};
  curse.payer = RecordChange{as_loaded, paid, 3};
  const std::string before = PlayerDat();
  const std::optional<VictimHit> hit = CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(),
                                                    curse, {::tusk::test_support::KernelClock()});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->payer_entry, 3);
  EXPECT_EQ(PlayerDat(), before.substr(0, 2 * kRecordSize) + RecordFileBytes(paid));
  EXPECT_EQ(ReadFile(dir_.File("mail1.dat")), "`D-40\r\n");

  PlayerRecord paid_again = paid;
  paid_again.Bank = 1000;
  VictimSpell abandon_self{"Barak", 3, true, {kMailLine}};
  abandon_self.payer = RecordChange{paid, paid_again, 3};
  EXPECT_EQ(LevelAfter(CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(), abandon_self,
                                    {::tusk::test_support::KernelClock()})),
            12);
  const PlayerRecord on_disk = RecordAt(PlayerDat(), 2);
  EXPECT_EQ(on_disk.Level, 12);
  EXPECT_EQ(on_disk.Bank, 1000);

  // A payer no longer in the file: nothing is cast.
  VictimSpell orphan{"Bob", 2, false, {"`D-40"}};
  PlayerRecord ghost = paid_again;
  ghost.Name = "Nobody";
  orphan.payer = RecordChange{ghost, ghost, 3};
  const std::string now = PlayerDat();
  EXPECT_EQ(CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(), orphan,
                         {::tusk::test_support::KernelClock()}),
            std::nullopt);
  EXPECT_EQ(PlayerDat(), now);
  EXPECT_EQ(ReadFile(dir_.File("mail1.dat")), "`D-40\r\n");
}

TEST_F(VictimRecordTest, AMailThatCannotBeWrittenPutsThePaymentAndTheLevelBack) {
  dir_.MakeSubdir("mail1.dat");
  PlayerRecord paid = table_[2];
  paid.Bank = 4321;
  VictimSpell spell = Abandon(table_, 2);
  spell.payer = RecordChange{table_[2], paid, 3};
  const std::string before = PlayerDat();
  EXPECT_THROW(CastOnVictim(::tusk::platform::PosixFiles(), dir_.Slash(), spell,
                            {::tusk::test_support::KernelClock()}),
               platform::IoError);
  EXPECT_EQ(PlayerDat(), before);
}

TEST_F(VictimRecordTest, AMailThatCannotBeWrittenPutsTheLevelBack) {
  dir_.MakeSubdir("mail1.dat");  // the mail cannot be opened
  const std::string before = PlayerDat();
  EXPECT_THROW(AbandonEntry(2), platform::IoError);
  EXPECT_EQ(PlayerDat(), before);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"mail1.dat", "player.dat"}));
}

}  // namespace
}  // namespace tusk::lord
