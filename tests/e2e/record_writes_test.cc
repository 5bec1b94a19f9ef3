// Orders of events that real nodes produce around the writes of a visit:
// a caller who renamed themself and then casts a spell, two nodes' spells
// on one record, a spell whose lock wait or record write fails, a player
// file packed while the caller is in the bar, a name another player
// carries. Each is the real program on a pseudo-terminal, with the test
// acting as the other node.
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lord/player_record.h"
#include "support/caller_world.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

using lord::kRecordSize;
using lord::PlayerRecord;

constexpr char kWitchMenuEnd[] = "(L)eave!\r\n\r\n";
constexpr char kWicked[] = "That was a wicked thing... !\r\n<MORE>";

PlayerRecord OnDisk(const CallerWorld& world, size_t index) {
  return RecordAt(ReadFile(world.Lord("player.dat")), index);
}

// From the walk's first screen to the bar menu with 700 BarCoins.
testing::AssertionResult ToBar(PtySession& session,
                               std::string_view bar_prompt = kWorldMenuPrompt) {
  if (!session.WaitForPlain(kMorePrompt)) return testing::AssertionFailure() << "no walk";
  session.Send(kKeysToBar);
  if (!session.WaitForPlain(bar_prompt)) {
    return testing::AssertionFailure() << "no bar in " << Printable(Tail(Seen(session)));
  }
  return testing::AssertionSuccess();
}

// Out through the exit exchange; the exit code.
int Leave(PtySession& session) {
  session.Send(kKeysToLeave);
  return session.WaitExit();
}

// A second caller on node 2 of the same LORD directory.
PtyOptions SecondNode(CallerWorld& world, const std::string& name) {
  WriteNodeInfo(world.lord, "2", NodeInfoLines(name, 60, false));
  WriteControlFile(world.lord, "2");
  PtyOptions options = world.Options();
  options.args = {world.module, "/n2", "2"};
  return options;
}

TEST(RecordWritesTest, ARenamedCallerAbandoningThemselfRaisesTheirOwnRecordAtOnce) {
  CallerWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(ToBar(*session));
  session->Send("blnZed\r");
  ASSERT_TRUE(session->WaitForPlain("Done!\r\n<MORE>"));
  session->Send("\rr");
  ASSERT_TRUE(session->WaitForPlain("  Your Move, Zed > "));
  session->Send("oay?\r");
  ASSERT_TRUE(session->WaitForPlain("Grizelda [Y] "));
  session->Send("n");
  ASSERT_TRUE(session->WaitForPlain("Zed [Y] "));
  session->Send("y");
  ASSERT_TRUE(session->WaitForPlain(kWicked));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kWitchMenuEnd));

  // Written at once, on the caller's record, found by the name it carries on
  // disk: the rename is there already.
  EXPECT_EQ(OnDisk(world, 1).Level, 3);
  EXPECT_EQ(OnDisk(world, 1).Name, "Zed");
  EXPECT_EQ(OnDisk(world, 0).Level, 7);
  EXPECT_EQ(OnDisk(world, 2).Level, 9);
  EXPECT_TRUE(Exists(world.Lord("mail1.dat")));

  session->Send("l");
  ASSERT_TRUE(session->WaitForPlain("  Your Move, Zed > "));
  EXPECT_EQ(Leave(*session), 0) << Printable(session->Stderr());
  const PlayerRecord caller = OnDisk(world, 1);
  EXPECT_EQ(caller.Name, "Zed");
  EXPECT_EQ(caller.Level, 3);
  EXPECT_EQ(ReadFile(world.Lord("player.dat")).substr(0, kRecordSize),
            RecordFileBytes(world.players[0]));
  EXPECT_EQ(ReadFile(world.Lord("player.dat")).substr(2 * kRecordSize),
            RecordFileBytes(world.players[2]));
}

TEST(RecordWritesTest, TwoAbandonmentsOnACallerInTheBarBothCount) {
  CallerWorld world;
  world.players[2].Level = 1;  // Barak can afford Abandonment at 500 BarCoins
  world.players[2].Gold = 7000;
  world.players[2].ForestFights = 3;
  world.WriteFiles();
  const PtyOptions barak_node = SecondNode(world, "Barak the Strong");

  std::unique_ptr<PtySession> caller = world.Start();
  ASSERT_TRUE(ToBar(*caller));
  caller->Send("oaysir\ry");  // on themself: 1 -> 3, written at once
  ASSERT_TRUE(caller->WaitForPlain(kWicked));
  caller->Send("\r");
  ASSERT_TRUE(caller->WaitForPlain(kWitchMenuEnd));
  ASSERT_EQ(OnDisk(world, 1).Level, 3);

  PtySession barak(barak_node);
  ASSERT_TRUE(ToBar(barak, "  Your Move, Barak the Strong > "));
  barak.Send("oaysir\ry");  // 3 -> 5 while the caller is still in the bar
  ASSERT_TRUE(barak.WaitForPlain(kWicked));
  barak.Send("\r");
  ASSERT_TRUE(barak.WaitForPlain(kWitchMenuEnd));
  barak.Send("l");
  ASSERT_TRUE(barak.WaitForPlain("  Your Move, Barak the Strong > "));
  EXPECT_EQ(Leave(barak), 0) << Printable(barak.Stderr());
  ASSERT_EQ(OnDisk(world, 1).Level, 5);

  caller->Send("l");
  ASSERT_TRUE(caller->WaitForPlain(kWorldMenuPrompt));
  EXPECT_EQ(Leave(*caller), 0) << Printable(caller->Stderr());
  const PlayerRecord after = OnDisk(world, 1);
  EXPECT_EQ(after.Level, 5);
  EXPECT_EQ(after.Bank, 2000);  // the 200 BarCoins left, back into gold and banked
}

// A write that waits for the lock is paid with the write: a caller who
// hangs up while another node holds the lock casts nothing, renames nobody
// and pays nothing, and the visit is saved once the other node lets it go.
// The name is checked against the player file under that lock too.
TEST(RecordWritesTest, AHangUpWhileAWriteWaitsForTheLockChangesNothing) {
  struct Case {
    const char* name;
    const char* keys;         // from the bar menu to the last question
    const char* question;     // shown once the keys are read
    const char* answer;       // what sends the write to the lock
    milliseconds wait;        // read before the hang-up, the write held back at the lock
    const char* never_shown;  // or nullptr
    const char* no_file;      // in the LORD directory afterwards, or nullptr
  };
  const Case cases[] = {
      {"a spell", "ocygriz\ry", kWicked, "\r", milliseconds(30), nullptr, "mail0.dat"},
      {"a name change", "bln", "change it to? ", "Zed\r", milliseconds(30), "Done!", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerWorld world;
    world.WriteFiles();
    const std::string players_before = ReadFile(world.Lord("player.dat"));
    std::unique_ptr<PtySession> session = world.Start();
    ASSERT_TRUE(ToBar(*session));
    session->Send(c.keys);
    ASSERT_TRUE(session->WaitForPlain(c.question));
    {
      OtherNodeLock other_node(world.Lord("player.daX"));
      session->Send(c.answer);
      ASSERT_TRUE(WaitUntilAtTheLock(session->pid(), world.Lord("player.daX")));
      session->Pause(c.wait);
      if (c.never_shown != nullptr) {
        EXPECT_EQ(Seen(*session).find(c.never_shown), std::string::npos);
      }
      session->HangUp();
      EXPECT_FALSE(session->TryWaitExit(milliseconds(300)).has_value());
    }
    EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
    if (c.no_file != nullptr) {
      EXPECT_FALSE(Exists(world.Lord(c.no_file)));
    }
    EXPECT_EQ(ReadFile(world.Lord("player.dat")), AsLeftUntouched(players_before, 1));
  }
}

TEST(RecordWritesTest, AnAbandonmentOnAReadOnlyPlayerFileLeavesNoMail) {
  CallerWorld world;
  world.WriteFiles();
  chmod(world.Lord("player.dat").c_str(), 0444);
  PtyOptions options = world.Options();
  options.honour_file_permissions = true;
  PtySession session(options);
  ASSERT_TRUE(ToBar(session));
  session.Send("oaybarak\ry\r");
  EXPECT_EQ(session.WaitExit(), 5) << Printable(Tail(Seen(session)));
  EXPECT_FALSE(Exists(world.Lord("mail2.dat")));
  EXPECT_EQ(OnDisk(world, 2).Level, 9);
}

TEST(RecordWritesTest, SpellsAfterThePlayerFileWasPackedFindTheirVictimsWhereTheyAreNow) {
  CallerWorld world;
  // The caller first; Grizelda, Barak and Dave after.
  world.players = {world.players[1], world.players[0], world.players[2],
                   MakePlayer("Dave", 4, 0, 0, 0)};
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(ToBar(*session));
  // LORD's maintenance removes Grizelda: Barak is record 3 no more but 2,
  // and mail2.dat is Dave's now.
  const std::string packed = RecordFileBytes(world.players[0]) + RecordFileBytes(world.players[2]) +
                             RecordFileBytes(world.players[3]);
  WriteFile(world.Lord("player.dat"), packed);

  session->Send("ocybarak\ry");
  ASSERT_TRUE(session->WaitForPlain(kWicked));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kWitchMenuEnd));
  EXPECT_TRUE(ContainsInOrder(ReadFile(world.Lord("mail1.dat")), {"cursed", "`D-27"}));
  EXPECT_FALSE(Exists(world.Lord("mail2.dat")));

  // Grizelda is gone: no mail for anyone, and the BarCoins come back.
  session->Send("cygriz\ry");
  ASSERT_TRUE(session->WaitForPlain(kWicked));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(
      "The Old Witch peers into her cauldron.  That one is gone from the realm!\r\n"
      "She gives you back your BarCoins.\r\n<MORE>"));
  session->Send("\r");
  ASSERT_TRUE(session->WaitForPlain(kWitchMenuEnd));
  session->Send("l");
  ASSERT_TRUE(session->WaitForPlain("  You have 600 BarCoins."));
  ASSERT_TRUE(session->WaitForPlain(kWorldMenuPrompt));
  EXPECT_EQ(Leave(*session), 0) << Printable(session->Stderr());
  EXPECT_EQ(world.root.Names(), std::vector<std::string>({"bar", "lord"}));
  std::vector<std::string> mail;
  for (const char* name : {"mail0.dat", "mail1.dat", "mail2.dat", "mail3.dat"}) {
    if (Exists(world.Lord(name))) mail.push_back(name);
  }
  EXPECT_EQ(mail, std::vector<std::string>{"mail1.dat"});
  EXPECT_EQ(ReadFile(world.Lord("player.dat")).substr(kRecordSize), packed.substr(kRecordSize));
}

TEST(RecordWritesTest, TheNameChangeRefusesANameAnotherPlayerCarries) {
  // Letter case and colour codes make no other name.
  for (const char* typed : {"Grizelda", "bARAK the strong", "`4Barak the `%Strong"}) {
    SCOPED_TRACE(typed);
    CallerWorld world;
    world.WriteFiles();
    const std::string players_before = ReadFile(world.Lord("player.dat"));
    std::unique_ptr<PtySession> session = world.Start();
    ASSERT_TRUE(ToBar(*session));
    session->Send("bln");
    ASSERT_TRUE(session->WaitForPlain("change it to? "));
    session->Send(std::string(typed) + "\r");
    ASSERT_TRUE(session->WaitForPlain(
        "The old man shakes his head.  Somebody already goes by that name.\r\n<MORE>"))
        << Printable(Tail(Seen(*session)));
    session->Send("\rr");
    ASSERT_TRUE(session->WaitForPlain(kWorldMenuPrompt));
    session->Send(kKeysToLeave);
    ASSERT_TRUE(session->WaitForPlain("You get 7000 gold with the exchange woman"));
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_EQ(OnDisk(world, 1).Name, kWorldCaller);
    EXPECT_EQ(OnDisk(world, 1).Bank, 7000);
  }
}

TEST(RecordWritesTest, AnInformationFileWithoutANameMatchesNoRecord) {
  CallerWorld world;
  world.players[0].Name = "";
  world.info[5] = "";
  world.WriteFiles();
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(session->WaitForPlain("Please tell your sysop that no player named "));
  EXPECT_EQ(FinishRun(*session), 0);
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
}

}  // namespace
}  // namespace tusk::test_support

namespace tusk::test_support {
namespace {

// The caller at the bar menu on node 1 and Barak, with 7000 gold and three
// forest fights, on node 2: Barak renames himself "Zed" and is back at the
// bar menu.
testing::AssertionResult BarakRenamedZed(CallerWorld& world, std::unique_ptr<PtySession>& caller,
                                         std::unique_ptr<PtySession>& barak) {
  world.players[2].Gold = 7000;
  world.players[2].ForestFights = 3;
  world.WriteFiles();
  const PtyOptions barak_node = SecondNode(world, "Barak the Strong");
  caller = world.Start();
  if (testing::AssertionResult at_bar = ToBar(*caller); !at_bar) return at_bar << " (the caller)";
  barak = world.Start(barak_node);
  if (testing::AssertionResult at_bar = ToBar(*barak, "  Your Move, Barak the Strong > ");
      !at_bar) {
    return at_bar << " (Barak)";
  }
  barak->Send("blnZed\r");
  if (!barak->WaitForPlain("Done!\r\n<MORE>")) {
    return testing::AssertionFailure() << "no rename in " << Printable(Tail(Seen(*barak)));
  }
  barak->Send("\rr");
  if (!barak->WaitForPlain("  Your Move, Zed > ")) {
    return testing::AssertionFailure() << "no menu for Zed in " << Printable(Tail(Seen(*barak)));
  }
  return testing::AssertionSuccess();
}

// Barak, on node 2, renames himself "Zed" and leaves while the caller is in
// the bar; the caller's table still holds "Barak the Strong" from the start.
// A "zed" of the caller's own would leave two records named Zed, and the
// next visit of either could load the other.
TEST(RecordWritesTest, TheNameChangeRefusesANameAnotherNodeGaveMeanwhile) {
  CallerWorld world;
  std::unique_ptr<PtySession> caller;
  std::unique_ptr<PtySession> barak;
  ASSERT_TRUE(BarakRenamedZed(world, caller, barak));
  ASSERT_EQ(Leave(*barak), 0) << Printable(barak->Stderr());
  ASSERT_EQ(OnDisk(world, 2).Name, "Zed");

  caller->Send("blnzed\r");
  EXPECT_TRUE(caller->WaitForPlain(
      "The old man shakes his head.  Somebody already goes by that name.\r\n<MORE>"))
      << Printable(Tail(Seen(*caller)));
  caller->Send("\rr");
  caller->Send(kKeysToLeave);
  EXPECT_EQ(caller->WaitExit(), 0);
  EXPECT_EQ(OnDisk(world, 1).Name, kWorldCaller);
}

// The same, but Barak is still in the bar: his rename must be on disk
// before his end of visit, or the caller's check would find the name free
// and both saves would write it.
TEST(RecordWritesTest, TwoNodesInTheBarCannotBothTakeOneNewName) {
  CallerWorld world;
  std::unique_ptr<PtySession> caller;
  std::unique_ptr<PtySession> barak;
  ASSERT_TRUE(BarakRenamedZed(world, caller, barak));
  caller->Send("blnZed\r");
  EXPECT_TRUE(caller->WaitForPlain(
      "The old man shakes his head.  Somebody already goes by that name.\r\n<MORE>"))
      << Printable(Tail(Seen(*caller)));
  caller->Send("\rr");
  ASSERT_TRUE(caller->WaitForPlain(kWorldMenuPrompt));

  for (PtySession* node : {barak.get(), caller.get()}) node->Send(kKeysToLeave);
  EXPECT_EQ(barak->WaitExit(), 0);
  EXPECT_EQ(caller->WaitExit(), 0);
  EXPECT_FALSE(OnDisk(world, 1).Name == "Zed" && OnDisk(world, 2).Name == "Zed");
  EXPECT_EQ(OnDisk(world, 1).Name, kWorldCaller);
  EXPECT_EQ(OnDisk(world, 2).Name, "Zed");
}

// A rename is on disk at once: a spell cast by the name the caster read at
// the start finds nobody, and is paid back.
TEST(RecordWritesTest, ASpellOnACallerWhoRenamedInTheBarFindsNobody) {
  CallerWorld world;
  std::unique_ptr<PtySession> caller;
  std::unique_ptr<PtySession> barak;
  ASSERT_TRUE(BarakRenamedZed(world, caller, barak));
  const std::string zed = RecordFileBytes(OnDisk(world, 2));

  caller->Send("ocybarak\ry");
  ASSERT_TRUE(caller->WaitForPlain(kWicked)) << Printable(Tail(Seen(*caller)));
  caller->Send("\r");
  EXPECT_TRUE(
      caller->WaitForPlain("That one is gone from the realm!\r\n"
                           "She gives you back your BarCoins.\r\n<MORE>"))
      << Printable(Tail(Seen(*caller)));
  EXPECT_EQ(RecordFileBytes(OnDisk(world, 2)), zed);
  EXPECT_FALSE(Exists(world.Lord("mail2.dat")));
  caller->Send("\rl");
  ASSERT_TRUE(caller->WaitForPlain(kWorldMenuPrompt));
  EXPECT_EQ(Leave(*barak), 0);
  EXPECT_EQ(Leave(*caller), 0);
}

}  // namespace
}  // namespace tusk::test_support
