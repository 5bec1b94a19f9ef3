/*
 * Checks the bytes of the telnet offer and how IsTcpConnection classifies descriptors.
 * LoopbackPair makes a real TCP connection inside the test process, and the other descriptors are
 * near misses that share some property with it. Fds owns the descriptors and closes them when the
 * test leaves its scope, including after a failed assertion.
 */
#include "terminal/telnet.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tusk::terminal {
namespace {

TEST(TelnetOffer, IsWillEchoThenWillSuppressGoAhead) {
  const std::string offer(kTelnetOffer);
  EXPECT_EQ(offer, std::string({'\xff', '\xfb', '\x01', '\xff', '\xfb', '\x03'}));
}

// Closes the descriptors it is given when the test ends.
class Fds {
 public:
  // Copying an Fds would close the same descriptors twice, so it is passed by reference.
  ~Fds() {
    for (int fd : fds_) close(fd);
  }
  // A negative result is returned but not stored, so a call that may fail can be wrapped directly
  // and checked afterwards.
  int Keep(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

// A connected pair on the loopback of `family`: the client's end and the
// server's accepted end, as inetd or socat hands it to a program. False
// when the family has no loopback here.
bool LoopbackPair(Fds& fds, int family, int& client, int& served) {
  int listener = fds.Keep(socket(family, SOCK_STREAM, 0));
  if (listener < 0) return false;
  // Large enough for either family. The zeroed port asks the system to pick a free one.
  sockaddr_storage address{};
  socklen_t length;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *in;
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_loopback;
    length = sizeof *in6;
  }
  // getsockname comes last because it writes the chosen port into address, which connect needs
  // below.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  client = fds.Keep(socket(family, SOCK_STREAM, 0));
  // One thread can do both ends: the listener's backlog completes the connection before accept is
  // called.
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return false;
  }
  served = fds.Keep(accept(listener, nullptr, nullptr));
  return served >= 0;
}

TEST(IsTcpConnection, TellsATelnetPortFromWhatABbsHandsOver) {
  Fds fds;
  int client = -1;
  int served = -1;
  ASSERT_TRUE(LoopbackPair(fds, AF_INET, client, served));
  EXPECT_TRUE(IsTcpConnection(served)) << "accepted IPv4 connection";
  EXPECT_TRUE(IsTcpConnection(client)) << "connecting IPv4 end";
  const int duplicate = fds.Keep(dup(served));
  EXPECT_TRUE(IsTcpConnection(duplicate)) << "a duplicate, as standard input and output are";

  // A stream socket of another family: the socket type alone must not decide.
  int unix_pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, unix_pair), 0);
  fds.Keep(unix_pair[0]);
  fds.Keep(unix_pair[1]);
  EXPECT_FALSE(IsTcpConnection(unix_pair[0])) << "Unix stream socket pair";

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  fds.Keep(pipe_ends[0]);
  fds.Keep(pipe_ends[1]);
  EXPECT_FALSE(IsTcpConnection(pipe_ends[0])) << "pipe, read end";
  EXPECT_FALSE(IsTcpConnection(pipe_ends[1])) << "pipe, write end";

  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fds.Keep(master);
  fds.Keep(slave);
  EXPECT_FALSE(IsTcpConnection(slave)) << "pseudo-terminal";

  // The counterpart to the Unix pair: an internet socket that is not a stream, so the family alone
  // must not decide either.
  const int udp = fds.Keep(socket(AF_INET, SOCK_DGRAM, 0));
  ASSERT_GE(udp, 0);
  EXPECT_FALSE(IsTcpConnection(udp)) << "IPv4 datagram socket";

  const int null_device = fds.Keep(open("/dev/null", O_RDWR));
  ASSERT_GE(null_device, 0);
  EXPECT_FALSE(IsTcpConnection(null_device)) << "/dev/null";
  EXPECT_FALSE(IsTcpConnection(-1)) << "no descriptor";
}

TEST(IsTcpConnection, AnIpv6ConnectionIsOneToo) {
  Fds fds;
  int client = -1;
  int served = -1;
  // A machine without IPv6 skips the test and does not fail it.
  if (!LoopbackPair(fds, AF_INET6, client, served)) GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_TRUE(IsTcpConnection(served));
}

}  // namespace
}  // namespace tusk::terminal
