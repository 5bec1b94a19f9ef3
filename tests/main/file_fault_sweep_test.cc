// Every file call of a run failed in turn, as SQLite fails every I/O call
// of a test: the run goes in this process on the scripted terminal, its
// files on a temporary LORD directory through a FaultyFileSystem, once
// counting its calls and then once for each call N, with call N failing
// (EIO, then ENOSPC, then ENOSPC after writes that each move only half of
// what they were given, as a file-size limit stops a write part-way). After each run every file is
// whole: each record of player.dat as before or as one of the run's writes left it, a spell's mail
// with its payment or neither, the node file and the module's files old or
// new, no lock and no temporary file but one whose removal was the call that
// failed (the design keeps that silent: a lock left is stale for the next
// node); the caller or the sysop told the run-time error with its number as
// the exit code. Then once with every read and write cut to one byte and
// once with an EINTR at every call: the run must carry them through and
// leave what a plain run leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doubles/faulty_file_system.h"
#include "doubles/scripted_random.h"
#include "doubles/scripted_terminal.h"
#include "doubles/test_clock.h"
#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "main/entry.h"
#include "main/visit_run.h"
#include "platform/errors.h"
#include "setup/setup_menu.h"
#include "support/captured_output.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "visit/visit.h"

namespace tusk::run {
namespace {

namespace fs = std::filesystem;
namespace ts = tusk::test_support;
using platform::Faults;
using platform::FaultyFileSystem;
using platform::FileCall;

// The double, keeping every state each file of the two directories took
// while the run went, and which caller's record stood beside which spell's
// mail: what a later fault may leave behind.
class WatchedFiles : public FaultyFileSystem {
 public:
  WatchedFiles(std::string lord, std::string module)
      : lord_(std::move(lord)), module_(std::move(module)) {}

  bool watching = true;  // false: a run under faults, whose states are no measure
  std::map<std::string, std::set<std::string>> states;           // by path
  std::set<std::pair<std::string, std::string>> paid_with_mail;  // caller's record, mail0.dat

  void Snapshot() {
    for (const std::string& dir : {lord_, module_}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
          states[entry.path().string()].insert(ts::ReadFile(entry.path().string()));
        }
      }
    }
    paid_with_mail.insert(CallerAndMail(lord_));
  }

  // The caller's record in player.dat and the spell's mail, as they stand.
  static std::pair<std::string, std::string> CallerAndMail(const std::string& lord) {
    const std::string players = ts::ReadFile(lord + "/player.dat");
    const std::string mail =
        ts::Exists(lord + "/mail0.dat") ? ts::ReadFile(lord + "/mail0.dat") : "";
    return {players.size() >= 2 * lord::kRecordSize
                ? players.substr(lord::kRecordSize, lord::kRecordSize)
                : players,
            mail};
  }

 protected:
  ssize_t DoPWrite(int fd, const void* buf, size_t size, off_t offset) override {
    return Watched(FaultyFileSystem::DoPWrite(fd, buf, size, offset));
  }
  ssize_t DoWrite(int fd, const void* buf, size_t size) override {
    return Watched(FaultyFileSystem::DoWrite(fd, buf, size));
  }
  int DoRename(const char* from, const char* to) override {
    return Watched(FaultyFileSystem::DoRename(from, to));
  }
  int DoFTruncate(int fd, off_t size) override {
    return Watched(FaultyFileSystem::DoFTruncate(fd, size));
  }

 private:
  template <typename Result>
  Result Watched(Result result) {
    if (!watching) return result;
    const int saved = errno;
    Snapshot();
    errno = saved;
    return result;
  }

  std::string lord_;
  std::string module_;
};

// What one run left.
struct Outcome {
  int exit_code = -1;
  bool escaped = false;                            // an exception came out of ProgramEntry
  std::string report;                              // standard error
  std::string output;                              // what the caller saw
  int calls = 0;                                   // file calls the run made
  std::optional<platform::FileCallRecord> failed;  // the call made to fail
};

// The visit's world (support's EntryWorld) with name changes at L*5, every
// file written anew before each run.
class SweepWorld {
 public:
  SweepWorld() { world_.config.Line(2) = "L*5"; }

  const std::string& lord() const { return world_.lord; }
  const std::string& module() const { return world_.module; }

  // 3RDPARTY.DAT with the module's entry of an old version, for the upgrade.
  bool old_entry = false;

  void Reset(bool with_config = true) const {
    world_.Reset(with_config);
    ts::WriteFile(
        world_.lord + "/3RDPARTY.DAT",
        "; LORD's other modules\r\nAnother module\r\n" +
            (old_entry ? world_.module + "/tuskden " + world_.module + " *\r\nTuskgrave's Bar\r\n"
                       : std::string()));
  }

  // Every file of both directories, by name.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& dir : {world_.lord, world_.module}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == visit::kLogName) continue;  // lines of its own, never torn: the log's tests
        files[dir + "/" + name] =
            entry.is_regular_file() ? ts::ReadFile(entry.path().string()) : "";
      }
    }
    return files;
  }

  // The visit through ProgramEntry on `files`, with `keys`.
  Outcome Visit(WatchedFiles& files, const std::string& keys) const {
    std::string output;
    const EntryStage stage = [&](terminal::DoorKit&, const std::vector<std::string>& args) {
      terminal::ScriptedTerminal term(keys);
      platform::ScriptedRandom random({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
      platform::TestClock clock;
      visit::Visit visit(term, random, files, clock);
      visit.Args = args;
      visit.NodeNumber = args.at(2);
      visit.ModuleDir = args.at(0);
      visit.Log = {.path = world_.module + "/" + visit::kLogName, .node = visit.NodeNumber};
      struct Keep {
        terminal::ScriptedTerminal& term;
        std::string& output;
        ~Keep() { output.swap(term.output); }
      } keep{term, output};
      RunVisit(visit, nullptr);
      return 0;
    };
    Outcome outcome = Run(files, {"tuskden", world_.module, "/n1", "1"}, stage);
    outcome.output = std::move(output);
    return outcome;
  }

  // The setup program on `files`: its menu with `keys`.
  Outcome Setup(WatchedFiles& files, const std::string& keys) const {
    std::string output;
    const EntryStage stage = [&](terminal::DoorKit&, const std::vector<std::string>&) {
      terminal::ScriptedTerminal term(keys);
      setup::SetupRun run{term, world_.module + "/tuskden", world_.module, files};
      struct Keep {
        terminal::ScriptedTerminal& term;
        std::string& output;
        ~Keep() { output.swap(term.local_output); }
      } keep{term, output};
      setup::SetupMenu(run);
      return 0;
    };
    Outcome outcome = Run(files, {"tuskden"}, stage);
    outcome.output = std::move(output);
    return outcome;
  }

 private:
  Outcome Run(WatchedFiles& files, std::vector<std::string> args, const EntryStage& stage) const {
    Outcome outcome;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::string output;
    const ts::CapturedOutput captured = ts::CaptureOutput(world_.root, [&](int) {
      try {
        platform::TestClock clock;
        platform::ScriptedRandom random({0});
        outcome.exit_code =
            ProgramEntry(static_cast<int>(argv.size()), argv.data(), {files, clock, random}, stage);
      } catch (...) {
        outcome.escaped = true;
      }
    });
    outcome.report = captured.report;
    outcome.calls = files.counts().total;
    outcome.failed = files.first_failure();
    return outcome;
  }

  ts::EntryWorld world_;
};

// A run of the sweep, and what the files may be after it.
struct SweptRun {
  const char* name;  // of its tests
  const char* label;
  std::function<Outcome(const SweepWorld&, WatchedFiles&)> run;
  bool with_config = true;     // tuskden.cfg written before the run
  const char* must_show = "";  // in what the clean run showed
};

// What is wrong with the files after `outcome`, one line per fault.
std::string FaultsLeft(const SweepWorld& world, const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& clean, const WatchedFiles& states,
                       const Outcome& outcome) {
  std::string faults;
  if (outcome.escaped) return "an exception came out of ProgramEntry\n";
  const std::set<int> exit_codes = {0,
                                    platform::kFileNotFound,
                                    platform::kPathNotFound,
                                    platform::kTooManyOpenFiles,
                                    platform::kFileAccessDenied,
                                    platform::kDiskReadError,
                                    platform::kDiskWriteError,
                                    platform::kFileNotOpen};
  if (!exit_codes.count(outcome.exit_code)) {
    faults += "exit code " + std::to_string(outcome.exit_code) + ": " + outcome.report + "\n";
  }
  if (outcome.exit_code != 0 &&
      outcome.report.find("Runtime error " + std::to_string(outcome.exit_code) + ":") ==
          std::string::npos) {
    faults += "no report of run-time error " + std::to_string(outcome.exit_code) + "\n";
  }
  if (lord::HeldLockCount() != 0) faults += "a lock is still on the list of held locks\n";

  const std::map<std::string, std::string> after = world.Files();
  const std::string silent_unlink =
      outcome.failed && outcome.failed->kind == FileCall::kUnlink ? outcome.failed->path : "";
  for (const auto& [path, bytes] : after) {
    // A mail file whose first block was taken back stays, empty: no mail,
    // as LORD reads it.
    const bool no_mail = path.find("/mail") != std::string::npos && bytes.empty();
    if (no_mail && !before.count(path)) continue;
    if (!before.count(path) && !clean.count(path)) {
      if (path != silent_unlink) faults += "left behind: " + path + "\n";
      continue;
    }
    // As before, or as one of the run's writes left it: never torn.
    auto seen = states.states.find(path);
    const bool as_before = before.count(path) && before.at(path) == bytes;
    if (!as_before && (seen == states.states.end() || !seen->second.count(bytes))) {
      faults += path.substr(path.rfind('/') + 1) + " is in no state the run gave it\n";
    }
  }
  // A spell's mail with its payment, or neither.
  if (!states.paid_with_mail.count(WatchedFiles::CallerAndMail(world.lord()))) {
    faults += "the caller's record and the spell's mail do not belong together\n";
  }
  return faults;
}

const SweptRun kRuns[] = {
    {"AWholeVisit", "a whole visit: the walk, a purchase, a name change, a curse, leaving",
     [](const SweepWorld& w, WatchedFiles& f) {
       return w.Visit(f,
                      "\r650\r\r"      // the walk and the exchange
                      "bch4\r\rr"      // four hit points
                      "blnZed\r\rr"    // the name change
                      "ocygriz\ry\rl"  // a curse on Grizelda
                      "l\r");          // the way out
     },
     true, "You get "},
    {"AVisitCutOffByAHangUp", "a visit cut off by a hang-up in a game",
     [](const SweepWorld& w, WatchedFiles& f) {
       return w.Visit(f,
                      "\r650\r\r"
                      "bch4\r\rr"
                      "ocygriz\ry\rl"
                      "hyn3\r");  // the table, a bet of 3, and the line drops
     },
     true, "Your Bet?"},
    {"TheSetupProgramsEditorInstallAndUninstall", "the setup program: G with its save, I and U",
     [](const SweepWorld& w, WatchedFiles& f) {
       return w.Setup(f,
                      "gq"
                      "i\r"
                      "u\r"
                      "q");
     },
     true, "Uninstalled!"},
    {"TheSetupProgramsFirstRun", "the setup program's first G, which writes tuskden.cfg",
     [](const SweepWorld& w, WatchedFiles& f) {
       return w.Setup(f,
                      "gq"
                      "q");
     },
     false, "Q"},
    {"TheUpgradeOfAnOldEntry", "the upgrade of an old entry in 3RDPARTY.DAT",
     [](const SweepWorld& w, WatchedFiles& f) {
       return w.Setup(f,
                      "\r"
                      "q");
     },
     true, "Done!"},
};

// The passes over a run's calls: EIO and ENOSPC at call N; then ENOSPC at
// call N with every write before it cut in half, as a file-size limit or a
// filling disk stops a write part-way (what was written must be put back).
struct Pass {
  const char* name;
  int error;
  bool part_way;
};
constexpr Pass kPasses[] = {
    {"EIO", EIO, false},
    {"ENOSPC", ENOSPC, false},
    {"ENOSPCAfterHalfWrites", ENOSPC, true},
};
// Each pass in shards of every kShards-th call, so that they go side by
// side.
constexpr int kShards = 2;

// A test of the sweep: one run, and either the stress of every call (no
// pass) or one shard of a pass.
struct Part {
  size_t run;
  std::optional<size_t> pass;
  int shard = 0;
};

std::vector<Part> Parts() {
  std::vector<Part> parts;
  for (size_t run = 0; run < std::size(kRuns); ++run) {
    parts.push_back({run, std::nullopt});
    for (size_t pass = 0; pass < std::size(kPasses); ++pass) {
      for (int shard = 0; shard < kShards; ++shard) parts.push_back({run, pass, shard});
    }
  }
  return parts;
}

// The sweep's counts, and what went wrong with which call.
struct SweepTotals {
  int calls = 0;
  int runs = 0;
  int faulty = 0;
};

SweepTotals Sweep(const SweepWorld& world, const SweptRun& swept, const Part& part) {
  SweepTotals totals;
  world.Reset(swept.with_config);
  const std::map<std::string, std::string> before = world.Files();
  WatchedFiles clean_files(world.lord(), world.module());
  clean_files.Snapshot();
  const Outcome clean = swept.run(world, clean_files);
  EXPECT_EQ(clean.exit_code, 0) << clean.report;
  EXPECT_NE(clean.output.find(swept.must_show), std::string::npos) << clean.output;
  const std::map<std::string, std::string> clean_end = world.Files();
  totals.calls = clean.calls;

  if (!part.pass) {
    // Every read and write cut to one byte, an EINTR at every call: the run
    // goes as a plain run does.
    for (const Faults& stress : {Faults{.short_max = 1}, Faults{.eintr_all = true}}) {
      world.Reset(swept.with_config);
      WatchedFiles files(world.lord(), world.module());
      files.Arm(stress);
      const Outcome outcome = swept.run(world, files);
      EXPECT_EQ(outcome.exit_code, 0) << outcome.report;
      EXPECT_EQ(world.Files() == clean_end, true)
          << (stress.short_max ? "short reads and writes" : "EINTR at every call");
    }
    return totals;
  }

  const Pass& pass = kPasses[*part.pass];
  for (int n = 1 + part.shard; n <= clean.calls; n += kShards) {
    world.Reset(swept.with_config);
    WatchedFiles files(world.lord(), world.module());
    files.watching = false;
    files.Arm({.fail_at = n, .error = pass.error, .short_half = pass.part_way});
    const Outcome outcome = swept.run(world, files);
    ++totals.runs;
    const std::string faults = FaultsLeft(world, before, clean_end, clean_files, outcome);
    if (!faults.empty()) {
      ++totals.faulty;
      ADD_FAILURE() << swept.label << ": call " << n << " failed with "
                    << strerrorname_np(pass.error) << (pass.part_way ? " after half writes" : "")
                    << " (" << (outcome.failed ? platform::Describe(*outcome.failed) : "never came")
                    << "):\n"
                    << faults;
    }
  }
  return totals;
}

class FileFaultSweepTest : public ::testing::TestWithParam<Part> {};

TEST_P(FileFaultSweepTest, EveryCallOfTheRun) {
  const Part& part = GetParam();
  const SweptRun& swept = kRuns[part.run];
  SweepWorld world;
  world.old_entry = part.run == 4;
  const SweepTotals totals = Sweep(world, swept, part);
  std::printf("file faults, %s, %s: %d calls, %d runs, %d with a fault\n", swept.label,
              part.pass ? kPasses[*part.pass].name : "short calls and EINTR", totals.calls,
              totals.runs, totals.faulty);
  EXPECT_GT(totals.calls, 0);
  if (part.pass) {
    EXPECT_GT(totals.runs, 0);
  }
  EXPECT_EQ(totals.faulty, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, FileFaultSweepTest, ::testing::ValuesIn(Parts()),
                         [](const ::testing::TestParamInfo<Part>& info) {
                           const Part& part = info.param;
                           std::string name = kRuns[part.run].name;
                           if (!part.pass) return name + "_ShortCallsAndEINTR";
                           return name + "_" + kPasses[*part.pass].name + "_" +
                                  std::to_string(part.shard + 1) + "of" + std::to_string(kShards);
                         });

}  // namespace
}  // namespace tusk::run
