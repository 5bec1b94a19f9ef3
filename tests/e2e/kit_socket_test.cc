// The door kit on a socket, as a telnet server hands the connection over:
// the byte 255 is telnet's IAC, so it is doubled on the way out and IAC IAC
// comes in as one key 255.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"

namespace tusk::test_support {
namespace {

// Reads from the socket until `text` has arrived or 10 s have passed.
bool ReadUntil(int fd, std::string& got, std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

TEST(KitSocketTest, TelnetIacIsDoubledOutAndUndoubledIn) {
  TempDir dir;
  WriteNodeInfo(dir.path(), "1", NodeInfoLines("Sir Testalot", 60, false));
  WriteControlFile(dir.path(), "1");
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(sockets[1], 0);
    dup2(sockets[1], 1);
    close(sockets[0]);
    close(sockets[1]);
    execl(KIT_DRIVER_BINARY, "kit-driver", dir.path().c_str(), "/n1", "1", nullptr);
    _exit(127);
  }
  close(sockets[1]);
  int fd = sockets[0];
  std::string got;
  ASSERT_TRUE(ReadUntil(fd, got, "Command? ")) << got;
  ASSERT_EQ(write(fd, "f", 1), 1);
  ASSERT_TRUE(ReadUntil(fd, got, "Command? \xff\xff\r\n")) << got;
  ASSERT_EQ(write(fd, "k\xff\xff", 3), 3);
  EXPECT_TRUE(ReadUntil(fd, got, "key=255\r\n")) << got;
  ASSERT_EQ(write(fd, "q", 1), 1);
  EXPECT_TRUE(ReadUntil(fd, got, "bye\r\n")) << got;
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(fd);
}

}  // namespace
}  // namespace tusk::test_support
