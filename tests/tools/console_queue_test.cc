// The launcher's console on a real pipe that nobody reads for a while.
#include "tools/console_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tusk::tools {
namespace {

class ConsolePipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    // One page: a few lines fill it.
    fcntl(fds_[1], F_SETPIPE_SZ, 4096);
    capacity_ = static_cast<size_t>(fcntl(fds_[1], F_GETPIPE_SZ));
  }
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  // Everything the pipe holds now.
  std::string Drain() {
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    return got;
  }

  int fds_[2] = {-1, -1};
  size_t capacity_ = 0;
};

// 100 bytes with its line end.
std::string Numbered(int n) {
  std::string line = "line " + std::to_string(n) + " ";
  line.resize(99, '.');
  return line;
}

TEST_F(ConsolePipe, LinesWaitWhileThePipeIsFullAndComeOutInOrderOnceItIsRead) {
  ConsoleQueue console(fds_[1], 50);
  // More than the pipe takes, fewer than the queue holds: nothing is lost.
  const int lines = static_cast<int>(capacity_ / 100) + 30;
  for (int i = 0; i < lines; ++i) console.Line(Numbered(i));  // never waits
  EXPECT_TRUE(console.Pending());
  EXPECT_EQ(fcntl(fds_[1], F_GETFL) & O_NONBLOCK, 0) << "the shared description is left as it was";

  std::string got;
  while (console.Pending()) {
    got += Drain();
    console.Write();
  }
  got += Drain();
  std::string expected;
  for (int i = 0; i < lines; ++i) expected += Numbered(i) + "\n";
  EXPECT_EQ(got, expected);
}

TEST_F(ConsolePipe, LinesBeyondTheQueueAreDroppedAndCounted) {
  ConsoleQueue console(fds_[1], 10);
  const int in_pipe = static_cast<int>(capacity_ / 100);
  int n = 0;
  for (; n < in_pipe; ++n) console.Line(Numbered(n));
  ASSERT_FALSE(console.Pending()) << "the first lines went straight into the pipe";
  for (int i = 0; i < 25; ++i, ++n) console.Line(Numbered(n));  // 10 wait, 15 are dropped
  EXPECT_EQ(console.dropped(), 15u);

  std::string got = Drain();
  console.Write();
  got += Drain();
  console.Line("after the reader came back");
  got += Drain();
  std::string expected;
  for (int i = 0; i < in_pipe + 10; ++i) expected += Numbered(i) + "\n";
  expected += "tusk-serve: 15 console lines dropped: the console took no output\n";
  expected += "after the reader came back\n";
  EXPECT_EQ(got, expected);
  EXPECT_EQ(console.dropped(), 0u);
}

TEST_F(ConsolePipe, AConsoleWithNoReaderLeftTakesNothingMore) {
  // As in the launcher, a write to a pipe without a reader fails instead of
  // killing the process.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  close(fds_[0]);
  fds_[0] = -1;
  ConsoleQueue console(fds_[1], 10);
  for (int i = 0; i < 30; ++i) console.Line(Numbered(i));
  EXPECT_FALSE(console.Pending());
  EXPECT_EQ(console.dropped(), 0u) << "a console that is gone counts nothing";
  sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
}  // namespace tusk::tools
