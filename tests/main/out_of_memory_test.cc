// Memory that runs out anywhere in a visit: the run ends through the
// entry's catches with an exit code (run-time error 217 for bad_alloc),
// never an abort, and leaves no lock and no temporary file behind; every
// record of the player file is whole, each as it was or as a write of the
// run left it, and a spell's mail is there whole or not at all. The visit
// runs in this process on the scripted terminal, through ProgramEntry, once
// for each allocation it makes, failing that one (and, in a second sweep,
// every one after it as well). Beside it, what the way out runs with no
// memory at all: the lock's and the rewrite's destructors, the door kit's.
#include "main/entry.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bar/bar.h"
#include "doubles/scripted_random.h"
#include "doubles/scripted_terminal.h"
#include "doubles/test_clock.h"
#include "lord/lock_file.h"
#include "lord/locked_player_file.h"
#include "lord/player_record.h"
#include "main/config_file.h"
#include "main/failing_allocator.h"
#include "main/visit_run.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/captured_output.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "terminal/door_kit.h"
#include "visit/visit.h"

namespace tusk::run {
namespace {

namespace fs = std::filesystem;
namespace ts = tusk::test_support;
using lord::kRecordSize;
using ts::FailingAllocations;

// Walks in and changes 6500 gold into 650 BarCoins; buys four hit points
// in the black market (L*2 a point); has the old witch curse Grizelda;
// leaves, and takes the change from the exchange woman.
constexpr char kVisitKeys[] =
    "\r"
    "650\r"
    "\r"
    "b"
    "c"
    "h"
    "4\r"
    "\r"
    "r"
    "o"
    "c"
    "y"
    "griz\r"
    "y"
    "\r"
    "l"
    "l"
    "\r";

// What one run of the visit left.
struct Outcome {
  int exit_code = -1;
  int64_t allocations = 0;  // while the entry ran
  bool failure_came = false;
  std::string report;   // standard error
  std::string printed;  // standard output
  std::string output;   // what the caller saw (a run that ended normally)
  bool keys_ran_out = false;
  bool escaped = false;  // an exception came out of ProgramEntry
};

// An abort ends the test binary: while a run goes, SIGABRT first says on
// the test's standard error which allocation failed.
class AbortNotice {
 public:
  AbortNotice(int64_t fail_at, int report_fd) {
    std::snprintf(g_notice, sizeof g_notice, "aborted with allocation %lld failed\n",
                  static_cast<long long>(fail_at));
    g_notice_fd = report_fd;
    struct sigaction sa {};
    sa.sa_handler = Say;
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGABRT, &sa, &old_);
  }
  ~AbortNotice() { sigaction(SIGABRT, &old_, nullptr); }
  AbortNotice(const AbortNotice&) = delete;
  AbortNotice& operator=(const AbortNotice&) = delete;

 private:
  static void Say(int) {
    [[maybe_unused]] const ssize_t n = write(g_notice_fd, g_notice, std::strlen(g_notice));
  }
  static inline char g_notice[64];
  static inline int g_notice_fd = 2;
  struct sigaction old_ {};
};

// ProgramEntry with `args`, allocation `fail_at` failing (0: none) and,
// with `and_after`, every one after it; standard output and error into
// files of `dir` (the entry's report, and the caller's line that a kit
// never started writes to standard output), and the current directory
// checked to be where it was: the program never changes it.
Outcome RunEntry(const ts::TempDir& dir, std::vector<std::string> args, const EntryStage& stage,
                 int64_t fail_at, bool and_after) {
  Outcome outcome;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) ADD_FAILURE() << "getcwd";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  platform::TestClock clock;
  platform::ScriptedRandom random({0});
  const ts::CapturedOutput output = ts::CaptureOutput(dir, [&](int saved_stderr) {
    AbortNotice notice(fail_at, saved_stderr);
    FailingAllocations armed(fail_at, and_after);
    try {
      outcome.exit_code = ProgramEntry(static_cast<int>(argv.size()), argv.data(),
                                       {platform::PosixFiles(), clock, random}, stage);
    } catch (...) {
      outcome.escaped = true;
    }
    armed.Disarm();
    outcome.allocations = armed.calls();
    outcome.failure_came = armed.failed();
  });
  char after[PATH_MAX];
  EXPECT_STREQ(getcwd(after, sizeof after), cwd);
  outcome.report = output.report;
  outcome.printed = output.printed;
  return outcome;
}

// The visit's world (support's EntryWorld), put back as it was before each
// run.
class MemoryWorld {
 public:
  MemoryWorld() {
    Reset();
    players_before_ = ts::ReadFile(PlayerFile());
    info_before_ = ts::ReadFile(InfoFile());
    config_text_ = ts::ReadFile(world_.module + "/tuskden.cfg");
  }

  const std::string& lord() const { return world_.lord; }
  const std::string& module() const { return world_.module; }
  std::string PlayerFile() const { return world_.lord + "/player.dat"; }
  std::string InfoFile() const { return world_.lord + "/info.1"; }
  std::string MailFile() const { return world_.lord + "/mail0.dat"; }
  const std::string& players_before() const { return players_before_; }
  const std::string& info_before() const { return info_before_; }
  const std::string& config_text() const { return config_text_; }

  void Reset() const { world_.Reset(); }

  // The visit through ProgramEntry, failing allocation `fail_at` (0: none)
  // and, with `and_after`, every one after it.
  Outcome Run(int64_t fail_at, bool and_after) const {
    Reset();
    const std::string log_path = world_.module + "/" + visit::kLogName;
    std::string output;
    bool keys_ran_out = false;
    // The visit on the scripted terminal, with no kit.
    const EntryStage stage = [&](terminal::DoorKit&, const std::vector<std::string>& args) {
      terminal::ScriptedTerminal term(kVisitKeys);
      platform::ScriptedRandom random({0});
      platform::TestClock clock;
      visit::Visit visit(term, random, platform::PosixFiles(), clock);
      visit.Args = args;
      visit.NodeNumber = args.at(2);
      visit.ModuleDir = args.at(0);
      visit.Log = {.path = log_path, .node = visit.NodeNumber};
      RunVisit(visit, nullptr);
      output.swap(term.output);  // needs no memory
      keys_ran_out = term.keys_ran_out;
      return 0;
    };
    Outcome outcome =
        RunEntry(world_.root, {"tuskden", world_.module, "/n1", "1"}, stage, fail_at, and_after);
    outcome.output = std::move(output);
    outcome.keys_ran_out = keys_ran_out;
    return outcome;
  }

 private:
  ts::EntryWorld world_;
  std::string players_before_;
  std::string info_before_;
  std::string config_text_;
};

// The files of a finished run, to hold each later run against.
struct CleanEnd {
  std::string players;
  std::string info;
  std::string mail;
};

// What is wrong with the files a run left, one line per fault; empty when
// nothing is.
std::string FaultsLeft(const MemoryWorld& world, const CleanEnd& clean, const Outcome& outcome) {
  std::string faults;
  if (outcome.escaped) return "an exception came out of ProgramEntry\n";
  const std::set<int> exit_codes = {0,
                                    platform::kFileNotFound,
                                    platform::kPathNotFound,
                                    platform::kTooManyOpenFiles,
                                    platform::kFileAccessDenied,
                                    platform::kDiskReadError,
                                    platform::kDiskWriteError,
                                    platform::kFileNotOpen,
                                    platform::kInvalidNumericFormat,
                                    platform::kUnhandledException};
  if (!exit_codes.count(outcome.exit_code)) {
    faults += "exit code " + std::to_string(outcome.exit_code) + "\n";
  }
  if (outcome.exit_code != 0 &&
      outcome.report.find("Runtime error " + std::to_string(outcome.exit_code)) ==
          std::string::npos) {
    faults += "no report of the run-time error: " + outcome.report + "\n";
  }
  if (lord::HeldLockCount() != 0) faults += "a lock is still on the list of held locks\n";

  // Nothing but the world's files and what a visit writes.
  const std::map<std::string, std::set<std::string>> allowed = {
      {world.lord(), {"info.1", "node1.dat", "player.dat", "mail0.dat"}},
      {world.module(), {"tuskden.cfg", visit::kLogName}},
  };
  for (const auto& [dir, names] : allowed) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (!names.count(name)) faults += "left behind: " + name + "\n";
    }
  }

  const std::string players = ts::ReadFile(world.PlayerFile());
  if (players.size() != world.players_before().size()) {
    faults += "player.dat is " + std::to_string(players.size()) + " bytes\n";
  } else {
    for (size_t at = 0; at < players.size(); at += kRecordSize) {
      const std::string record = players.substr(at, kRecordSize);
      if (record != world.players_before().substr(at, kRecordSize) &&
          record != clean.players.substr(at, kRecordSize)) {
        faults += "record " + std::to_string(at / kRecordSize + 1) +
                  " is neither as before nor as a finished visit writes it\n";
      }
    }
  }
  if (ts::Exists(world.MailFile()) && ts::ReadFile(world.MailFile()) != clean.mail) {
    faults += "mail0.dat holds part of the spell's block\n";
  }
  const std::string info = ts::ReadFile(world.InfoFile());
  if (info != world.info_before() && info != clean.info) faults += "info.1 is neither\n";
  if (ts::ReadFile(world.module() + "/tuskden.cfg") != world.config_text()) {
    faults += "tuskden.cfg changed\n";
  }
  return faults;
}

// The two ways memory runs out: one allocation fails and the next may
// succeed (a large one refused), or it stays gone, so that the handlers on
// the way out find none either.
struct Sweep {
  const char* name;
  const char* test_name;
  bool and_after;
};
constexpr Sweep kSweeps[] = {
    {"allocation N alone fails", "AllocationNAlone", false},
    {"every allocation from N on fails", "EveryAllocationFromNOn", true},
};
// Each sweep in shards of every kShards-th allocation, so that they go side
// by side.
constexpr int kShards = 4;

struct Part {
  size_t sweep;
  int shard;
};

std::vector<Part> Parts() {
  std::vector<Part> parts;
  for (size_t sweep = 0; sweep < std::size(kSweeps); ++sweep) {
    for (int shard = 0; shard < kShards; ++shard) parts.push_back({sweep, shard});
  }
  return parts;
}

class OutOfMemorySweep : public ::testing::TestWithParam<Part> {};

TEST_P(OutOfMemorySweep, EveryAllocationOfAVisitFailedInTurnLeavesNoLockTemporaryFileOrHalfRecord) {
  const Sweep& sweep = kSweeps[GetParam().sweep];
  const int shard = GetParam().shard;
  MemoryWorld world;
  world.Run(0, false);  // the first run fills what the process keeps (the lock's spellings)
  const Outcome clean = world.Run(0, false);
  ASSERT_EQ(clean.exit_code, 0) << clean.report;
  ASSERT_FALSE(clean.keys_ran_out) << clean.output;
  // The visit did what it set out to do: coins, hit points, the curse, the save.
  EXPECT_NE(clean.output.find("Sold!"), std::string::npos) << clean.output;
  EXPECT_NE(clean.output.find("That was a wicked thing"), std::string::npos) << clean.output;
  const CleanEnd end{ts::ReadFile(world.PlayerFile()), ts::ReadFile(world.InfoFile()),
                     ts::ReadFile(world.MailFile())};
  EXPECT_NE(end.mail.find("You have been `4cursed"), std::string::npos) << end.mail;
  const lord::PlayerRecord saved = ts::RecordAt(end.players, 1);
  EXPECT_EQ(saved.HitPoints, 24);
  EXPECT_EQ(saved.Bank, 5420);
  EXPECT_NE(end.info, world.info_before());
  EXPECT_EQ(FaultsLeft(world, end, clean), "");
  ASSERT_GT(clean.allocations, 0);

  SCOPED_TRACE(sweep.name);
  int64_t runs = 0;
  int64_t failed_runs = 0;  // runs in which the failing call came
  int64_t faulty_runs = 0;
  std::map<int, int64_t> by_exit_code;
  for (int64_t n = 1 + shard; n <= clean.allocations; n += kShards) {
    const Outcome outcome = world.Run(n, sweep.and_after);
    ++runs;
    if (outcome.failure_came) {
      ++failed_runs;
      ++by_exit_code[outcome.exit_code];
    }
    const std::string faults = FaultsLeft(world, end, outcome);
    if (!faults.empty()) {
      ++faulty_runs;
      ADD_FAILURE() << "allocation " << n << " failed: exit code " << outcome.exit_code << "\n"
                    << faults << outcome.report;
    }
  }

  std::string codes;
  for (const auto& [code, count] : by_exit_code) {
    codes += (codes.empty() ? "" : ", ") + std::to_string(code) + ": " + std::to_string(count);
  }
  std::printf(
      "out of memory, %s, shard %d of %d: %lld allocations in a visit, %lld runs, %lld with the "
      "failure, %lld faulty; exit codes %s\n",
      sweep.name, shard + 1, kShards, static_cast<long long>(clean.allocations),
      static_cast<long long>(runs), static_cast<long long>(failed_runs),
      static_cast<long long>(faulty_runs), codes.c_str());
  EXPECT_GT(runs, 0);
  EXPECT_EQ(faulty_runs, 0);
  // Nearly every call is reached again: only a rescan of the lock's
  // directory comes and goes with the time between tries.
  EXPECT_GE(failed_runs, runs * 9 / 10);
  RecordProperty("allocations_per_visit", static_cast<int>(clean.allocations));
}

INSTANTIATE_TEST_SUITE_P(Sweeps, OutOfMemorySweep, ::testing::ValuesIn(Parts()),
                         [](const ::testing::TestParamInfo<Part>& info) {
                           return std::string(kSweeps[info.param.sweep].test_name) + "_" +
                                  std::to_string(info.param.shard + 1) + "of" +
                                  std::to_string(kShards);
                         });

// From its first allocation the run is inside the entry's catches: the
// arguments, --help and --version, the report, the kit made for the stage.
TEST(OutOfMemoryTest, TheCommandLineAndTheKitAreInsideTheLastResort) {
  ts::TempDir dir;
  const EntryStage done = [](terminal::DoorKit&, const std::vector<std::string>&) { return 0; };
  // The report's module directory, a log of one visit, and the bulletin.
  const std::string module = dir.MakeSubdir("bar");
  ts::WriteFile(module + "/tuskden.log",
                "2026-12-18 18:37:54 +0000 node 1 \"Sir Testalot\": visit starts: 60 gold on hand, "
                "6 BarCoins bought for 60 gold\n"
                "2026-12-18 18:37:55 +0000 node 1 \"Sir Testalot\": Blackjack: bet 3, paid 6, "
                "balance 9 BarCoins\n"
                "2026-12-18 18:37:56 +0000 node 1 \"Sir Testalot\": witch: Curse on \"Grizelda\" "
                "for 1 BarCoins\n");
  // There from the start, so every run rewrites it the same way.
  ts::WriteFile(dir.File("tavern.ans"), "");
  struct Line {
    const char* name;
    std::vector<std::string> args;
    const char* printed;  // on standard output when all goes well
  };
  const Line lines[] = {
      {"--help", {"tuskden", "--help"}, "Tuskgrave's Bar, an in-game module for LORD.\n"},
      {"--version", {"tuskden", "--version"}, "tuskden "},
      {"a visit's command line", {"tuskden", dir.path(), "/n1", "1"}, ""},
      {"the report",
       {"tuskden", "--report", "--bulletin", dir.File("tavern.ans"), module},
       "Tuskgrave's Bar: the sysop's report\n"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    const Outcome clean = RunEntry(dir, line.args, done, 0, false);
    ASSERT_EQ(clean.exit_code, 0) << clean.report;
    EXPECT_EQ(clean.printed.substr(0, std::strlen(line.printed)), line.printed);
    ASSERT_GT(clean.allocations, 0);
    for (const Sweep& sweep : kSweeps) {
      for (int64_t n = 1; n <= clean.allocations; ++n) {
        SCOPED_TRACE(std::string(sweep.name) + ", N = " + std::to_string(n));
        const Outcome outcome = RunEntry(dir, line.args, done, n, sweep.and_after);
        EXPECT_FALSE(outcome.escaped);
        EXPECT_EQ(outcome.exit_code, platform::kUnhandledException);
        EXPECT_EQ(outcome.report.rfind("Runtime error 217: Unhandled exception (", 0), 0u)
            << outcome.report;
      }
    }
  }
}

// What the way out runs, with no memory left at all: the destructors that
// release a lock or drop a temporary file do their work without it.
struct Owner {
  const char* name;
  std::function<std::shared_ptr<void>(const std::string& dir)> make;
};

const Owner kOwners[] = {
    {"FileLock",
     [](const std::string& dir) {
       return std::make_shared<ts::FileLock>(::tusk::platform::PosixFiles(), dir + "/player.dat",
                                             lord::LockWatch{ts::KernelClock()});
     }},
    {"LockedPlayerFile",
     [](const std::string& dir) {
       return std::shared_ptr<lord::LockedPlayerFile>(
           new lord::LockedPlayerFile(lord::LockedPlayerFile::Open(
               ::tusk::platform::PosixFiles(), dir + "/", lord::LockWatch{ts::KernelClock()})));
     }},
    {"PreparedRewrite, not finished",
     [](const std::string& dir) {
       return std::make_shared<platform::PreparedRewrite>(::tusk::platform::PosixFiles(),
                                                          dir + "/info.1", "new lines\r\n");
     }},
};

TEST(OutOfMemoryTest, WhatReleasesALockOrATemporaryFileNeedsNoMemory) {
  for (const Owner& owner : kOwners) {
    SCOPED_TRACE(owner.name);
    ts::TempDir dir;
    ts::WritePlayerFile(dir.path(), {ts::MakePlayer(ts::kWorldCaller, 1, 5, 5, 3)});
    ts::WriteNodeInfo(dir.path(), "1", ts::NodeInfoLines(ts::kWorldCaller, 45, true));
    const ts::TreeSnapshot before = ts::SnapshotTree(dir.path());
    std::shared_ptr<void> held = owner.make(dir.path());
    ASSERT_NE(ts::SnapshotTree(dir.path()), before) << "it holds a lock or a temporary file";

    FailingAllocations none_left(1, true);
    held.reset();
    none_left.Disarm();
    EXPECT_EQ(none_left.calls(), 0);
    EXPECT_EQ(ts::DescribeChanges(before, ts::SnapshotTree(dir.path())), "");
    EXPECT_EQ(lord::HeldLockCount(), 0u);
  }
}

// A constructor that throws has no destructor to run: a LockedPlayerFile
// whose making fails at any allocation after its lock releases the lock
// itself, before the entry's last resort would.
TEST(OutOfMemoryTest, ALockedPlayerFileThatFailsToOpenLeavesNoLock) {
  ts::TempDir dir;
  ts::WritePlayerFile(dir.path(), {ts::MakePlayer(ts::kWorldCaller, 1, 5, 5, 3)});
  // Under another spelling, so that the making looks it up again.
  fs::rename(dir.File("player.dat"), dir.File("PLAYER.DAT"));
  const std::string lord_path = dir.Slash();
  int64_t calls = 0;
  {
    lord::LockedPlayerFile first = lord::LockedPlayerFile::Open(
        ::tusk::platform::PosixFiles(), lord_path, {::tusk::test_support::KernelClock()});
  }  // fills the lock's spellings
  {
    FailingAllocations counting;
    lord::LockedPlayerFile file = lord::LockedPlayerFile::Open(
        ::tusk::platform::PosixFiles(), lord_path, {::tusk::test_support::KernelClock()});
    counting.Disarm();
    calls = counting.calls();
  }
  for (int64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    bool made = false;
    {
      FailingAllocations armed(n);
      try {
        lord::LockedPlayerFile file = lord::LockedPlayerFile::Open(
            ::tusk::platform::PosixFiles(), lord_path, {::tusk::test_support::KernelClock()});
        made = true;
      } catch (const std::bad_alloc&) {
      }
    }
    EXPECT_FALSE(made);
    EXPECT_EQ(lord::HeldLockCount(), 0u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"PLAYER.DAT"});
  }
}

// The kit's last words go out however little memory is left: the colour
// reset after what was buffered, with no throw from the destructor. The
// texts of every length up to 64 meet the buffer both with room for the
// reset and without.
TEST(OutOfMemoryTest, TheDoorKitPutsTheScreenBackWithNoMemoryLeft) {
  for (size_t length = 1; length <= 64; ++length) {
    SCOPED_TRACE("text of " + std::to_string(length));
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const int saved_stdout = dup(1);
    std::fflush(stdout);
    dup2(pipe_fds[1], 1);
    close(pipe_fds[1]);
    const std::string text(length, 'x');
    {
      platform::TestClock clock;
      auto kit = std::make_unique<terminal::DoorKit>(clock);
      kit->SetColour(2);
      kit->WriteText(text);
      FailingAllocations none_left(1, true);
      kit.reset();
    }
    dup2(saved_stdout, 1);
    close(saved_stdout);
    std::string sent;
    char buf[512];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) sent.append(buf, n);
    close(pipe_fds[0]);
    EXPECT_EQ(sent, "\x1b[0;32m" + text + "\x1b[0m");
  }
}

}  // namespace
}  // namespace tusk::run
