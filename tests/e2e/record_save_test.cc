// The end of a visit on the real program, while the player file changes
// under it and the disk refuses: the caller's record lands where the caller
// now is, keeps what other nodes wrote, is never written without the lock,
// and loses no gold.
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lord/player_record.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

// The caller banked everything: Gold 0, Bank the 155 of the fixture, one
// forest fight spent; every other byte as it was.
void ExpectCallerAfterAPlainVisit(const PlayerRecord& got, const PlayerRecord& before) {
  PlayerRecord want = before;
  want.Gold = 0;
  want.Bank = 155;
  want.ForestFights = static_cast<int16_t>(before.ForestFights - 1);
  EXPECT_EQ(RecordFileBytes(got), RecordFileBytes(want));
}

// LORD's maintenance deletes the first player and packs the file during the
// visit: the caller's record is now the first, and the second is Barak's.
TEST(RecordSaveTest, TheFirstRecordRemovedDuringAVisit) {
  PlainWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(WalkToTheMenu(*session));
  const std::string packed = PlayerFileBytes({world.players[1], world.players[2]});
  WriteFile(world.lord + "/player.dat", packed);
  ASSERT_TRUE(LeaveTheBar(*session));
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  const std::string after = world.PlayerFile();
  ASSERT_EQ(after.size(), packed.size());
  ExpectCallerAfterAPlainVisit(RecordAt(after, 0), world.players[1]);
  EXPECT_EQ(after.substr(kRecordSize), packed.substr(kRecordSize)) << "Barak was overwritten";
  EXPECT_FALSE(Exists(world.lord + "/player.daX"));
}

// Another node's LORD raises the caller's experience during the visit.
TEST(RecordSaveTest, AnotherProcessRaisingTheCallersExperienceKeepsIt) {
  PlainWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(WalkToTheMenu(*session));
  PlayerRecord raised = world.players[1];
  raised.Experience += 5000;
  WriteFile(world.lord + "/player.dat",
            PlayerFileBytes({world.players[0], raised, world.players[2]}));
  ASSERT_TRUE(LeaveTheBar(*session));
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  const std::string after = world.PlayerFile();
  ExpectCallerAfterAPlainVisit(RecordAt(after, 1), raised);
  EXPECT_EQ(after.substr(0, kRecordSize), RecordFileBytes(world.players[0]));
  EXPECT_EQ(after.substr(2 * kRecordSize), RecordFileBytes(world.players[2]));
}

// The caller was deleted during the visit: nothing is written, the caller
// and the sysop are told, and the run ends as an ordinary one.
TEST(RecordSaveTest, TheCallersRecordGone) {
  PlainWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(WalkToTheMenu(*session));
  WriteFile(world.lord + "/player.dat", PlayerFileBytes({world.players[0], world.players[2]}));
  const TreeSnapshot before = SnapshotTree(world.root.path());
  ASSERT_TRUE(LeaveTheBar(*session));
  ASSERT_TRUE(session->WaitForPlain("no player named " + std::string(kWorldCaller) + " is in " +
                                    world.lord + "/player.dat any more!"));
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_NE(session->Stderr().find("the record of Sir Testalot is no longer in " + world.lord +
                                   "/player.dat; nothing of the visit was saved."),
            std::string::npos)
      << Printable(session->Stderr());
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
}

// The LORD directory turns read-only before the visit ends: no lock can be
// made, so nothing is written and the run ends with the run-time error.
TEST(RecordSaveTest, AReadOnlyLordDirectoryAtTheEndOfTheVisit) {
  PlainWorld world;
  world.WriteFiles();
  PtyOptions options = world.Options(1);
  options.honour_file_permissions = true;
  std::unique_ptr<PtySession> session = world.Start(options);
  ASSERT_TRUE(WalkToTheMenu(*session));
  const TreeSnapshot before = SnapshotTree(world.root.path());
  ASSERT_EQ(chmod(world.lord.c_str(), 0555), 0);
  ASSERT_TRUE(LeaveTheBar(*session));
  const int code = session->WaitExit();
  chmod(world.lord.c_str(), 0755);
  EXPECT_EQ(code, 5);
  EXPECT_NE(
      session->Stderr().find("Runtime error 5: File access denied (" + world.lord + "/player.daX)"),
      std::string::npos)
      << Printable(session->Stderr());
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  EXPECT_TRUE(SameLineDiscipline(session->InitialModes(), session->SlaveModes()));
}

// Gold and Bank of two billion each: more than one 32-bit field holds, and
// every piece is still on the record after the visit.
TEST(RecordSaveTest, TwoBillionInGoldAndTwoBillionInTheBank) {
  PlainWorld world;
  world.players[1].Gold = 2000000000;
  world.players[1].Bank = 2000000000;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  // Gold takes what fits at the door: 2147483647 buys 214748364 coins.
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain("You can afford 214748364 BarCoins."));
  ASSERT_TRUE(session->WaitForPlain(kCoinsPrompt));
  session->Send("1000\r");
  ASSERT_TRUE(session->WaitForPlain("You're down to 2147473647 gold."));
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(" > "));
  ASSERT_TRUE(LeaveTheBar(*session));
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  const PlayerRecord caller = world.RecordOnDisk(1);
  EXPECT_EQ(caller.Bank, INT32_MAX);
  EXPECT_EQ(int64_t{caller.Gold} + caller.Bank, 4000000000);
}

// A file-size limit below the caller's record: the write fails with the
// run-time error and its report, the lock goes and the terminal is put
// back (instead of SIGXFSZ killing the run).
TEST(RecordSaveTest, AFileSizeLimitBelowTheCallersRecord) {
  PlainWorld world;
  world.players = {MakePlayer("One", 1, 1, 1, 1),   MakePlayer("Two", 1, 1, 1, 1),
                   MakePlayer("Three", 1, 1, 1, 1), MakePlayer("Four", 1, 1, 1, 1),
                   MakePlayer("Five", 1, 1, 1, 1),  PlainCaller()};
  world.WriteFiles();
  PtyOptions options = world.Options(1);
  options.file_size_limit = 1024;  // the caller's record starts at 1180
  std::unique_ptr<PtySession> session = world.Start(options);
  ASSERT_TRUE(WalkToTheMenu(*session));
  const TreeSnapshot before = SnapshotTree(world.root.path());
  ASSERT_TRUE(LeaveTheBar(*session));
  EXPECT_EQ(session->WaitExit(), 101);
  EXPECT_NE(
      session->Stderr().find("Runtime error 101: Disk write error (" + world.lord + "/player.dat)"),
      std::string::npos)
      << Printable(session->Stderr());
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  EXPECT_TRUE(SameLineDiscipline(session->InitialModes(), session->SlaveModes()));
}

}  // namespace
}  // namespace tusk::test_support
