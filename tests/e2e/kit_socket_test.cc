// The door kit on a socket. The byte 255 is telnet's IAC on any socket, so
// it is doubled on the way out and IAC IAC comes in as one key 255. On a
// TCP connection, where no BBS stands in front, the kit also asks the
// client for character mode before anything else; what the client answers
// is never a key.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "terminal/telnet.h"

namespace tusk::test_support {
namespace {

using tusk::terminal::kTelnetOffer;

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

// A connected loopback TCP pair: `client` as a telnet client holds it,
// `served` as inetd or socat hands it to the program.
void TcpPair(int& client, int& served) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
  served = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(served, 0);
}

// The kit driver with `served` as its standard input and output, in a LORD
// directory for node 1; the test talks to it through `ours`.
class SocketRun {
 public:
  SocketRun(int ours, int served, bool local) : fd_(ours) {
    WriteNodeInfo(dir_.path(), "1", NodeInfoLines(kWorldCaller, 60, local));
    WriteControlFile(dir_.path(), "1");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(served, 0);
      dup2(served, 1);
      // A remote run's local screen is standard error; keep it off the test's.
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      close(ours);
      close(served);
      execl(KIT_DRIVER_BINARY, "kit-driver", dir_.path().c_str(), "/n1", "1", nullptr);
      _exit(127);
    }
    close(served);
  }
  ~SocketRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fd_);
  }

  bool started() const { return pid_ > 0; }
  int fd() const { return fd_; }
  std::string& got() { return got_; }
  bool ReadUntil(std::string_view text) { return test_support::ReadUntil(fd_, got_, text); }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Quits the driver and returns its exit code.
  int Quit() {
    Send("q");
    EXPECT_TRUE(ReadUntil("bye\r\n")) << Printable(got_);
    // The kit closes its side and waits for ours, as a telnet client
    // closes once the program has.
    shutdown(fd_, SHUT_WR);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  TempDir dir_;
  int fd_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string got_;
};

TEST(KitSocketTest, TelnetIacIsDoubledOutAndUndoubledIn) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  SocketRun run(sockets[0], sockets[1], false);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil("Command? ")) << Printable(run.got());
  run.Send("f");
  ASSERT_TRUE(run.ReadUntil("Command? \xff\xff\r\n")) << Printable(run.got());
  run.Send("k\xff\xff");
  EXPECT_TRUE(run.ReadUntil("key=255\r\n")) << Printable(run.got());
  EXPECT_EQ(run.Quit(), 0);
}

TEST(KitSocketTest, OnATcpConnectionTheKitAsksForCharacterModeFirst) {
  int client = -1;
  int served = -1;
  ASSERT_NO_FATAL_FAILURE(TcpPair(client, served));
  SocketRun run(client, served, false);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil("Command? ")) << Printable(run.got());
  EXPECT_EQ(run.got().substr(0, kTelnetOffer.size()), kTelnetOffer) << Printable(run.got());
  EXPECT_EQ(run.got().find(kTelnetOffer, 1), std::string::npos) << "offered once";

  // The client's answers, split from the key that follows, and a key that
  // follows them in the same packet.
  run.Send("k\xff\xfd\x01\xff");
  run.Send("\xfd\x03x");
  ASSERT_TRUE(run.ReadUntil("key=120\r\n")) << Printable(run.got());
  run.Send("k\xff\xfe\x01\xff\xfb\x1fy");
  ASSERT_TRUE(run.ReadUntil("key=121\r\n")) << Printable(run.got());
  // A telnet client's Enter, CR NUL, ends a line once.
  run.Send(std::string("lab\r\0", 5));
  ASSERT_TRUE(run.ReadUntil("line=[ab]\r\n")) << Printable(run.got());
  run.Send("k7");
  ASSERT_TRUE(run.ReadUntil("key=55\r\n")) << Printable(run.got());
  run.Send("f");
  EXPECT_TRUE(run.ReadUntil("Command? \xff\xff\r\n")) << Printable(run.got());
  EXPECT_EQ(run.Quit(), 0);
}

// What the kit asks of the client depends on the connection: a BBS that
// hands over a pseudo-terminal or a Unix socket pair has negotiated with
// the caller itself, and a local run has no telnet client at all.
TEST(KitSocketTest, NoOfferWhereNoTelnetClientWaitsForIt) {
  struct Case {
    const char* name;
    bool tcp;
    bool local;
  };
  const Case cases[] = {
      {"Unix socket pair, remote", false, false},
      {"TCP connection, local run", true, true},
  };
  for (const Case& c : cases) {
    int ours = -1;
    int served = -1;
    if (c.tcp) {
      ASSERT_NO_FATAL_FAILURE(TcpPair(ours, served));
    } else {
      int sockets[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
      ours = sockets[0];
      served = sockets[1];
    }
    SocketRun run(ours, served, c.local);
    ASSERT_TRUE(run.started()) << c.name;
    ASSERT_TRUE(run.ReadUntil("Command? ")) << c.name << ": " << Printable(run.got());
    EXPECT_EQ(run.got().find('\xff'), std::string::npos) << c.name << ": " << Printable(run.got());
    EXPECT_EQ(run.Quit(), 0) << c.name;
  }
}

TEST(KitSocketTest, APseudoTerminalGetsNoOffer) {
  TempDir dir;
  WriteNodeInfo(dir.path(), "1", NodeInfoLines(kWorldCaller, 60, false));
  WriteControlFile(dir.path(), "1");
  PtySession session({.program = KIT_DRIVER_BINARY,
                      .args = {dir.path(), "/n1", "1"},
                      .working_dir = dir.path(),
                      .stderr_to_pipe = true});
  ASSERT_TRUE(session.WaitFor("Command? ")) << Printable(session.Output());
  EXPECT_EQ(session.Output().find('\xff'), std::string::npos) << Printable(session.Output());
  session.Send("q");
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
}  // namespace tusk::test_support
