// Telnet option negotiation with a strict client, one that offers what
// C-Kermit offers and waits for an answer to each before it goes on: the
// program straight on a TCP connection (inetd, socat's nofork) and the
// program behind `make serve`'s launcher. Each request gets exactly one
// answer and the client gets its first screen; an option on is not
// negotiated again; a client that answers every answer starts no loop.
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/launcher.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/screens.h"
#include "support/tcp_caller.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr unsigned char kEcho = 1, kSuppressGoAhead = 3;

struct Command {
  unsigned char verb;
  unsigned char option;
  bool operator==(const Command&) const = default;
};

std::string Bytes(const std::vector<Command>& commands) {
  std::string bytes;
  for (const Command& c : commands) {
    bytes += {'\xff', static_cast<char>(c.verb), static_cast<char>(c.option)};
  }
  return bytes;
}

std::string Names(const std::vector<Command>& commands) {
  std::ostringstream out;
  for (const Command& c : commands) {
    static const char* const kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
    out << kVerbs[c.verb - WILL] << ' ' << int(c.option) << ", ";
  }
  return out.str();
}

// The commands among what the server sent, in order, as a client reads
// them: IAC IAC is data, a subnegotiation and a two-byte command are skipped.
std::vector<Command> CommandsIn(std::string_view bytes) {
  std::vector<Command> commands;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) != 255) continue;
    const unsigned char verb = static_cast<unsigned char>(bytes[i + 1]);
    if (verb >= WILL && i + 2 < bytes.size()) {
      commands.push_back({verb, static_cast<unsigned char>(bytes[i + 2])});
      i += 2;
    } else if (verb == 250) {
      while (i + 1 < bytes.size() && !(bytes[i] == '\xff' && bytes[i + 1] == '\xf0')) ++i;
    } else {
      ++i;
    }
  }
  return commands;
}

// The data among what the server sent, the commands taken out, as the
// client's terminal shows it.
std::string ShownData(std::string_view bytes) {
  std::string data;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) != 255 || i + 1 >= bytes.size()) {
      data += bytes[i];
    } else if (bytes[i + 1] == '\xff') {
      data += bytes[++i];
    } else {
      i += static_cast<unsigned char>(bytes[i + 1]) >= WILL ? 2 : 1;
    }
  }
  return StripAnsi(data);
}

// What a client says back to each command if it answers every one, as a
// client that does not keep the option rules does.
std::vector<Command> EchoedBack(const std::vector<Command>& commands) {
  std::vector<Command> back;
  for (const Command& c : commands) {
    // WILL and DO answer each other, WONT and DONT.
    const unsigned char verb = c.verb < DO ? c.verb + 2 : c.verb - 2;
    back.push_back({verb, c.option});
  }
  return back;
}

// What C-Kermit 10 sends a server that offered WILL ECHO and WILL
// SUPPRESS-GO-AHEAD, in its order (ECHO; AUTHENTICATION, NAWS,
// TERMINAL-TYPE, NEW-ENVIRONMENT, COM-PORT-CONTROL; SUPPRESS-GO-AHEAD),
// then what other clients send: its own go-ahead suppressed and its own
// echo, BINARY both ways, STATUS, TIMING-MARK, LINEMODE, an option nobody
// has defined.
const std::vector<Command> kOffers = {{DO, kEcho},
                                      {WILL, 37},
                                      {WILL, 31},
                                      {WILL, 24},
                                      {WILL, 39},
                                      {WILL, 44},
                                      {DO, kSuppressGoAhead},
                                      {WILL, kSuppressGoAhead},
                                      {WILL, kEcho},
                                      {DO, 0},
                                      {WILL, 0},
                                      {DO, 5},
                                      {DO, 6},
                                      {WILL, 34},
                                      {DO, 200}};

// The server's offer, then one answer for each request that did not cross
// it: agreement to SUPPRESS-GO-AHEAD of the client, refusal of the rest.
const std::vector<Command> kAnswers = {{WILL, kEcho}, {WILL, kSuppressGoAhead},
                                       {DONT, 37},    {DONT, 31},
                                       {DONT, 24},    {DONT, 39},
                                       {DONT, 44},    {DO, kSuppressGoAhead},
                                       {DONT, kEcho}, {WONT, 0},
                                       {DONT, 0},     {WONT, 5},
                                       {WONT, 6},     {DONT, 34},
                                       {WONT, 200}};

// Where the client talks: the program on its own socket, or the launcher.
struct Line {
  std::function<void(std::string_view)> send;
  // Reads for up to `wait`; true once what came holds `text`.
  std::function<bool(std::string_view text, milliseconds wait)> wait_for;
  std::function<const std::string&()> got;
};

// Reads until at least `count` commands have come, or 20 s pass.
std::vector<Command> WaitForCommands(Line& line, size_t count) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (CommandsIn(line.got()).size() < count && Clock::now() < deadline) {
    line.wait_for("\x01 never sent", milliseconds(100));
  }
  return CommandsIn(line.got());
}

void NegotiateLikeAStrictClient(Line& line) {
  line.send(Bytes(kOffers));
  ASSERT_TRUE(line.wait_for(kMorePrompt, milliseconds(20000))) << Printable(line.got());
  EXPECT_NE(StripAnsi(line.got()).find("You stumble down the path to Tuskgrave's bar."),
            std::string::npos)
      << Printable(line.got());
  const std::vector<Command> heard = WaitForCommands(line, kAnswers.size());
  EXPECT_EQ(Names(heard), Names(kAnswers)) << Printable(line.got());

  // Every answer answered, and the options on asked for again: nothing is
  // said back, and the keys after them in the same packet go on with the
  // visit.
  line.send(Bytes(EchoedBack(heard)) +
            Bytes({{DO, kEcho}, {DO, kSuppressGoAhead}, {WILL, kSuppressGoAhead}}) + "\r");
  ASSERT_TRUE(line.wait_for(kCoinsPrompt, milliseconds(20000))) << Printable(line.got());
  EXPECT_EQ(Names(CommandsIn(line.got())), Names(heard)) << Printable(line.got());

  // The client turns SUPPRESS-GO-AHEAD off on the server's side: one
  // confirmation, and the client's answer to it starts nothing; the
  // server's echo of a number still shows once.
  line.send(Bytes({{DONT, kSuppressGoAhead}}));
  std::vector<Command> expected = heard;
  expected.push_back({WONT, kSuppressGoAhead});
  EXPECT_EQ(Names(WaitForCommands(line, expected.size())), Names(expected));
  line.send(Bytes({{DONT, kSuppressGoAhead}}) + "3\r");
  ASSERT_TRUE(line.wait_for("You're down to 125 gold.", milliseconds(20000)))
      << Printable(line.got());
  EXPECT_EQ(Names(CommandsIn(line.got())), Names(expected));
  EXPECT_NE(ShownData(line.got()).find("pal? 3\r\n"), std::string::npos) << Printable(line.got());
}

TEST(TelnetOptionsTest, StraightOnATcpConnection) {
  PlainWorld world;
  world.WriteFiles();
  TcpCaller caller(TuskdenProgram(), {world.module, "/n1", "1"}, world.lord, false);
  ASSERT_TRUE(caller.started());
  Line line{
      [&](std::string_view bytes) { caller.Send(bytes); },
      [&](std::string_view text, milliseconds wait) { return caller.WaitForPlain(text, wait); },
      [&]() -> const std::string& { return caller.got(); }};
  NegotiateLikeAStrictClient(line);
  caller.ReadToEnd(milliseconds(100));  // then hangs up
  EXPECT_EQ(caller.WaitExit(), 0) << caller.Stderr();
}

TEST(TelnetOptionsTest, ThroughTheLauncher) {
  PlainWorld world;
  world.players = {PlainCaller()};  // node 1 plays the first
  world.WriteFiles();
  Launcher launcher(TUSK_SERVE_BINARY, world);
  ASSERT_GT(launcher.port(), 0) << launcher.Log();
  TcpClient caller(launcher.port());
  ASSERT_TRUE(caller.connected());
  Line line{
      [&](std::string_view bytes) { caller.Send(bytes); },
      [&](std::string_view text, milliseconds wait) { return caller.WaitForPlain(text, wait); },
      [&]() -> const std::string& { return caller.got(); }};
  NegotiateLikeAStrictClient(line);
  EXPECT_EQ(caller.HangUp(), "end of file");
  EXPECT_TRUE(launcher.WaitForLog("node 1: ended, exit code 0")) << launcher.Log();
}

}  // namespace
}  // namespace tusk::test_support
