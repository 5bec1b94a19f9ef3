// The fixture writes what the visit tests take for granted: file layouts
// the program reads, and records whose unnamed bytes are recognisable.
#include "support/lord_fixture.h"

#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

namespace tusk::test_support {
namespace {

// Each test builds its data with the fixture's helpers, then checks the result against literal
// values. What goes to disk is written to a temporary directory of the test's own and read back,
// so no test depends on another.
TEST(LordFixtureTest, ConfigHas23CrLfLinesWithTheLordPathFirst) {
  TempDir dir;
  ConfigFile config{.lord_path = "/tmp/some/lord"};
  config.Line(kExchangeRateLine) = "25";
  WriteConfig(dir.path(), config);
  bool well_formed = false;
  const std::vector<std::string> lines = ReadCrLfLines(dir.path() + "/tuskden.cfg", &well_formed);
  ASSERT_TRUE(well_formed);
  ASSERT_EQ(lines.size(), 23u);
  const std::pair<size_t, const char*> expected[] = {
      {0, "/tmp/some/lord/"}, {1, "L*L*300"},       {6, "25"},
      {12, "L*L*L*L*10"},     {13, "L*L*L*L*3000"}, {20, "L*L*L*L*10000"}};
  for (const auto& [index, line] : expected) EXPECT_EQ(lines[index], line) << "line " << index + 1;
}

TEST(LordFixtureTest, NodeInfoCarriesTheCallerAndTheConnection) {
  const std::vector<std::string> local = NodeInfoLines("Sir Test", 42, true);
  const std::vector<std::string> remote = NodeInfoLines("Sir Test", 42, false);
  ASSERT_EQ(local.size(), 14u);
  ASSERT_EQ(remote.size(), 14u);
  const std::pair<size_t, const char*> expected[] = {
      {4, "42"}, {5, "Sir Test"}, {8, "0"}, {9, "0"}};
  for (const auto& [index, line] : expected) EXPECT_EQ(local[index], line) << "line " << index + 1;
  // A remote caller's port and speed.
  for (size_t index : {8u, 9u}) EXPECT_NE(remote[index], "0") << "line " << index + 1;
}

TEST(LordFixtureTest, PlayersRoundTripAndKeepThePattern) {
  TempDir dir;
  // A bank of -1 here and 2000000000 below check that the sign and large values near the top of 32
  // bits survive the file.
  const tusk::lord::PlayerRecord first = MakePlayer("Alpha", 3, 100, -1, 7);
  const tusk::lord::PlayerRecord second = MakePlayer("Beta", 12, 0, 2000000000, 0);
  WritePlayerFile(dir.path(), {first, second});
  const std::string bytes = ReadFile(dir.path() + "/player.dat");
  ASSERT_EQ(bytes.size(), 2 * tusk::lord::kRecordSize);

  // Reading the second record first shows that it starts one full record size into the file.
  const tusk::lord::PlayerRecord back = RecordAt(bytes, 1);
  EXPECT_EQ(back.Name, "Beta");
  EXPECT_EQ(back.Level, 12);
  EXPECT_EQ(back.Gold, 0);
  EXPECT_EQ(back.Bank, 2000000000);
  EXPECT_EQ(back.ForestFights, 0);
  EXPECT_EQ(RecordAt(bytes, 0).Bank, -1);
  // Byte 217 is named by no field; 230 lies past the last named one.
  for (size_t offset : {217u, 230u}) {
    // The pattern counts from the start of each record and keeps the low 8 bits: offset 217 gives
    // 217 * 37 + 11 = 8040, stored as 104, and offset 230 gives 8521, stored as 73. The casts keep
    // a signed char from comparing as negative.
    EXPECT_EQ(static_cast<uint8_t>(bytes[tusk::lord::kRecordSize + offset]),
              static_cast<uint8_t>(offset * 37 + 11))
        << offset;
  }
}

TEST(LordFixtureTest, SnapshotsShowEveryChange) {
  TempDir dir;
  WriteFile(dir.path() + "/a", "1");
  WriteFile(dir.path() + "/b", "2");
  const TreeSnapshot before = SnapshotTree(dir.path());
  // One change of each kind after the first snapshot: a file rewritten, a file removed and a
  // directory made, which is listed with a closing slash.
  WriteFile(dir.path() + "/a", "changed");
  std::remove((dir.path() + "/b").c_str());
  dir.MakeSubdir("c");
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(dir.path())),
            "changed: a\nremoved: b\nmade: c/\n");
}

}  // namespace
}  // namespace tusk::test_support
