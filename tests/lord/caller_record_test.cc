#include "lord/caller_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lord/player_file.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::RecordFileBytes;
using test_support::TempDir;
using test_support::WritePlayerFile;

constexpr int kCaller = 3;  // Barak's entry
constexpr char kMailLine[] = "`2  You feel strangely alone... like everyone is better than you.";

// Abandonment of table entry `entry`, by the name the table read.
VictimSpell Abandon(const std::vector<PlayerRecord>& table, int entry) {
  return {table[static_cast<size_t>(entry - 1)].Name, entry, true, {kMailLine}};
}

// Each write of the caller's record leaves the twin as the record stands
// on disk after it, whether it landed or not, so that no room keeps it.
TEST(CallerRecordTest, EveryWriteLeavesTheTwinAsTheRecordOnDisk) {
  using Write = std::function<bool(CallerRecord&, std::vector<PlayerRecord>&, const std::string&)>;
  struct Case {
    const char* what;
    Write write;  // whether it landed
    bool lands;
    // What the record on disk carries after it.
    std::function<void(const PlayerRecord&)> check;
  };
  platform::FileSystem& fs = platform::PosixFiles();
  const Case cases[] = {
      {"the save",
       [&](CallerRecord& caller, std::vector<PlayerRecord>&, const std::string& lord) {
         caller.Now().Bank = 4242;
         return caller.Save(fs, lord, {});
       },
       true, [](const PlayerRecord& r) { EXPECT_EQ(r.Bank, 4242); }},
      {"the name change",
       [&](CallerRecord& caller, std::vector<PlayerRecord>&, const std::string& lord) {
         PlayerRecord changed = caller.Now();
         changed.Name = "Zed";
         changed.Gold = 99;
         return caller.Rename(
                    fs, lord, changed, [](std::string_view other) { return other == "Zed"; },
                    {}) == RenameOutcome::kRenamed;
       },
       true,
       [](const PlayerRecord& r) {
         EXPECT_EQ(r.Name, "Zed");
         EXPECT_EQ(r.Gold, 99);
       }},
      {"the name change to a name taken",
       [&](CallerRecord& caller, std::vector<PlayerRecord>&, const std::string& lord) {
         PlayerRecord changed = caller.Now();
         changed.Name = "Bob";
         return caller.Rename(
                    fs, lord, changed, [](std::string_view other) { return other == "Bob"; },
                    {}) == RenameOutcome::kRenamed;
       },
       false, [](const PlayerRecord& r) { EXPECT_EQ(r.Name, "Barak"); }},
      {"a spell paid, on another",
       [&](CallerRecord& caller, std::vector<PlayerRecord>& table, const std::string& lord) {
         PlayerRecord paid = caller.Now();
         paid.Bank = 1;
         return caller.Cast(fs, lord, Abandon(table, 2), paid, {}).has_value();
       },
       true,
       [](const PlayerRecord& r) {
         EXPECT_EQ(r.Bank, 1);
         EXPECT_EQ(r.Level, 11);
       }},
      {"a spell paid, on the caller",
       [&](CallerRecord& caller, std::vector<PlayerRecord>& table, const std::string& lord) {
         PlayerRecord paid = caller.Now();
         paid.Bank = 2;
         return caller.Cast(fs, lord, Abandon(table, kCaller), paid, {}).has_value();
       },
       true,
       [](const PlayerRecord& r) {
         EXPECT_EQ(r.Bank, 2);
         EXPECT_EQ(r.Level, 12);
       }},
      {"a spell on a victim gone",
       [&](CallerRecord& caller, std::vector<PlayerRecord>& table, const std::string& lord) {
         PlayerRecord paid = caller.Now();
         paid.Bank = 3;
         VictimSpell spell = Abandon(table, 2);
         spell.name_as_read = "Nobody";
         return caller.Cast(fs, lord, spell, paid, {}).has_value();
       },
       false, [](const PlayerRecord& r) { EXPECT_EQ(r.Bank, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WritePlayerFile(dir.path(), {MakePlayer("Grizelda", 7, 1, 2, 3), MakePlayer("Bob", 3, 4, 5, 6),
                                 MakePlayer("Barak", 11, 7, 8, 9)});
    std::vector<PlayerRecord> table = LoadPlayerFile(fs, dir.Slash(), "Barak").PlayerTable;
    CallerRecord caller(table, kCaller);
    caller.Loaded();
    EXPECT_EQ(c.write(caller, table, dir.Slash()), c.lands);
    const PlayerRecord on_disk = RecordAt(ReadFile(dir.File("player.dat")), kCaller - 1);
    c.check(on_disk);
    EXPECT_EQ(RecordFileBytes(caller.OnDisk()), RecordFileBytes(on_disk));
  }
}

// After a write at once the save merges only what the visit changed since:
// a change another node made to the record after the rename survives, and
// the save finds the record by its new name.
TEST(CallerRecordTest, TheSaveAfterARenameMergesOnlyWhatChangedSince) {
  platform::FileSystem& fs = platform::PosixFiles();
  TempDir dir;
  WritePlayerFile(dir.path(), {MakePlayer("Grizelda", 7, 1, 2, 3), MakePlayer("Bob", 3, 4, 5, 6),
                               MakePlayer("Barak", 11, 7, 8, 9)});
  std::vector<PlayerRecord> table = LoadPlayerFile(fs, dir.Slash(), "Barak").PlayerTable;
  CallerRecord caller(table, kCaller);
  caller.Loaded();
  PlayerRecord changed = caller.Now();
  changed.Name = "Zed";
  changed.Gold = 99;
  ASSERT_EQ(caller.Rename(fs, dir.Slash(), changed, [](std::string_view) { return false; }, {}),
            RenameOutcome::kRenamed);
  caller.Now().Name = "Zed";
  caller.Now().Gold = 99;

  // Another node raises Zed's level meanwhile.
  PlayerRecord other_node = RecordAt(ReadFile(dir.File("player.dat")), kCaller - 1);
  other_node.Level = 5;
  std::vector<PlayerRecord> records = LoadPlayerFile(fs, dir.Slash(), "").PlayerTable;
  records[kCaller - 1] = other_node;
  WritePlayerFile(dir.path(), records);

  caller.Now().Bank = 4242;
  EXPECT_TRUE(caller.Save(fs, dir.Slash(), {}));
  const PlayerRecord saved = RecordAt(ReadFile(dir.File("player.dat")), kCaller - 1);
  EXPECT_EQ(saved.Name, "Zed");
  EXPECT_EQ(saved.Gold, 99);
  EXPECT_EQ(saved.Bank, 4242);
  EXPECT_EQ(saved.Level, 5);
}

}  // namespace
}  // namespace tusk::lord
