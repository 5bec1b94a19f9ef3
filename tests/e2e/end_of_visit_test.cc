// The end of a visit on the real program, past the visit's last key: the
// save outlives a caller who hangs up while another node holds the lock,
// gives a request to stop a short grace, happens only when the new node
// information file is ready, and lands in the player file that stands
// there once the lock is free; a node information file that the BBS links
// elsewhere stays a link.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lord/player_record.h"
#include "support/caller_world.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"
#include "support/tcp_caller.h"

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;
using lord::PlayerRecord;
using Clock = std::chrono::steady_clock;

// Four hit points at 2 BarCoins and a fairy at 5, back to the bar menu.
const std::string kPurchases =
    "bch4\r\rr"
    "bff\rr";

struct PurchaseWorld : CallerWorld {
  PurchaseWorld() {
    config.Line(19) = "5";  // a fairy
    WriteFiles();
  }

  // The caller's record as the visit leaves it: 4 hit points more, one
  // forest fight spent, 700 - 13 BarCoins back as gold, all in the bank.
  PlayerRecord CallerAfterTheVisit() const {
    PlayerRecord want = players[1];
    want.HitPoints = static_cast<int16_t>(want.HitPoints + 4);
    want.ForestFights = static_cast<int16_t>(want.ForestFights - 1);
    want.Gold = 0;
    want.Bank = 6870;
    return want;
  }
  std::vector<std::string> InfoAfterTheVisit() const {
    std::vector<std::string> want = info;
    want[3] = "FAIRY YES";
    return want;
  }
};

// The visit up to the exit exchange's pause, whose key is the visit's last.
std::unique_ptr<PtySession> AtTheLastKey(const CallerWorld& world, const PtyOptions& options) {
  auto session = world.Start(options);
  EXPECT_TRUE(session->WaitForPlain("a woman pops out of nowhere."));
  session->Send(std::string(kKeysToBar) + kPurchases + "l");
  EXPECT_TRUE(session->WaitForPlain("with the exchange woman")) << Printable(Seen(*session));
  EXPECT_TRUE(session->WaitForPlain(kMorePrompt));
  return session;
}

// The new node information file on disk, ready before the save: the sign
// that the program has taken the last key and is at the save.
bool WaitForFile(const std::string& path, milliseconds timeout = milliseconds(10000)) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

// The caller presses the last key while another node holds the lock, and
// the call ends while the save waits for it.
struct LastKeyCase {
  const char* label;
  Ending ending;
  milliseconds held_after;  // how long the other node keeps the lock after the call ends
  bool saved;
};

void EndTheCallAfterTheLastKey(const LastKeyCase& c) {
  SCOPED_TRACE(c.label);
  PurchaseWorld world;
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::unique_ptr<PtySession> session = AtTheLastKey(world, world.Options());

  OtherNodeLock other_node(world.Lord("player.daX"));
  session->Send("\r");
  ASSERT_TRUE(WaitForFile(TemporaryOf(world.Lord("info.1"), session->pid())))
      << Printable(Seen(*session));
  EndCall(*session, c.ending);
  const auto ended = Clock::now();
  std::optional<int> code = session->TryWaitExit(c.held_after);
  const auto gone = Clock::now();
  other_node.Release();
  if (!code) code = session->TryWaitExit(milliseconds(20000));
  ASSERT_TRUE(code.has_value());

  const std::string local = session->Stderr();
  if (c.saved) {
    EXPECT_EQ(*code, 0) << Printable(local);
    EXPECT_EQ(ReadFile(world.Lord("player.dat")).substr(lord::kRecordSize, lord::kRecordSize),
              RecordFileBytes(world.CallerAfterTheVisit()));
    bool well_formed = false;
    std::vector<std::string> info = ReadCrLfLines(world.Lord("info.1"), &well_formed);
    ASSERT_EQ(info.size(), world.info.size());
    info[4] = world.info[4];  // the minutes left
    EXPECT_EQ(info, world.InfoAfterTheVisit());
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())),
              "removed: lord/dorinfo1.def\nchanged: lord/info.1\nchanged: lord/player.dat\n");
  } else {
    EXPECT_EQ(*code, 5) << Printable(local);
    // It went on for the grace, and gave up well before the lock's own
    // give-up of 10 s.
    EXPECT_GE(gone - ended, milliseconds(2900));
    EXPECT_LT(gone - ended, milliseconds(5900));
    EXPECT_TRUE(ContainsInOrder(
        local, {"told to stop while the save waited for the lock of " + world.Lord("player.dat") +
                    "; nothing of the visit was saved.",
                "Runtime error 5: File access denied (" + world.Lord("player.dat") + ")"}))
        << Printable(local);
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  }
}

TEST(EndOfVisitTest, TheCallEndingAfterTheLastKeyWhileTheLockIsHeld) {
  const LastKeyCase cases[] = {
      {"a hang-up, the lock free 50 ms later: saved", Ending::kHangUp, milliseconds(50), true},
      {"SIGHUP, the lock free 50 ms later: saved", Ending::kSighup, milliseconds(50), true},
      {"SIGTERM, the lock free 50 ms later: saved", Ending::kSigterm, milliseconds(50), true},
  };
  for (const LastKeyCase& c : cases) EndTheCallAfterTheLastKey(c);
}

// The grace of a stop request on the kernel's clock (on the tests' clock:
// tests/terminal/kit_clock_test.cc).
TEST(RealTimeEndOfVisit, TheSaveGivesUpAtTheGraceWhenTheLockStaysHeld) {
  EndTheCallAfterTheLastKey({"SIGTERM, the lock held 6 s: given up after 3 s, unsaved, reported",
                             Ending::kSigterm, milliseconds(6000), false});
}

// Each record's name and bank, for the messages of a file that differs.
std::string Banks(const std::string& file) {
  std::string text;
  for (size_t i = 0; (i + 1) * lord::kRecordSize <= file.size(); ++i) {
    const PlayerRecord record = RecordAt(file, i);
    text += record.Name + " " + std::to_string(record.Bank) + "; ";
  }
  return text;
}

// Whether `pid` has the file at `path` open (by any name), within
// `timeout`: the save has found the player file it means to write.
bool WaitUntilOpen(pid_t pid, const std::string& path, milliseconds timeout) {
  struct stat want;
  if (stat(path.c_str(), &want) != 0) return false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
      struct stat st;
      if (stat(fd.path().c_str(), &st) == 0 && st.st_dev == want.st_dev &&
          st.st_ino == want.st_ino) {
        return true;
      }
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

// Another node swaps the player file for a packed one (Grizelda gone, the
// caller first) while the save waits for the lock, after the node has
// found the file it means to write: the save lands on the caller's record
// in the file that stands there once the lock is free, Barak as the packer
// left him, and the file swapped out is untouched.
TEST(EndOfVisitTest, APlayerFileSwappedWhileTheSaveWaitsForTheLock) {
  struct Case {
    const char* label;
    const char* found_as;  // the player file as the node finds it, under the root
    const char* old_file;  // where the file swapped out stays, under the root
    bool stopped;          // the node is stopped (SIGSTOP) across the swap
    // Before the visit (may be empty), and while the save waits: `packed`
    // is the new file's bytes.
    std::function<void(const LordWorld&)> before;
    std::function<void(const LordWorld&, const std::string& packed)> swap;
  };
  const auto keep_old = [](const LordWorld& w) {
    ASSERT_EQ(link(w.Lord("player.dat").c_str(), w.Lord("player.bak").c_str()), 0);
  };
  const auto rename_in = [](const LordWorld& w, const std::string& from) {
    ASSERT_EQ(rename(from.c_str(), w.Lord("player.dat").c_str()), 0);
  };
  const auto pack_renamed_over = [&](const LordWorld& w, const std::string& packed) {
    keep_old(w);
    WriteFile(w.Lord("player.new"), packed);
    rename_in(w, w.Lord("player.new"));
  };
  const Case cases[] = {
      {"a pack renamed over it",
       "lord/player.dat",
       "lord/player.bak",
       false,
       {},
       pack_renamed_over},
      {"a pack renamed over it while the node is stopped",
       "lord/player.dat",
       "lord/player.bak",
       true,
       {},
       pack_renamed_over},
      {"removed and written anew",
       "lord/player.dat",
       "lord/player.bak",
       false,
       {},
       [&](const LordWorld& w, const std::string& packed) {
         keep_old(w);
         unlink(w.Lord("player.dat").c_str());
         WriteFile(w.Lord("player.dat"), packed);
       }},
      {"made a link to a pack elsewhere",
       "lord/player.dat",
       "lord/player.bak",
       false,
       {},
       [&](const LordWorld& w, const std::string& packed) {
         keep_old(w);
         WriteFile(w.root.File("store/packed.dat"), packed);
         unlink(w.Lord("player.dat").c_str());
         ASSERT_EQ(symlink("../store/packed.dat", w.Lord("player.dat").c_str()), 0);
       }},
      {"its link re-pointed", "store/a.dat", "store/a.dat", false,
       [](const LordWorld& w) {
         ASSERT_EQ(rename(w.Lord("player.dat").c_str(), w.root.File("store/a.dat").c_str()), 0);
         ASSERT_EQ(symlink("../store/a.dat", w.Lord("player.dat").c_str()), 0);
       },
       [&](const LordWorld& w, const std::string& packed) {
         WriteFile(w.root.File("store/b.dat"), packed);
         ASSERT_EQ(symlink("../store/b.dat", w.Lord("player.lnk").c_str()), 0);
         rename_in(w, w.Lord("player.lnk"));
       }},
      {"a hard link of a pack renamed over it",
       "lord/player.dat",
       "lord/player.bak",
       false,
       {},
       [&](const LordWorld& w, const std::string& packed) {
         keep_old(w);
         WriteFile(w.root.File("store/packed.dat"), packed);
         ASSERT_EQ(link(w.root.File("store/packed.dat").c_str(), w.Lord("player.new").c_str()), 0);
         rename_in(w, w.Lord("player.new"));
       }},
      // Every open from now on finds the name as the program spells it.
      {"a pack renamed in as player.dat beside PLAYER.DAT", "lord/PLAYER.DAT", "lord/PLAYER.DAT",
       false,
       [](const LordWorld& w) {
         ASSERT_EQ(rename(w.Lord("player.dat").c_str(), w.Lord("PLAYER.DAT").c_str()), 0);
       },
       [&](const LordWorld& w, const std::string& packed) {
         WriteFile(w.Lord("player.new"), packed);
         rename_in(w, w.Lord("player.new"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PurchaseWorld world;
    world.root.MakeSubdir("store");
    const std::string old_bytes = world.PlayerFile();
    if (c.before) c.before(world);
    const std::string packed =
        RecordFileBytes(world.players[1]) + RecordFileBytes(world.players[2]);
    std::unique_ptr<PtySession> session = AtTheLastKey(world, world.Options());

    OtherNodeLock other_node(world.Lord("player.daX"));
    session->Send("\r");
    ASSERT_TRUE(WaitForFile(TemporaryOf(world.Lord("info.1"), session->pid())))
        << Printable(Seen(*session));
    // A node that opens the file only under the lock shows no descriptor:
    // the swap still comes while it waits.
    WaitUntilOpen(session->pid(), world.root.File(c.found_as), milliseconds(2000));
    if (c.stopped) kill(session->pid(), SIGSTOP);
    c.swap(world, packed);
    other_node.Release();
    if (c.stopped) {
      // Stopped past a waiter's slow step (10 ms), its wake-up long sent.
      std::this_thread::sleep_for(milliseconds(50));
      kill(session->pid(), SIGCONT);
    }
    EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

    const std::string now = world.PlayerFile();
    EXPECT_TRUE(now ==
                RecordFileBytes(world.CallerAfterTheVisit()) + RecordFileBytes(world.players[2]))
        << "player.dat: " << Banks(now);
    const std::string old_now = ReadFile(world.root.File(c.old_file));
    EXPECT_TRUE(old_now == old_bytes) << "the file swapped out was written: " << Banks(old_now);
    EXPECT_FALSE(Exists(world.Lord("player.daX")));
  }
}

// The new node information file cannot be made ready: nothing of the visit
// is saved (the BarCoins were spent in memory only) and the report says why.
TEST(EndOfVisitTest, ANodeInformationFileThatCannotBeWrittenSavesNothing) {
  PurchaseWorld world;
  std::unique_ptr<PtySession> session = AtTheLastKey(world, world.Options());
  const std::string temporary = TemporaryOf(world.Lord("info.1"), session->pid());
  fs::create_directory(temporary);
  const TreeSnapshot before = SnapshotTree(world.root.path());
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 5);
  EXPECT_NE(session->Stderr().find("Runtime error 5: File access denied (" + temporary + ")"),
            std::string::npos)
      << Printable(session->Stderr());
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  // (A file-size limit below the new node information file: FaultTest.)
}

// A BBS that keeps its node files in a directory of its own links info.1
// there: the link stays, and the BBS's file gets the fairy and the minutes.
TEST(EndOfVisitTest, ANodeInformationFileLinkedIntoTheBbsDirectoryStaysALink) {
  PurchaseWorld world;
  const std::string bbs_file = world.root.MakeSubdir("bbs") + "/node1.inf";
  fs::rename(world.Lord("info.1"), bbs_file);
  fs::create_symlink("../bbs/node1.inf", world.Lord("info.1"));
  std::unique_ptr<PtySession> session = AtTheLastKey(world, world.Options());
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  EXPECT_TRUE(fs::is_symlink(world.Lord("info.1")));
  EXPECT_EQ(fs::read_symlink(world.Lord("info.1")), "../bbs/node1.inf");
  bool well_formed = false;
  std::vector<std::string> info = ReadCrLfLines(bbs_file, &well_formed);
  EXPECT_TRUE(well_formed);
  ASSERT_EQ(info.size(), world.info.size());
  EXPECT_EQ(info[4], "60") << "the minutes left";
  info[4] = world.info[4];
  EXPECT_EQ(info, world.InfoAfterTheVisit());
  EXPECT_EQ(ReadFile(world.Lord("player.dat")).substr(lord::kRecordSize, lord::kRecordSize),
            RecordFileBytes(world.CallerAfterTheVisit()));
  EXPECT_EQ(TemporariesBeside(bbs_file), std::vector<std::string>{});
  EXPECT_EQ(TemporariesBeside(world.Lord("info.1")), std::vector<std::string>{});
}

// The BBS has left a named pipe where info.1 was. Reading it for the new
// node information file waits for a writer that never comes, and a caller
// on a socket who closes the connection sends no signal: the node stays
// busy until the sysop kills it. It should end at once, unsaved, with its
// report.
TEST(EndOfVisitTest, ANodeInformationFileTurnedIntoAPipeEndsTheVisitUnsaved) {
  PurchaseWorld world;
  const std::string players_before = ReadFile(world.Lord("player.dat"));
  TcpCaller caller(TuskdenProgram(), {world.module, "/n1", "1"}, world.lord, false);
  ASSERT_TRUE(caller.started());
  caller.Send(std::string(kKeysToBar) + kPurchases + "l");
  ASSERT_TRUE(caller.WaitForPlain("with the exchange woman")) << Printable(Tail(caller.got()));
  ASSERT_TRUE(caller.WaitForPlain(kMorePrompt)) << Printable(Tail(caller.got()));
  fs::remove(world.Lord("info.1"));
  ASSERT_EQ(mkfifo(world.Lord("info.1").c_str(), 0644), 0);
  caller.Send("\r");
  // Until the program closes the line, or the caller gives up on it and leaves.
  caller.ReadToEnd(milliseconds(5000));
  const std::optional<int> code = caller.WaitExit(milliseconds(5000));
  ASSERT_TRUE(code.has_value()) << "still waiting on the pipe after the caller left";
  EXPECT_NE(*code, 0);
  EXPECT_EQ(ReadFile(world.Lord("player.dat")), players_before);
  EXPECT_EQ(TemporariesBeside(world.Lord("info.1")), std::vector<std::string>{});
}

}  // namespace
}  // namespace tusk::test_support
