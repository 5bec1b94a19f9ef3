#include "lord/caller_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
using test_support::WritePlayerFile;

constexpr int kCaller = 3;  // Barak's entry
constexpr char kMailLine[] = "`2  You feel strangely alone... like everyone is better than you.";

// Abandonment of table entry `entry`, by the name the table read.
VictimSpell Abandon(const std::vector<PlayerRecord>& table, int entry) {
  return {table[static_cast<size_t>(entry - 1)].Name, entry, true, {kMailLine}};
}

// Barak's visit: a player file of three, Barak the caller at entry 3, his
// record just loaded.
struct BaraksVisit {
  BaraksVisit() {
    WritePlayerFile(dir.path(), {MakePlayer("Grizelda", 7, 1, 2, 3), MakePlayer("Bob", 3, 4, 5, 6),
                                 MakePlayer("Barak", 11, 7, 8, 9)});
    table = LoadPlayerFile(platform::PosixFiles(), dir.Slash(), "Barak",
                           {::tusk::test_support::KernelClock()})
                .PlayerTable;
    caller.Loaded();
  }
  // Barak's record as it stands on disk now.
  PlayerRecord OnDisk() const { return RecordAt(ReadFile(dir.File("player.dat")), kCaller - 1); }

  TempDir dir;
  std::vector<PlayerRecord> table;
  CallerRecord caller{table, kCaller};
};

using Write = std::function<bool(BaraksVisit&)>;

// The name change to `name` (with a Gold of 99, its price), which clashes
// with another record carrying it; whether it renamed.
Write RenameTo(std::string name) {
  return [=](BaraksVisit& v) {
    PlayerRecord changed = v.caller.Now();
    changed.Name = name;
    changed.Gold = 99;
    return v.caller.Rename(platform::PosixFiles(), v.dir.Slash(), changed,
                           [name](std::string_view other) { return other == name; },
                           {::tusk::test_support::KernelClock()}) == RenameOutcome::kRenamed;
  };
}

// Abandonment of entry `victim`, by the name `as_read` (empty: the one the
// table read), paid with a Bank of `bank`; whether it landed.
Write CastPaid(int victim, int32_t bank, std::string as_read = "") {
  return [=](BaraksVisit& v) {
    PlayerRecord paid = v.caller.Now();
    paid.Bank = bank;
    VictimSpell spell = Abandon(v.table, victim);
    if (!as_read.empty()) spell.name_as_read = as_read;
    return v.caller
        .Cast(platform::PosixFiles(), v.dir.Slash(), spell, paid,
              {::tusk::test_support::KernelClock()})
        .has_value();
  };
}

// Each write of the caller's record leaves the twin as the record stands
// on disk after it, whether it landed or not, so that no room keeps it.
TEST(CallerRecordTest, EveryWriteLeavesTheTwinAsTheRecordOnDisk) {
  struct Case {
    const char* what;
    Write write;  // whether it landed
    bool lands;
    // What the record on disk carries after it.
    std::function<void(const PlayerRecord&)> check;
  };
  const Case cases[] = {
      {"the save",
       [](BaraksVisit& v) {
         v.caller.Now().Bank = 4242;
         return v.caller.Save(platform::PosixFiles(), v.dir.Slash(),
                              {::tusk::test_support::KernelClock()});
       },
       true, [](const PlayerRecord& r) { EXPECT_EQ(r.Bank, 4242); }},
      {"the name change", RenameTo("Zed"), true,
       [](const PlayerRecord& r) {
         EXPECT_EQ(r.Name, "Zed");
         EXPECT_EQ(r.Gold, 99);
       }},
      {"the name change to a name taken", RenameTo("Bob"), false,
       [](const PlayerRecord& r) { EXPECT_EQ(r.Name, "Barak"); }},
      {"a spell paid, on another", CastPaid(2, 1), true,
       [](const PlayerRecord& r) {
         EXPECT_EQ(r.Bank, 1);
         EXPECT_EQ(r.Level, 11);
       }},
      {"a spell paid, on the caller", CastPaid(kCaller, 2), true,
       [](const PlayerRecord& r) {
         EXPECT_EQ(r.Bank, 2);
         EXPECT_EQ(r.Level, 12);
       }},
      {"a spell on a victim gone", CastPaid(2, 3, "Nobody"), false,
       [](const PlayerRecord& r) { EXPECT_EQ(r.Bank, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaraksVisit v;
    EXPECT_EQ(c.write(v), c.lands);
    const PlayerRecord on_disk = v.OnDisk();
    c.check(on_disk);
    EXPECT_EQ(RecordFileBytes(v.caller.OnDisk()), RecordFileBytes(on_disk));
  }
}

// After a write at once the save merges only what the visit changed since:
// a change another node made to the record after the rename survives, and
// the save finds the record by its new name.
TEST(CallerRecordTest, TheSaveAfterARenameMergesOnlyWhatChangedSince) {
  BaraksVisit v;
  ASSERT_TRUE(RenameTo("Zed")(v));
  v.caller.Now().Name = "Zed";
  v.caller.Now().Gold = 99;

  // Another node raises Zed's level meanwhile.
  std::vector<PlayerRecord> records = LoadPlayerFile(platform::PosixFiles(), v.dir.Slash(), "",
                                                     {::tusk::test_support::KernelClock()})
                                          .PlayerTable;
  records[kCaller - 1].Level = 5;
  WritePlayerFile(v.dir.path(), records);

  v.caller.Now().Bank = 4242;
  EXPECT_TRUE(
      v.caller.Save(platform::PosixFiles(), v.dir.Slash(), {::tusk::test_support::KernelClock()}));
  const PlayerRecord saved = v.OnDisk();
  EXPECT_EQ(saved.Name, "Zed");
  EXPECT_EQ(saved.Gold, 99);
  EXPECT_EQ(saved.Bank, 4242);
  EXPECT_EQ(saved.Level, 5);
}

}  // namespace
}  // namespace tusk::lord
