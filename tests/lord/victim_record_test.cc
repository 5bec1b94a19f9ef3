#include "lord/victim_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lord/player_file.h"
#include "platform/errors.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::TempDir;
using test_support::WriteFile;
using test_support::WritePlayerFile;

constexpr size_t kLevelAt = 127;

std::string Bytes(const PlayerRecord& record) {
  const RecordBytes bytes = EncodePlayerRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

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

class VictimRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WritePlayerFile(dir_.path(), {MakePlayer("Grizelda", 7, 1, 2, 3),
                                  MakePlayer("Bob", 3, 4, 5, 6),
                                  MakePlayer("Barak", 11, 7, 8, 9)});
    table_ = LoadPlayerFile(dir_.Slash(), "Barak").PlayerTable;
  }
  std::string PlayerDat() const { return ReadFile(dir_.File("player.dat")); }

  TempDir dir_;
  std::vector<PlayerRecord> table_;
};

TEST_F(VictimRecordTest, OnlyTheLevelOfThatRecordChanges) {
  const std::string before = PlayerDat();
  EXPECT_EQ(RaiseVictimLevel(dir_.Slash(), table_, 2), 5);
  EXPECT_EQ(RaiseVictimLevel(dir_.Slash(), table_, 3), 12);
  EXPECT_EQ(ChangedOffsets(before, PlayerDat()), (std::vector<size_t>{LevelByte(1), LevelByte(2)}));
  EXPECT_EQ(RecordAt(PlayerDat(), 1).Level, 5);
  EXPECT_EQ(RecordAt(PlayerDat(), 2).Level, 12);
  EXPECT_EQ(table_[1].Level, 5);
  EXPECT_EQ(table_[2].Level, 12);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"player.dat"});  // no lock left
}

TEST_F(VictimRecordTest, ChangesMadeOnDiskSinceTheVisitReadItSurvive) {
  // The victim plays on another node: gold, fights and a level gained.
  PlayerRecord changed = RecordAt(PlayerDat(), 1);
  changed.Gold = 999999;
  changed.ForestFights = 0;
  changed.Level = 4;
  std::string file = PlayerDat();
  file.replace(kRecordSize, kRecordSize, Bytes(changed));
  WriteFile(dir_.File("player.dat"), file);

  EXPECT_EQ(RaiseVictimLevel(dir_.Slash(), table_, 2), 6);
  EXPECT_EQ(ChangedOffsets(file, PlayerDat()), std::vector<size_t>{LevelByte(1)});
  EXPECT_EQ(RecordAt(PlayerDat(), 1).Level, 6);
  EXPECT_EQ(table_[1].Level, 6);
  EXPECT_EQ(table_[1].Gold, 4);  // the visit's copy keeps the rest as it was
}

TEST_F(VictimRecordTest, ARecordThatMovedIsFoundByNameTheLastOne) {
  // A record was put in front, so the victim's old place holds someone
  // else, and a second "Bob" was added at the end.
  const std::string file = Bytes(MakePlayer("Newcomer", 1, 0, 0, 0)) + PlayerDat() +
                           Bytes(MakePlayer("Bob", 9, 0, 0, 0));
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(RaiseVictimLevel(dir_.Slash(), table_, 2), 11);
  EXPECT_EQ(ChangedOffsets(file, PlayerDat()), std::vector<size_t>{LevelByte(4)});
  EXPECT_EQ(RecordAt(PlayerDat(), 4).Level, 11);
}

TEST_F(VictimRecordTest, ARecordThatIsGoneIsNotWritten) {
  // The file shrank to its first record and a partial one.
  const std::string file = PlayerDat().substr(0, kRecordSize + 100);
  WriteFile(dir_.File("player.dat"), file);
  EXPECT_EQ(RaiseVictimLevel(dir_.Slash(), table_, 2), std::nullopt);
  EXPECT_EQ(PlayerDat(), file);
  EXPECT_EQ(table_[1].Level, 5);  // the visit's copy still takes the spell
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"player.dat"});
}

TEST_F(VictimRecordTest, TheVictimsOwnSaveKeepsTheRaise) {
  // The caller abandons themself; the end of the visit saves their record.
  const PlayerRecord as_loaded = table_[2];
  EXPECT_EQ(RaiseVictimLevel(dir_.Slash(), table_, 3), 12);
  table_[2].Bank = 1234;
  EXPECT_TRUE(SavePlayerRecord(dir_.Slash(), as_loaded, table_[2], 3));
  const PlayerRecord saved = RecordAt(PlayerDat(), 2);
  EXPECT_EQ(saved.Level, 12);
  EXPECT_EQ(saved.Bank, 1234);
}

TEST_F(VictimRecordTest, AMissingFileIsAnIoErrorAndLeavesNoLock) {
  std::remove(dir_.File("player.dat").c_str());
  try {
    RaiseVictimLevel(dir_.Slash(), table_, 2);
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.number, platform::kFileNotFound);
  }
  EXPECT_TRUE(dir_.Names().empty());
  EXPECT_EQ(table_[1].Level, 3);
}

}  // namespace
}  // namespace tusk::lord
