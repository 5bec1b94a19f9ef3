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
  TelnetReader reader;
  reader.Answer();
  EXPECT_EQ(reader.Offer(), offer);
  EXPECT_EQ(reader.Offer(), "") << "asked once";
}

// A command as the tests write it: "WILL 24".
struct Command {
  unsigned char verb;
  unsigned char option;
};
constexpr unsigned char WILL = kTelnetWill, WONT = kTelnetWont, DO = kTelnetDo, DONT = kTelnetDont;

std::string Bytes(const std::vector<Command>& commands) {
  std::string bytes;
  for (const Command& c : commands) bytes += {'\xff', char(c.verb), char(c.option)};
  return bytes;
}

// Feeds `bytes` a byte at a time; returns the data read out.
std::string Feed(TelnetReader& reader, std::string_view bytes) {
  std::string data;
  for (char c : bytes) {
    unsigned char datum = 0;
    if (reader.Read(static_cast<unsigned char>(c), datum)) data += static_cast<char>(datum);
  }
  return data;
}

// Every request gets one answer: agreement to this side's ECHO and to
// SUPPRESS-GO-AHEAD either way, refusal of the rest; a refusal or a
// confirmation gets none; an option once on is not asked about again.
TEST(TelnetReader, AnswersEachRequestOnce) {
  struct Case {
    const char* name;
    bool offered;  // the reader has sent kTelnetOffer first
    std::vector<Command> sent;
    std::vector<Command> answers;
  };
  const Case cases[] = {
      {"what C-Kermit offers a server that offered",
       true,
       {{DO, 1}, {WILL, 37}, {WILL, 31}, {WILL, 24}, {WILL, 39}, {WILL, 44}, {DO, 3}},
       {{DONT, 37}, {DONT, 31}, {DONT, 24}, {DONT, 39}, {DONT, 44}}},
      {"the same where nothing was offered (a BBS's socket pair)",
       false,
       {{DO, 1}, {WILL, 37}, {WILL, 31}, {WILL, 24}, {WILL, 39}, {WILL, 44}, {DO, 3}},
       {{WILL, 1}, {DONT, 37}, {DONT, 31}, {DONT, 24}, {DONT, 39}, {DONT, 44}, {WILL, 3}}},
      {"the client's own echo and go-ahead, binary, status, timing mark, an unknown option",
       true,
       {{WILL, 1}, {WILL, 3}, {DO, 0}, {WILL, 0}, {DO, 5}, {DO, 6}, {DO, 200}, {WILL, 255}},
       {{DONT, 1}, {DO, 3}, {WONT, 0}, {DONT, 0}, {WONT, 5}, {WONT, 6}, {WONT, 200}, {DONT, 255}}},
      {"an option on is not renegotiated",
       true,
       {{DO, 1}, {DO, 1}, {WILL, 3}, {WILL, 3}, {DO, 3}, {DO, 3}},
       {{DO, 3}}},
      {"a client answering every answer: WONT for DONT, WILL for DO",
       false,
       {{WILL, 24}, {WONT, 24}, {WILL, 3}, {WILL, 3}, {DO, 5}, {DONT, 5}, {DO, 1}, {DO, 1}},
       {{DONT, 24}, {DO, 3}, {WONT, 5}, {WILL, 1}}},
      {"a refusal of the offer needs no answer, and a request after it is a new one",
       true,
       {{DONT, 1}, {DONT, 3}, {DONT, 1}, {DO, 1}},
       {{WILL, 1}}},
      {"turning an option off is confirmed once",
       true,
       {{DO, 1}, {DONT, 1}, {DONT, 1}, {WONT, 1}, {WILL, 3}, {WONT, 3}, {WONT, 3}},
       {{WONT, 1}, {DO, 3}, {DONT, 3}}},
      {"a WONT or DONT of an option never on: nothing",
       false,
       {{WONT, 24}, {DONT, 24}, {DONT, 1}, {WONT, 3}},
       {}},
  };
  for (const Case& c : cases) {
    TelnetReader reader;
    reader.Answer();
    if (c.offered) reader.Offer();
    EXPECT_EQ(Feed(reader, Bytes(c.sent)), "") << c.name;
    EXPECT_EQ(reader.TakeAnswers(), Bytes(c.answers)) << c.name;
    EXPECT_FALSE(reader.HasAnswers()) << c.name << ": taken";
  }
}

// Two readers that answer, face to face, each sending what the other
// answers: whatever one side starts with, the talk ends within a few
// rounds.
TEST(TelnetReader, TwoAnsweringSidesNeverLoop) {
  TelnetReader server;
  TelnetReader client;
  server.Answer();
  client.Answer();
  std::string to_client = server.Offer();
  std::string to_server = client.Offer() + Bytes({{WILL, 24}, {DO, 5}, {WILL, 3}, {DONT, 1}});
  int rounds = 0;
  while ((!to_client.empty() || !to_server.empty()) && rounds < 10) {
    Feed(client, to_client);
    Feed(server, to_server);
    to_client = server.TakeAnswers();
    to_server = client.TakeAnswers();
    ++rounds;
  }
  EXPECT_LT(rounds, 4);
}

// A client that asks and takes back at once, then echoes every command it
// gets as if agreeing to a request: each answer is a new request to the
// Q method, so only the bound on answers per option ends the talk.
TEST(TelnetReader, AClientThatTakesEveryAnswerForARequestIsAnsweredBoundedly) {
  TelnetReader reader;
  reader.Answer();
  std::string to_reader = Bytes({{DO, 3}, {DONT, 3}, {WILL, 24}});
  size_t answered = 0;
  int rounds = 0;
  for (; !to_reader.empty() && rounds < 100; ++rounds) {
    Feed(reader, to_reader);
    to_reader = reader.TakeAnswers();
    answered += to_reader.size() / 3;
    for (size_t i = 1; i < to_reader.size(); i += 3) {
      const unsigned char verb = static_cast<unsigned char>(to_reader[i]);
      to_reader[i] = static_cast<char>(verb < DO ? verb + 2 : verb - 2);  // WILL-DO, WONT-DONT
    }
  }
  EXPECT_LT(rounds, 100) << "still talking";
  EXPECT_EQ(answered, size_t{TelnetReader::kMostAnswersPerOption + 1})
      << "SUPPRESS-GO-AHEAD to the bound, TERMINAL-TYPE refused once";
}

// The commands come out of the data wherever the reads cut them; IAC IAC
// is the byte 255; a subnegotiation goes whole, or ends after its bound.
TEST(TelnetReader, ReadsCommandsOutOfTheData) {
  using S = std::string;
  const std::string typed =
      "a\xff\xfd\x18"
      "b\xff\xff"
      "c" +
      S("\xff\xfa\x18\x00xterm\xff\xf0", 11) +
      "d\xff\xf1"
      "e";
  for (size_t cut = 0; cut <= typed.size(); ++cut) {
    TelnetReader reader;
    reader.Answer();
    std::string data = Feed(reader, typed.substr(0, cut));
    data += Feed(reader, typed.substr(cut));
    EXPECT_EQ(data,
              "ab\xff"
              "cde")
        << "cut after byte " << cut;
    EXPECT_EQ(reader.TakeAnswers(), Bytes({{WONT, 24}})) << "cut after byte " << cut;
  }
  TelnetReader reader;
  EXPECT_EQ(Feed(reader, "\xff\xfa" + S(TelnetReader::kMaxSubnegotiation, 'x') + "ok"), "ok");
  EXPECT_FALSE(reader.InCommand());
  EXPECT_EQ(Feed(reader, "\xff"), "");
  EXPECT_TRUE(reader.InCommand());
}

// A reader that does not answer (the console, a pseudo-terminal) drops
// the commands and says nothing.
TEST(TelnetReader, OneThatDoesNotAnswerOnlyDropsTheCommands) {
  TelnetReader reader;
  EXPECT_EQ(Feed(reader, "x" + Bytes({{WILL, 24}, {DO, 1}, {DO, 3}, {WILL, 3}}) + "y"), "xy");
  EXPECT_FALSE(reader.HasAnswers());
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
