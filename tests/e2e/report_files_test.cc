// The files the sysop's report writes and refuses to write: the bulletin
// never lands on a file the module or LORD keeps, however it is spelled or
// linked, and reports at once to one bulletin each write it whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/plain_run.h"

namespace tusk::test_support {
namespace {

constexpr char kLogLine[] = "2026-12-18 18:37:54 +0000 node 1 junk of yesterday\n";
constexpr char kRefused[] = " cannot be written (File access denied).\n";

// A LORD directory with every kind of file LORD keeps, the module beside it
// with its log and tuskden.cfg.
struct KeptWorld : PlainWorld {
  KeptWorld() {
    WriteFiles();
    WriteFile(Log(), kLogLine);
    WriteFile(Lord("mail0.dat"), "a letter\r\n");
    WriteFile(Lord("3RDPARTY.DAT"), "/opt/lord/other/door\r\nAnother module\r\n");
    WriteNode(2, "Grizelda");
  }
  std::string Log() const { return module + "/tuskden.log"; }
};

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each way to name a kept file is refused with the words of a bulletin that
// cannot be written, and nothing under either directory changes. The
// report runs in the world's root (where "bar" is the module's directory),
// or in the module's directory as "tuskden --report --bulletin NAME .".
TEST(ReportBulletin, AFileTheModuleOrLordKeepsIsRefusedHoweverItIsNamed) {
  struct Case {
    const char* what;
    const char* bulletin;
    bool in_module;  // run in the module's directory, on "."
    // Makes links in the root; the bulletin names one of them.
    std::function<void(const KeptWorld&)> arrange;
  };
  const Case kCases[] = {
      {"the log in capitals", "TUSKDEN.LOG", true, nullptr},
      {"the log capitalised", "Tuskden.log", true, nullptr},
      {"the log's extension in capitals", "tuskden.LOG", true, nullptr},
      {"the log in a case-changed directory", "BAR/tuskden.log", false, nullptr},
      {"the older log in capitals", "TUSKDEN.LOG.1", true,
       [](const KeptWorld& w) { WriteFile(w.Log() + ".1", kLogLine); }},
      {"the older log before it exists", "tuskden.log.1", true, nullptr},
      {"the older log in capitals before it exists", "bar/TUSKDEN.LOG.1", false, nullptr},
      {"tuskden.cfg", "Tuskden.Cfg", true, nullptr},
      {"the player file", "LORD/PLAYER.DAT", false, nullptr},
      {"the player file's lock", "lord/player.dax", false, nullptr},
      {"a mail file", "lord/MAIL0.DAT", false, nullptr},
      {"a mail file not yet written", "lord/mail2.dat", false, nullptr},
      {"a node information file", "lord/INFO.2", false, nullptr},
      {"a node's control file", "lord/Node1.Dat", false, nullptr},
      {"3RDPARTY.DAT", "lord/3rdparty.dat", false, nullptr},
      {"a symbolic link to tuskden.cfg", "settings.ans", false,
       [](const KeptWorld& w) {
         ASSERT_EQ(symlink("bar/tuskden.cfg", w.root.File("settings.ans").c_str()), 0);
       }},
      {"a symbolic link to the older log not yet made", "older.ans", false,
       [](const KeptWorld& w) {
         ASSERT_EQ(symlink("bar/TUSKDEN.LOG.1", w.root.File("older.ans").c_str()), 0);
       }},
      {"a symbolic link to a symbolic link to the player file", "two.ans", false,
       [](const KeptWorld& w) {
         ASSERT_EQ(symlink("lord/player.dat", w.root.File("one.ans").c_str()), 0);
         ASSERT_EQ(symlink("one.ans", w.root.File("two.ans").c_str()), 0);
       }},
      {"a symbolic link to the LORD directory", "Dir/PLAYER.DAT", false,
       [](const KeptWorld& w) { ASSERT_EQ(symlink("lord", w.root.File("dir").c_str()), 0); }},
      {"a second name of the player file", "players.ans", false,
       [](const KeptWorld& w) {
         ASSERT_EQ(link(w.Lord("player.dat").c_str(), w.root.File("players.ans").c_str()), 0);
       }},
      {"a second name of the log", "same.ans", false,
       [](const KeptWorld& w) {
         ASSERT_EQ(link(w.Log().c_str(), w.root.File("same.ans").c_str()), 0);
       }},
      {"a second name of a mail file", "letters.ans", false,
       [](const KeptWorld& w) {
         ASSERT_EQ(link(w.Lord("mail0.dat").c_str(), w.root.File("letters.ans").c_str()), 0);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    KeptWorld world;
    if (c.arrange) {
      ASSERT_NO_FATAL_FAILURE(c.arrange(world));
    }
    const TreeSnapshot before = SnapshotTree(world.root.path());
    const std::vector<std::string> module_names = Names(world.module);
    const std::string older = ReadFile(world.Log() + ".1");
    const PlainRun run =
        c.in_module
            ? RunPlain(TuskdenProgram(), {"--report", "--bulletin", c.bulletin, "."}, world.module)
            : RunPlain(TuskdenProgram(), {"--report", "--bulletin", c.bulletin, "bar"},
                       world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("could not be read"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "tuskden: the bulletin " + std::string(c.bulletin) + kRefused);
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
    // The logs, which the snapshot leaves to the tests of the log.
    EXPECT_EQ(ReadFile(world.Log()), kLogLine);
    EXPECT_EQ(ReadFile(world.Log() + ".1"), older);
    EXPECT_EQ(Names(world.module), module_names);
  }
}

// Any other file is the sysop's to overwrite, in either directory: a name
// that only looks like a kept one, a link to a file of its own.
TEST(ReportBulletin, AnyOtherFileIsTheSysopsToOverwrite) {
  const char* const kNames[] = {"bar/tuskden.ans", "bar/tuskden.log.2", "lord/info.txt",
                                "lord/mail.dat",   "lord/player.ans",   "BAR/Bulletin.ans"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    KeptWorld world;
    WriteFile(world.root.File("bar/Bulletin.ans"), "yesterday's");
    const PlainRun run =
        RunPlain(TuskdenProgram(), {"--report", "--bulletin", name, "bar"}, world.root.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string written = ReadFile(
        world.root.File(name == std::string("BAR/Bulletin.ans") ? "bar/Bulletin.ans" : name));
    EXPECT_TRUE(written.ends_with("\r\n\x1b[0m")) << written;
    EXPECT_EQ(ReadFile(world.Log()), kLogLine);
  }
}

// Reports started at once, a cron line and the sysop by hand, all to one
// bulletin: every one succeeds, the bulletin is always one run's whole
// bulletin (never half of one, never gone), and no temporary file is left.
TEST(ReportBulletin, ReportsAtOnceToOneBulletinEachWriteItWhole) {
  KeptWorld world;
  std::string log;
  for (int i = 0; i < 400; ++i) {
    log +=
        "2026-12-18 18:37:54 +0000 node 1 \"Player " + std::to_string(i % 40) + "\" visit starts\n";
  }
  WriteFile(world.Log(), log);
  const std::string bulletin = world.root.File("tavern.ans");
  const PlainRun once = RunPlain(TuskdenProgram(), {"--report", "--bulletin", "tavern.ans", "bar"},
                                 world.root.path());
  ASSERT_EQ(once.exit_code, 0) << once.err;
  const std::string whole = ReadFile(bulletin);
  ASSERT_FALSE(whole.empty());

  constexpr int kRuns = 24;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> runs;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char byte;
      while (read(go[0], &byte, 1) < 0) {
      }
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (chdir(world.root.path().c_str()) != 0) _exit(125);
      execl(TuskdenProgram().c_str(), "tuskden", "--report", "--bulletin", "tavern.ans", "bar",
            static_cast<char*>(nullptr));
      _exit(126);
    }
    runs.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // every run starts now
  int seen = 0;
  std::vector<int> codes;
  for (size_t left = runs.size(); left > 0;) {
    const std::string now = ReadFile(bulletin);
    if (now != whole) ADD_FAILURE() << "the bulletin read " << now.size() << " bytes";
    ++seen;
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      --left;
    }
  }
  EXPECT_EQ(codes, std::vector<int>(kRuns, 0));
  EXPECT_GT(seen, 0);
  EXPECT_EQ(ReadFile(bulletin), whole);
  EXPECT_EQ(TemporariesBeside(bulletin), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(world.Log()), log);
}

// A module directory that does not exist holds no log: the report says so
// as it does for a directory without one.
TEST(ReportCommandLine, AMissingDirectoryHasNoLogToReportOn) {
  TempDir root;
  for (const std::string& dir : {root.File("gone"), root.File("gone/deeper")}) {
    const PlainRun run = RunPlain(TuskdenProgram(), {"--report", dir}, root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tuskden: there is no log " + dir + "/tuskden.log to report on.\n");
  }
}

// What the sysop typed comes back on the terminal with no byte a terminal
// could take for a command: a date that does not exist, a second --since.
TEST(ReportCommandLine, ABadArgumentReachesTheTerminalWithItsControlBytesVisible) {
  KeptWorld world;
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case kCases[] = {
      {{"--report", "--since", "2027-02-30"},
       "tuskden: --since needs a date, YYYY-MM-DD, not \"2027-02-30\".\n"},
      {{"--report", "--since", "2027-01-02", "--since", "2027-01-03"},
       "tuskden: --report takes one --since, not \"2027-01-02\" and \"2027-01-03\".\n"},
      {{"--report", "--since",
        "\x1b]0;owned\x07\x9b"
        "2J\xc2\x9b"},
       "tuskden: --since needs a date, YYYY-MM-DD, not \"^[]0;owned^GM-^[2JM-BM-^[\".\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.first_line);
    const PlainRun run = RunPlain(TuskdenProgram(), c.args, world.module);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.first_line)) << run.err;
    for (unsigned char byte : run.err) EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127));
  }
}

}  // namespace
}  // namespace tusk::test_support
