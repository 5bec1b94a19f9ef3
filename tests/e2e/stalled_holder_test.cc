// A node stalled while it holds the player file's lock (a stopped process,
// a swap storm, a slow file server) for longer than the stale time: the
// other node waits for it, so neither write is lost. The stall is made by
// running one node under strace with every record write held back. The
// stall is the kernel's time: a slow test (RealTime..., `make test-slow`);
// the stale rule on the test clock is tests/lord/lock_clock_test.cc.
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lord/player_record.h"
#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"
#include "support/tools.h"

namespace tusk::test_support {
namespace {

using lord::PlayerRecord;

const std::string kCallerBar = std::string("  Your Move, ") + kWorldCaller + " > ";
const std::string kBarakBar = "  Your Move, Barak the Strong > ";
constexpr char kWicked[] = "That was a wicked thing... !\r\n<MORE>";
constexpr char kWitchMenuEnd[] = "(L)eave!\r\n\r\n";
// Each record write of the stalled node is held this long on its way in,
// after the node's last look at its lock: far past the stale time.
constexpr char kHoldWrites[] = "inject=pwrite64:delay_enter=2000000";

// The node's program under strace, each of its record writes held back.
// The leak check of a sanitizer build cannot run under a tracer.
PtyOptions Stalled(PtyOptions options) {
  options.extra_env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<std::string> args = {"-qq",       "-o", "/dev/null",    "-e", "trace=pwrite64", "-e",
                                   kHoldWrites, "--", options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  options.program = OnPath("strace");
  options.args = args;
  return options;
}

// Barak the Strong on node 2, at level 1 with 7000 gold: 700 BarCoins,
// enough for an Abandonment (500).
PtyOptions BarakNode(CallerWorld& world) {
  world.players[2].Level = 1;
  world.players[2].Gold = 7000;
  world.players[2].ForestFights = 3;
  WriteNodeInfo(world.lord, "2", NodeInfoLines("Barak the Strong", 60, false));
  WriteControlFile(world.lord, "2");
  PtyOptions options = world.Options();
  options.args = {world.module, "/n2", "2"};
  return options;
}

testing::AssertionResult ToBar(PtySession& session, const std::string& bar_prompt) {
  if (!session.WaitForPlain(kMorePrompt)) return testing::AssertionFailure() << "no walk";
  session.Send(kKeysToBar);
  if (!session.WaitForPlain(bar_prompt)) {
    return testing::AssertionFailure() << "no bar in " << Printable(Tail(Seen(session)));
  }
  return testing::AssertionSuccess();
}

// Four hit points at 2 BarCoins: 692 BarCoins left.
testing::AssertionResult BuyFourHitPoints(PtySession& session) {
  session.Send("bch");
  if (!session.WaitForPlain("How Many? ")) return testing::AssertionFailure() << "no market";
  session.Send("4\r");
  if (!session.WaitForPlain("Sold!\r\n<MORE>")) return testing::AssertionFailure() << "not sold";
  session.Send("\r");
  if (!session.WaitForPlain("looks at you expectantly.")) {
    return testing::AssertionFailure() << "no menu";
  }
  session.Send("r");
  if (!session.WaitForPlain(kCallerBar)) return testing::AssertionFailure() << "no bar";
  return testing::AssertionSuccess();
}

// Barak, at the witch's question, has cast Abandonment on the caller; the
// key after it makes him write it.
testing::AssertionResult CastOnCaller(PtySession& barak) {
  barak.Send("oaysir\ry");
  if (!barak.WaitForPlain(kWicked)) {
    return testing::AssertionFailure() << "no spell in " << Printable(Tail(Seen(barak)));
  }
  return testing::AssertionSuccess();
}

// Until a node holds player.daX.
bool LockTaken(const CallerWorld& world) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  struct stat st;
  while (lstat(world.Lord("player.daX").c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int LeaveBarak(PtySession& barak) {
  if (!barak.WaitForPlain(kWitchMenuEnd)) return -1;
  barak.Send("l");
  if (!barak.WaitForPlain(kBarakBar)) return -1;
  barak.Send(kKeysToLeave);
  return barak.WaitExit(milliseconds(30000));
}

// Both writes on the caller's record: the level from Barak's Abandonment,
// the hit points and the banked gold from the caller's own save; and
// Barak paid for his spell, and the caller has its mail.
void ExpectBothWrites(const CallerWorld& world) {
  const PlayerRecord caller = world.RecordOnDisk(1);
  EXPECT_EQ(caller.Level, 3) << "the Abandonment is lost";
  EXPECT_EQ(caller.HitPoints, 24) << "the caller's save is lost";
  EXPECT_EQ(caller.Bank, 6920) << "the caller's save is lost";
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(world.RecordOnDisk(2).Bank, 101999);  // 99999 + 7000 - 5000 for the spell
  EXPECT_TRUE(Exists(world.Lord("mail1.dat")));
  EXPECT_FALSE(Exists(world.Lord("player.daX")));
}

TEST(RealTimeStalledHolder, ASaveWaitsForASpellHeldPastTheStaleTime) {
  if (OnPath("strace").empty()) return SkipOrFailWithout("strace", "to hold a node's writes");
  CallerWorld world;
  const PtyOptions barak_node = Stalled(BarakNode(world));
  world.WriteFiles();
  std::unique_ptr<PtySession> caller = world.Start();
  ASSERT_TRUE(ToBar(*caller, kCallerBar));
  ASSERT_TRUE(BuyFourHitPoints(*caller));
  PtySession barak(barak_node);
  ASSERT_TRUE(ToBar(barak, kBarakBar));
  ASSERT_TRUE(CastOnCaller(barak));

  barak.Send("\r");  // his write of the caller's level is held, under the lock
  ASSERT_TRUE(LockTaken(world));
  caller->Send(kKeysToLeave);  // the caller's save comes to the lock
  EXPECT_EQ(caller->WaitExit(milliseconds(30000)), 0) << Printable(caller->Stderr());
  EXPECT_EQ(LeaveBarak(barak), 0) << Printable(barak.Stderr());
  ExpectBothWrites(world);
}

TEST(RealTimeStalledHolder, ASpellWaitsForASaveHeldPastTheStaleTime) {
  if (OnPath("strace").empty()) return SkipOrFailWithout("strace", "to hold a node's writes");
  CallerWorld world;
  const PtyOptions barak_node = BarakNode(world);
  world.WriteFiles();
  PtySession caller(Stalled(world.Options()));
  ASSERT_TRUE(ToBar(caller, kCallerBar));
  ASSERT_TRUE(BuyFourHitPoints(caller));
  std::unique_ptr<PtySession> barak = world.Start(barak_node);
  ASSERT_TRUE(ToBar(*barak, kBarakBar));
  ASSERT_TRUE(CastOnCaller(*barak));

  caller.Send(kKeysToLeave);  // the caller's save is held, under the lock
  ASSERT_TRUE(LockTaken(world));
  barak->Send("\r");  // Barak's Abandonment comes to the lock
  EXPECT_EQ(LeaveBarak(*barak), 0) << Printable(barak->Stderr());
  EXPECT_EQ(caller.WaitExit(milliseconds(30000)), 0) << Printable(caller.Stderr());
  ExpectBothWrites(world);
}

}  // namespace
}  // namespace tusk::test_support
