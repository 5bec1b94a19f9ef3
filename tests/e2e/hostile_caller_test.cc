// A hostile caller on the real program: random bytes, escape sequences,
// telnet commands, huge lines and control characters typed at every kind
// of prompt. The program neither crashes nor hangs, and no control byte of
// what was typed reaches a name in the player file or a line of a mail file.
// The input comes from fixed seeds, so a failure repeats.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;  // the typing holds NUL bytes

// Typing of one kind, in the pieces it is sent in (a telnet command split
// across two reads is one of the things a decoder gets wrong).
using Typing = std::vector<std::string>;

class HostileCaller {
 public:
  explicit HostileCaller(uint32_t seed) : random_(seed) {}

  Typing RandomBytes(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(random_() % 256);
    return {bytes};
  }

  // Cursor keys in both forms, function keys with and without modifiers
  // (SS3, CSI with parameters, the Linux console's, rxvt's), a paste's
  // brackets, screen and colour commands, a terminal's answers, an
  // overlong sequence, a sequence broken off and lone escapes.
  Typing EscapeSequences() {
    return {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD\x1b[1~\x1b[24~",
            "\x1bOP\x1bO2Q\x1bO5S\x1b[1;5A\x1b[1;2P\x1b[15;6~\x1b[11~\x1b[[A\x1b[[E",
            "\x1b[23$\x1b[7^\x1b[8@\x1bOa\x1b[b\x1b\x1bOP\x1b\x1b[A\x1bO[\x1b[M",
            "\x1b[200~pasted \x01 text\x1b[201~\x1b[I\x1b[O\x1b[12\r",
            "\x1b[2J\x1b[H\x1b[1;31;5m\x1b[0m\x1b[6n\x1b[?25l\x1b[12;40r",
            "\x1b]0;evil title\x07\x1bP1;2|secret\x1b\\\x1b[" + std::string(200, '9') + "m",
            "\x1b\x1b\x1b[",
            "\x1b"};
  }

  // Negotiations, a subnegotiation, the doubled 255, the two-byte
  // commands, and a command cut between two reads.
  Typing TelnetCommands() {
    return {"\xff\xfb\x01\xff\xfd\x03\xff\xfe\x22\xff\xfc\x18",
            "\xff\xfa\x18\x00xterm-256color\xff\xf0\xff\xff"s,
            "\xff\xf1\xff\xf3\xff\xf4\xff\xf5\xff\xf6\xff\xf8\xff\xf9",
            "\xff",
            "\xfb",
            "\x01\xff\xfa\x1f\x00\x50"s,
            "\x00\x19\xff\xf0"s};
  }

  // Thousands of printable characters, with the ones that mean something
  // to a line (";" holds back the rest, "$" starts a hexadecimal number),
  // then Enter.
  Typing HugeLine(size_t size) {
    std::string line;
    for (size_t i = 0; i < size; ++i) {
      line += i % 97 == 50 ? ';' : i % 89 == 3 ? '$' : static_cast<char>(' ' + random_() % 95);
    }
    return {line + "\r"};
  }

  // Every control byte and DEL, then some of them again amid a line.
  Typing ControlCharacters() {
    std::string bytes;
    for (int c = 0; c < 32; ++c) bytes += static_cast<char>(c);
    bytes += '\x7f';
    return {bytes,
            "ab\x08\x7f\x00\x1b\x07\x0c\x03\x04\x1a\x11\x13"
            "cd\r"s};
  }

  // The kinds, each to be typed at every prompt.
  std::vector<std::pair<const char*, Typing>> Kinds() {
    return {{"random bytes", RandomBytes(400)},
            {"escape sequences", EscapeSequences()},
            {"telnet commands", TelnetCommands()},
            {"a huge line", HugeLine(3000)},
            {"control characters", ControlCharacters()}};
  }

 private:
  std::mt19937 random_;  // the same sequence for a seed on every platform
};

bool Exited(PtySession& session) { return session.TryWaitExit(milliseconds(0)).has_value(); }

// Keeps reading until the program has written nothing for a while, or
// waits for a key with nothing more to show: it may still be working
// through thousands of typed keys.
void WaitUntilQuiet(PtySession& session) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(60);
  size_t size = session.Output().size();
  Clock::time_point last_change = Clock::now();
  while (Clock::now() < give_up && !Exited(session)) {
    session.Pause(milliseconds(50));
    if (session.Output().size() != size) {
      size = session.Output().size();
      last_change = Clock::now();
    } else if (Clock::now() - last_change >= milliseconds(200) || session.WaitsForAKey()) {
      return;
    }
  }
}

// CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  return ticks;
}

// True when the program has ended, answers a key, or sits idle waiting for
// one: a menu ignores keys it does not offer, so silence alone is no hang,
// but a program that keeps the processor busy without a word is. "d" is
// answered at most prompts, "s" at the bartender's glass check and by the
// waitress; the telnet SE first closes a subnegotiation that the garbage
// may have opened.
bool StillAnswers(PtySession& session) {
  if (Exited(session)) return true;
  const size_t size = session.Output().size();
  session.Send(
      "\xff\xf0"
      "ds\r");
  const long ticks_before = CpuTicks(session.pid());
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < give_up) {
    if (Exited(session) || session.Output().size() > size) return true;
    session.Pause(milliseconds(50));
  }
  const long busy = CpuTicks(session.pid()) - ticks_before;
  return busy < sysconf(_SC_CLK_TCK);  // under a second of CPU in three
}

// One test for each row of the table of prompts.
class HostileCallerAtPrompt : public testing::TestWithParam<size_t> {};

TEST_P(HostileCallerAtPrompt, NeitherCrashesNorHangs) {
  const Prompt& prompt = CallerPrompts()[GetParam()];
  HostileCaller caller(static_cast<uint32_t>(1000 + GetParam()));
  for (const auto& [kind, typing] : caller.Kinds()) {
    SCOPED_TRACE(prompt.label + ": " + kind);
    CallerWorld world;
    world.WriteFiles();
    std::unique_ptr<PtySession> session;
    ASSERT_TRUE(StartAtPrompt(world, prompt, &session));
    for (const std::string& piece : typing) {
      if (Exited(*session)) break;
      session->Send(piece);
      session->WaitUntilInputRead(milliseconds(20));  // each piece in a read of its own
    }
    WaitUntilQuiet(*session);
    EXPECT_TRUE(StillAnswers(*session)) << Printable(Tail(Seen(*session)));
    session->HangUp();
    // Whatever the garbage did (it may have left the bar), the run ends
    // with the connection, and without a crash.
    EXPECT_EQ(session->WaitExit(milliseconds(30000)), 0) << Printable(Tail(Seen(*session)));
    EXPECT_EQ(ControlBytesInLordFiles(world), "");
  }
}

std::string TestNameOf(const testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (char c : CallerPrompts()[info.param].label) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPrompt, HostileCallerAtPrompt,
                         testing::Range<size_t>(0, CallerPrompts().size()), TestNameOf);

// Without what ends a line or holds back its rest, and without a lone
// telnet IAC, so the line stays the name and the visit goes on as typed.
std::string AsOneLine(const Typing& typing) {
  std::string line;
  for (const std::string& piece : typing) {
    for (char c : piece) {
      if (c != '\r' && c != '\n' && c != ';') line += c;
    }
  }
  return line;
}

// The caller changes the name to garbage, curses Grizelda under it and
// leaves: the name reaches the player file and the witch's mail, without
// a control byte in either.
TEST(HostileCallerTest, GarbageNamesReachTheFilesWithoutControlBytes) {
  HostileCaller caller(7);
  std::vector<std::pair<const char*, Typing>> kinds = caller.Kinds();
  // A random 255 would start a telnet command that eats the line's end.
  for (char& c : kinds[0].second[0]) {
    if (c == '\xff') c = '*';
  }
  for (const auto& [kind, typing] : kinds) {
    SCOPED_TRACE(kind);
    CallerWorld world;
    world.WriteFiles();
    std::string seen;
    const std::string keys = kKeysToBar + std::string("bln") + AsOneLine(typing) + "\r\rr" +
                             "ocygriz\ry\r" + "l" + kKeysToLeave;
    EXPECT_EQ(RunVisit(world.Options(), keys, &seen), 0) << Printable(Tail(seen));
    EXPECT_EQ(ControlBytesInLordFiles(world), "");

    // The name as stored is the one in the rumour the witch spread.
    const std::string name = RecordAt(ReadFile(world.Lord("player.dat")), 1).Name;
    EXPECT_NE(ReadFile(world.Lord("mail0.dat"))
                  .find("`2  Rumor has it that `%" + name + " `2was responsible.\r\n"),
              std::string::npos)
        << Printable(name);
  }
}

}  // namespace
}  // namespace tusk::test_support
