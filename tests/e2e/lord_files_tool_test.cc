// tusk-lord-files, the benchmarks' tool for LORD's files: the verbs that
// write say so, and refuse a terminal or an empty standard input before
// anything is written; the verbs that read never write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/lord_fixture.h"

namespace tusk::test_support {
namespace {

// Each test runs the tool as a child process with a chosen descriptor as standard input, then
// compares the exit code and the exact error text, and looks at the files on disk for changes.
// RunToolOn puts a text into a file and hands it to RunTool, which does the fork and exec. The
// error text passes through one file in /tmp named by the test's process id, so runs within one
// process must follow one another.
struct ToolRun {
  int exit_code = -1;
  std::string err;
};

// The tool with `args` and standard input from `input_fd`; standard output
// to /dev/null, standard error kept.
ToolRun RunTool(const std::vector<std::string>& args, int input_fd) {
  // Built before the fork, so that parent and child share one path: getpid() in the child would
  // give another number.
  const std::string err_file = "/tmp/tusk-lord-files-err." + std::to_string(getpid());
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Leaves by _exit so that the child does not run the test program's exit handlers or flush its
    // copied buffers. 125 here and 126 after a failed execv stay apart from the 2 that the tests
    // expect.
    if (null < 0 || err < 0) _exit(125);
    dup2(input_fd, 0);
    dup2(null, 1);
    dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(LORD_FILES_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The child has ended by now, so its error text is complete. A tool killed by a signal gives -1.
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err_file)};
  unlink(err_file.c_str());
  return run;
}

// Standard input from a file holding `text`.
ToolRun RunToolOn(const std::vector<std::string>& args, const std::string& text,
                  const TempDir& dir) {
  // This file stays in `dir`, so a listing of the directory includes it.
  const std::string input = dir.File("input.txt");
  WriteFile(input, text);
  const int fd = open(input.c_str(), O_RDONLY);
  const ToolRun run = RunTool(args, fd);
  close(fd);
  return run;
}

TEST(LordFilesTool, AWritingVerbRefusesATerminalOrAnEmptyInput) {
  TempDir dir;
  const std::string players = dir.File("player.dat");
  // A good write first gives the refusals below a filled file to leave untouched.
  ASSERT_EQ(
      RunToolOn({"write-players", players}, "Name=Grizelda\tGold=7\nName=Barak\n", dir).exit_code,
      0);
  const std::string written = ReadFile(players);
  ASSERT_FALSE(written.empty());

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"write-players", players},
        std::vector<std::string>{"write-nodes", dir.path()}}) {
    SCOPED_TRACE(args[0]);
    {
      SCOPED_TRACE("standard input empty, as </dev/null");
      const int null = open("/dev/null", O_RDONLY);
      const ToolRun run = RunTool(args, null);
      close(null);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.err, "tusk-lord-files: " + args[0] +
                             " has no lines on standard input: nothing written\n");
    }
    {
      SCOPED_TRACE("standard input a terminal");
      // The master stays open until the tool has ended, since closing it would hang up the
      // terminal on the slave side.
      int master = -1, slave = -1;
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      const ToolRun run = RunTool(args, slave);
      close(slave);
      close(master);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.err, "tusk-lord-files: " + args[0] +
                             " reads its lines from standard input, which is a terminal: "
                             "nothing written\n");
    }
    EXPECT_EQ(ReadFile(players), written);
    // write-nodes is pointed at this directory, so any file it made here would show as an extra
    // name.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"input.txt", "player.dat"}));
  }
}

// The old verb names are gone, and the usage says which verbs write.
TEST(LordFilesTool, TheUsageSaysWhichVerbsWrite) {
  TempDir dir;
  const std::string players = dir.File("player.dat");
  WriteFile(players, "");
  for (const char* verb : {"players", "nodes"}) {
    // The input holds a proper line, so the exit code 2 cannot come from the refusal of empty
    // input.
    const ToolRun run = RunToolOn({verb, players}, "Name=Grizelda\n", dir);
    EXPECT_EQ(run.exit_code, 2) << verb;
    EXPECT_EQ(run.err,
              "usage (the write- verbs write, from standard input; the others only read):\n"
              "  tusk-lord-files write-players <player file>\n"
              "  tusk-lord-files write-nodes [--remote] <LORD directory>\n"
              "  tusk-lord-files fields <player file> <Field>...\n"
              "  tusk-lord-files records <player file>\n");
    EXPECT_EQ(ReadFile(players), "");
  }
}

}  // namespace
}  // namespace tusk::test_support
