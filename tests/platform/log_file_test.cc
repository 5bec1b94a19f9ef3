/*
 * Exercises AppendLogLine on real files in a temporary directory, checking the returned text, the
 * contents and the names left on disk. An empty return means the line was written; otherwise the
 * text names the failed step and the system's reason. The early tests append from one process and
 * cover the size limit, links and paths that cannot be opened. The last two fork, so that appends
 * meet a lock held elsewhere or each other, and the children report only through their exit
 * status.
 */
#include "platform/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_lines.h"
#include "support/lord_fixture.h"

namespace tusk::platform {
namespace {

namespace ts = tusk::test_support;

// Splits at each newline and drops it. A tail without a newline is kept but marked, so "a\nb"
// gives "a" and "unended: b"; an empty file gives no lines.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = ts::ReadFile(path);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) lines.push_back("unended: " + text.substr(start));
  return lines;
}

// Uses lstat, which looks at the link itself; stat would follow it and report the target. A
// missing path gives false.
bool IsSymlink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(LogFile, LinesAreAppendedToAFileMadeWhenMissing) {
  ts::TempDir dir;
  const std::string log = dir.File("tuskden.log");
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "one\n"), "");
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "two\n"), "");
  EXPECT_EQ(ts::ReadFile(log), "one\ntwo\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tuskden.log"});
}

TEST(LogFile, AtOneMebibyteTheLogBecomesTheOldGenerationAndTheLineStartsANewOne) {
  ts::TempDir dir;
  const std::string log = dir.File("tuskden.log");
  ts::WriteFile(log + ".1", "the generation before\n");
  // With the newline the file is kLogSizeLimit - 5 bytes long, so the five bytes of "last\n" bring
  // it exactly to the limit.
  const std::string almost(kLogSizeLimit - 6, 'x');
  ts::WriteFile(log, almost + "\n");  // one byte short of the limit
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "last\n"), "");
  EXPECT_EQ(ts::ReadFile(log).size(), static_cast<size_t>(kLogSizeLimit)) << "still below";
  EXPECT_EQ(ts::ReadFile(log + ".1"), "the generation before\n");

  // The size is judged before the write: the log now stands at the limit, so it replaces the old
  // ".1" and this line opens a new file.
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "first\n"), "");
  EXPECT_EQ(ts::ReadFile(log), "first\n");
  EXPECT_EQ(ts::ReadFile(log + ".1"), almost + "\nlast\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"tuskden.log", "tuskden.log.1"}));
}

TEST(LogFile, ALinkToDevNullIsNeverRenamed) {
  ts::TempDir dir;
  const std::string log = dir.File("tuskden.log");
  ASSERT_EQ(symlink("/dev/null", log.c_str()), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "gone\n", 1), "");
  EXPECT_TRUE(IsSymlink(log));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tuskden.log"});
}

TEST(LogFile, ALinkToAFullFileIsWrittenThroughAndNotRenamed) {
  ts::TempDir dir;
  const std::string target = dir.File("kept.log");
  ts::WriteFile(target, "0123456789\n");
  const std::string log = dir.File("tuskden.log");
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  // The target already holds 11 bytes against a limit of 4, so a regular file in its place would
  // be due for renaming.
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "more\n", 4), "");
  EXPECT_TRUE(IsSymlink(log));
  EXPECT_EQ(ts::ReadFile(target), "0123456789\nmore\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"kept.log", "tuskden.log"}));
}

TEST(LogFile, ALogThatCannotBeWrittenSaysWhatFailed) {
  ts::TempDir dir;
  const std::string log = dir.MakeSubdir("tuskden.log");
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), log, "x\n"), "open: Is a directory");
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), dir.File("missing/tuskden.log"), "x\n"),
            "open: No such file or directory");
  // A pipe without a reader fails at once instead of holding the visit.
  const std::string fifo = dir.File("fifo.log");
  // A blocking open for writing would wait here until a reader came, and the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(AppendLogLine(::tusk::platform::PosixFiles(), fifo, "x\n"),
            "open: No such device or address");
}

// A node stopped (SIGSTOP) while it renames the full log holds its flock:
// another node's line neither waits for it nor is lost; it goes into the
// full file, which the stopped node renames when it goes on.
TEST(LogFile, ANodeStoppedInTheRenameHoldsNoOtherNodeBack) {
  ts::TempDir dir;
  const std::string log = dir.File("tuskden.log");
  const std::string full(kLogSizeLimit, 'x');
  ts::WriteFile(log, full);
  const int holder = open(log.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // An flock belongs to the open file description, so it conflicts with one taken through a
  // separate open of the log, even in the child that inherits this descriptor.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0)
    _exit(AppendLogLine(::tusk::platform::PosixFiles(), log, "not held back\n").empty() ? 0 : 1);
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // Polls instead of blocking, so an append stuck on the lock fails the test after three seconds
  // rather than hanging it.
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child is killed and reaped, but `ended` stays 0, which makes the assertion below fail.
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(holder);
  ASSERT_EQ(ended, pid) << "the line waited for the other node's lock";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ts::ReadFile(log), full + "not held back\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"tuskden.log"});
}

// Real processes, each a node, append at once: every line arrives whole,
// none is lost, and with a limit that the burst crosses once, exactly one
// rename happens (a second one would drop the full generation).
TEST(LogFile, NodesAppendingAtOnceNeitherMixLinesNorRenameTwice) {
  constexpr int kNodes = 8;
  constexpr int kLinesEach = 1500;
  ts::TempDir dir;
  const std::string log = dir.File("tuskden.log");
  // 98 bytes with its newline. The loop below therefore stops between 1001 and 1098 bytes short of
  // the limit, a gap the children's first few dozen lines fill.
  const std::string filler = "filler " + std::string(90, 'f') + "\n";
  std::string start;
  while (start.size() + filler.size() < static_cast<size_t>(kLogSizeLimit) - 1000) start += filler;
  ts::WriteFile(log, start);

  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kLinesEach; ++i) {
        const std::string line = "node " + std::to_string(node) + " line " + std::to_string(i) +
                                 " " + std::string(static_cast<size_t>(20 + i % 60), 'a' + node) +
                                 "\n";
        if (!AppendLogLine(::tusk::platform::PosixFiles(), log, line).empty()) ++failures;
      }
      // Reduced to 0 or 1 because an exit status keeps only eight bits: 256 failures would read as
      // success.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // The files are read only after every child has ended, so no append is still under way.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // One digit for the node is enough for eight; raising kNodes above 9 needs a wider pattern. A
  // line marked as unended does not match either.
  const std::regex kLine(R"(node (\d) line (\d+) ([a-z]+))");
  std::map<int, std::set<int>> seen;
  int fillers = 0;
  for (const std::string& path : {log + ".1", log}) {
    for (const std::string& line : Lines(path)) {
      if (line == filler.substr(0, filler.size() - 1)) {
        ++fillers;
        continue;
      }
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, kLine)) << "a mixed line: " << line.substr(0, 200);
      const int node = std::stoi(m.str(1));
      const int i = std::stoi(m.str(2));
      EXPECT_EQ(m.str(3), std::string(static_cast<size_t>(20 + i % 60), 'a' + node)) << line;
      EXPECT_TRUE(seen[node].insert(i).second) << "twice: " << line;
    }
  }
  // The fillers were all in the first generation, so their full count shows that it survived as
  // ".1".
  EXPECT_EQ(fillers * filler.size(), start.size()) << "the full generation was renamed over";
  for (int node = 1; node <= kNodes; ++node) {
    // The sets hold distinct numbers, so a full count means that no line was lost.
    EXPECT_EQ(seen[node].size(), static_cast<size_t>(kLinesEach)) << "node " << node;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"tuskden.log", "tuskden.log.1"}));
}

}  // namespace
}  // namespace tusk::platform
