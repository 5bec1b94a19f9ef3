// The sysop's log, tuskden.log in the module's directory, as the real
// program writes it on pseudo-terminals: the lines of a visit through every
// room, two nodes at once, a log that is full, turned off or cannot be
// written; and the sysop's report and bulletin read from it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_world.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/plain_run.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using tusk::lord::PlayerRecord;

constexpr char kMarketPrompt[] = "The old man looks up at you inquiringly: ";
constexpr char kExpectantly[] = "The Old Man looks at you expectantly.";
// The line end and the blank line belong to the text, so a wait for it is met only when the whole
// last line of the menu is out.
constexpr char kWitchMenuEnd[] = "         (L)eave!\r\n\r\n";
constexpr char kStandUp[] = "[S]tand up and leave the table.\r\n";
constexpr char kRequest[] = "waiting for your next request.\r\n] ";

// The time and date that starts every line.
const char kStamp[] = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} )";

// The lines of a log file, each without its line end; a last line without
// one is marked.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(path);
  size_t start = 0;
  // The condition itself finds the next line end, and the step goes one past it: "a\n\nb" gives
  // "a", then an empty line, and leaves start at "b".
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // A text that ends in a line end leaves start at its size, so nothing is added; an empty text
  // gives no lines at all.
  if (start != text.size()) lines.push_back("unended: " + text.substr(start));
  return lines;
}

// The lines without the time and date; a line without them stays whole, so
// the comparison shows it.
std::vector<std::string> Events(const std::vector<std::string>& lines) {
  // Static, so the pattern is compiled once. The anchor keeps the removal to the start of a line;
  // a second stamp inside a line, as two mixed lines would have, stays to be seen.
  static const std::regex kStamped(std::string("^") + kStamp);
  std::vector<std::string> events;
  for (const std::string& line : lines) events.push_back(std::regex_replace(line, kStamped, ""));
  return events;
}

// One string rather than a vector, so a failed EXPECT_EQ prints the lines as text. Each line gets
// its line end back, which keeps {"ab"} and {"a", "b"} apart.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A level-1 caller with 6500 gold, three players, hit points at 2 BarCoins.
struct LogWorld : PlainWorld {
  LogWorld() : PlainWorld(WealthyCaller(), 9) {
    config.Line(3) = "L*2";
    WriteFiles();
  }
  std::string Log() const { return module + "/tuskden.log"; }
};

// A failed ASSERT leaves only this function, not its caller. Callers therefore wrap the call in
// ASSERT_NO_FATAL_FAILURE, or they would go on typing at a prompt that never came.
void Expect(PtySession& s, std::string_view text) {
  ASSERT_TRUE(s.WaitForPlain(text))
      << Printable(StripAnsi(s.Output().substr(s.Mark()))) << "\n--- stderr ---\n"
      << Printable(s.Stderr());
}

// One game of the moment for a bet of 3, answering whatever prompt comes,
// back to the bar menu.
void PlayOneGame(PtySession& s) {
  s.Send("h");
  Expect(s, "Wanna Play? [Y/N] ");
  s.Send("y");
  ASSERT_TRUE(PlayUntil(s, GameReplies(), kWorldMenuPrompt));
}

// The sample visit of the sysop's guide: the exchange, the black market,
// two spells, the bartender, a game and the way out; the BarCoins before
// the game (when asked) and after it.
void VisitEveryRoom(PtySession& s, int* coins_left, int* coins_before_game = nullptr) {
  const std::vector<KeyStep> to_the_game = {
      // The exchange.
      {"", kMorePrompt},
      {"\r", "pal? "},
      {"650\r", kMorePrompt},
      {"\r", kWorldMenuPrompt},
      // The black market.
      {"b", kMarketPrompt},
      {"c", kExpectantly},
      {"h", "How Many? "},
      {"4\r", "Sold!\r\n<MORE>"},
      {"\r", kExpectantly},
      {"r", kWorldMenuPrompt},
      // The curse on Grizelda, then Abandonment on Barak.
      {"o", kWitchMenuEnd},
      {"c", "Will you do it? [Y/n] "},
      {"y", "Partial Name? "},
      {"griz\r", "Grizelda [Y] ", true},
      {"y", kMorePrompt},
      {"\r", kWitchMenuEnd},
      {"a", "Will you do it? [Y/n] "},
      {"y", "Partial Name? "},
      {"barak\r", "Barak the Strong [Y] ", true},
      {"y", kMorePrompt},
      {"\r", kWitchMenuEnd},
      {"l", kWorldMenuPrompt},
      // The bartender: a Nyte-Quill, 10 BarCoins.
      {"t", kMorePrompt},
      {"\r", kStandUp},
      {"b", " BarCoins.\r\n"},
      {"n", kMorePrompt},
      {"\r", kRequest},
      {"quit\r", kWorldMenuPrompt, true},
  };
  ASSERT_TRUE(TakeSteps(s, to_the_game));

  if (coins_before_game != nullptr) *coins_before_game = CoinsInLastMenu(s);
  ASSERT_NO_FATAL_FAILURE(PlayOneGame(s));
  *coins_left = CoinsInLastMenu(s);
  ASSERT_TRUE(TakeSteps(s, {{"l", "exchange woman"}, {"", kMorePrompt}}));
  s.Send("\r");
}

TEST(SysopLog, TheLinesOfAVisitThroughEveryRoom) {
  LogWorld world;
  std::unique_ptr<PtySession> session = world.Start();
  int coins = -1;
  ASSERT_NO_FATAL_FAILURE(VisitEveryRoom(*session, &coins));
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
  EXPECT_EQ(session->Stderr().find("tuskden: the log"), std::string::npos) << session->Stderr();

  const std::vector<std::string> lines = LogLines(world.Log());
  ASSERT_EQ(lines.size(), 10u) << Joined(lines);
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_search(line, std::regex(std::string("^") + kStamp + "node 1 "))) << line;
  }
  std::vector<std::string> events = Events(lines);
  // The game of the moment and its cards are the real generator's.
  const std::regex kGame(R"(node 1 "Sir Testalot": (Blackjack|Elimination|Five Card Draw): bet 3, )"
                         R"((lost|paid \d+), balance (\d+) BarCoins)");
  std::smatch game;
  ASSERT_TRUE(std::regex_match(events[7], game, kGame)) << events[7];
  EXPECT_EQ(std::stoi(game.str(3)), coins);
  events[7] = "node 1 \"Sir Testalot\": (the game)";
  const std::string gold = std::to_string(coins * 10);
  EXPECT_EQ(
      Joined(events),
      Joined({
          "node 1 \"Sir Testalot\": visit starts: 6500 gold on hand, 650 BarCoins bought for "
          "6500 gold",
          "node 1 \"Sir Testalot\": black market: 4 \"Hit points\" for 8 BarCoins",
          // Each spell's write saves the caller's record as leaving would.
          "node 1 \"Sir Testalot\": saved with a spell: 5420 gold in the bank, 0 on hand",
          "node 1 \"Sir Testalot\": witch: Curse on \"Grizelda\" for 100 BarCoins",
          "node 1 \"Sir Testalot\": saved with a spell: 420 gold in the bank, 0 on hand",
          "node 1 \"Sir Testalot\": witch: Abandonment on \"Barak the Strong\" for 500 "
          "BarCoins, now level 11",
          "node 1 \"Sir Testalot\": bartender: 10 BarCoins spent",
          "node 1 \"Sir Testalot\": (the game)",
          "node 1 \"Sir Testalot\": changes back " + std::to_string(coins) + " BarCoins for " +
              gold + " gold",
          "node 1 \"Sir Testalot\": visit ends, saved: " + gold + " gold in the bank, 0 on hand",
      }))
      << Joined(lines);
  const PlayerRecord caller = world.RecordOnDisk(1);
  EXPECT_EQ(caller.Bank, coins * 10);
}

// Each node's caller walks in, buys what the gold gives and leaves, both at
// once: every line whole, each node's three lines in order.
TEST(SysopLog, TwoNodesAtOnceNeverMixALine) {
  VisitWorld world(TUSKDEN_BINARY);
  world.players = {MakePlayer("Grizelda", 1, 500, 0, 5), MakePlayer(kWorldCaller, 1, 700, 0, 5)};
  world.WriteFiles();
  world.WriteNode(1, kWorldCaller);
  world.WriteNode(2, "Grizelda");
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (int round = 0; round < 5; ++round) {
    sessions.clear();
    sessions.push_back(world.Start(1));
    sessions.push_back(world.Start(2));
    for (auto& s : sessions) ASSERT_NO_FATAL_FAILURE(Expect(*s, kMorePrompt));
    // Typed ahead in one write each, so both visits run side by side.
    sessions[0]->Send("\r70\r\rl\r");
    sessions[1]->Send("\r50\r\rl\r");
    for (auto& s : sessions) EXPECT_EQ(s->WaitExit(), 0) << Printable(s->Stderr());
    // The gold came back into the bank: the next round buys again.
    world.WriteFiles();
  }
  const std::vector<std::string> lines = LogLines(world.module + "/tuskden.log");
  ASSERT_EQ(lines.size(), 30u) << Joined(lines);
  std::vector<std::string> one, two;
  for (const std::string& line : Events(lines)) {
    if (line.starts_with("node 1 ")) {
      one.push_back(line);
    } else {
      two.push_back(line);
    }
  }
  std::vector<std::string> expected_one, expected_two;
  for (int round = 0; round < 5; ++round) {
    expected_one.insert(
        expected_one.end(),
        {"node 1 \"Sir Testalot\": visit starts: 700 gold on hand, 70 BarCoins bought "
         "for 700 gold",
         "node 1 \"Sir Testalot\": changes back 70 BarCoins for 700 gold",
         "node 1 \"Sir Testalot\": visit ends, saved: 700 gold in the bank, 0 on hand"});
    expected_two.insert(
        expected_two.end(),
        {"node 2 \"Grizelda\": visit starts: 500 gold on hand, 50 BarCoins bought for 500 gold",
         "node 2 \"Grizelda\": changes back 50 BarCoins for 500 gold",
         "node 2 \"Grizelda\": visit ends, saved: 500 gold in the bank, 0 on hand"});
  }
  EXPECT_EQ(Joined(one), Joined(expected_one));
  EXPECT_EQ(Joined(two), Joined(expected_two));
}

TEST(SysopLog, HowAVisitEndedOtherwise) {
  {
    SCOPED_TRACE("a hang-up at the bar menu");
    LogWorld world;
    std::unique_ptr<PtySession> s = world.Start();
    ASSERT_NO_FATAL_FAILURE(Expect(*s, kMorePrompt));
    s->Send("\r650\r\r");
    ASSERT_NO_FATAL_FAILURE(Expect(*s, kWorldMenuPrompt));
    s->HangUp();
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_EQ(Joined(Events(LogLines(world.Log()))),
              Joined({"node 1 \"Sir Testalot\": visit starts: 6500 gold on hand, 650 BarCoins "
                      "bought for 6500 gold",
                      "node 1 \"Sir Testalot\": changes back 650 BarCoins for 6500 gold",
                      "node 1 \"Sir Testalot\": visit ends, saved after a hang-up: 6500 gold in "
                      "the bank, 0 on hand"}));
  }
  {
    SCOPED_TRACE("too tired");
    LogWorld world;
    world.players[1].ForestFights = 0;
    world.WriteFiles();
    EXPECT_EQ(FinishRun(*world.Start()), 0);
    EXPECT_EQ(Joined(Events(LogLines(world.Log()))),
              Joined({"node 1 \"Sir Testalot\": visit ends: too tired for the walk"}));
  }
  {
    // No minute left: over before the walk, so no forest fight is spent.
    SCOPED_TRACE("the time limit");
    LogWorld world;
    WriteNodeInfo(world.lord, "1", NodeInfoLines(kWorldCaller, 0, false));
    const std::string players = world.PlayerFile();
    EXPECT_EQ(FinishRun(*world.Start()), 0);
    EXPECT_EQ(Joined(Events(LogLines(world.Log()))),
              Joined({"node 1 \"Sir Testalot\": visit ends: time limit"}));
    EXPECT_EQ(world.PlayerFile(), players);
  }
  {
    SCOPED_TRACE("a run-time error");
    LogWorld world;
    ASSERT_EQ(unlink((world.lord + "/player.dat").c_str()), 0);
    EXPECT_EQ(FinishRun(*world.Start()), 2);
    EXPECT_EQ(Joined(Events(LogLines(world.Log()))),
              Joined({"node 1 \"Sir Testalot\": visit ends: run-time error 2 (File not found) "
                      "on \"" +
                      world.lord + "/player.dat\""}));
  }
}

// From LORD to the bar menu with the caller's 650 BarCoins, and out again:
// the caller's record as it is after such a visit, whatever the log.
void ShortVisit(const LogWorld& world, const PtyOptions& options, std::string* stderr_text) {
  std::unique_ptr<PtySession> s = world.Start(options);
  ASSERT_TRUE(TakeSteps(*s, {{"", kMorePrompt},
                             {"\r650\r\r", kWorldMenuPrompt},
                             {"l", "You get 6500 gold with the exchange woman"}}));
  s->Send("\r");
  EXPECT_EQ(s->WaitExit(), 0) << Printable(s->Stderr());
  *stderr_text = s->Stderr();
  EXPECT_EQ(s->Output().find("tuskden: the log"), std::string::npos) << "the caller sees nothing";
  const PlayerRecord caller = world.RecordOnDisk(1);
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(caller.Bank, 6500);
  EXPECT_EQ(caller.ForestFights, 2);
}

// Goes on one character after each find, so overlapping finds count too: "aa" is in "aaa" twice.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SysopLog, ALogThatCannotBeWrittenIsReportedOnceAndTheVisitGoesOn) {
  {
    SCOPED_TRACE("a directory by the log's name");
    LogWorld world;
    ASSERT_EQ(mkdir(world.Log().c_str(), 0755), 0);
    std::string err;
    ASSERT_NO_FATAL_FAILURE(ShortVisit(world, world.Options(1), &err));
    EXPECT_EQ(Count(err, "tuskden: the log " + world.Log() +
                             " cannot be written (open: Is a directory); the visit goes on "
                             "without it.\n"),
              1u)
        << Printable(err);
    EXPECT_EQ(Count(err, "tuskden: the log"), 1u) << Printable(err);
  }
  {
    SCOPED_TRACE("a read-only module directory");
    LogWorld world;
    ASSERT_EQ(chmod(world.module.c_str(), 0555), 0);
    PtyOptions options = world.Options(1);
    options.honour_file_permissions = true;
    std::string err;
    ASSERT_NO_FATAL_FAILURE(ShortVisit(world, options, &err));
    chmod(world.module.c_str(), 0755);
    EXPECT_EQ(Count(err, "tuskden: the log " + world.Log() +
                             " cannot be written (open: Permission denied); the visit goes on "
                             "without it.\n"),
              1u)
        << Printable(err);
    EXPECT_EQ(Count(err, "tuskden: the log"), 1u) << Printable(err);
    EXPECT_FALSE(Exists(world.Log()));
  }
  {
    SCOPED_TRACE("a file-size limit part-way into a line: no part of it stays");
    LogWorld world;
    std::string before;
    while (before.size() < 64 * 1024) {
      before += "2026-12-18 18:37:54 +0000 node 2 \"Grizelda\": visit ends: a hang-up\n";
    }
    WriteFile(world.Log(), before);
    PtyOptions options = world.Options(1);
    options.file_size_limit = before.size() + 40;  // larger than every other file
    std::string err;
    ASSERT_NO_FATAL_FAILURE(ShortVisit(world, options, &err));
    EXPECT_EQ(Count(err, "tuskden: the log " + world.Log() +
                             " cannot be written (write: File too large); the visit goes on "
                             "without it.\n"),
              1u)
        << Printable(err);
    EXPECT_EQ(ReadFile(world.Log()), before);
    // The next visit, on the same caller as before, starts lines of its own.
    world.WriteFiles();
    ASSERT_NO_FATAL_FAILURE(ShortVisit(world, world.Options(1), &err));
    const std::string log = ReadFile(world.Log());
    ASSERT_TRUE(log.starts_with(before));
    const std::string added = log.substr(before.size());
    EXPECT_EQ(Count(added, "\n"), 3u) << added;
    for (size_t start = 0, end; (end = added.find('\n', start)) != std::string::npos;
         start = end + 1) {
      EXPECT_EQ(Count(added.substr(start, end - start), " node 1 "), 1u) << added;
    }
  }
}

TEST(SysopLog, AFullLogBecomesTuskdenLog1AndALinkToDevNullTurnsItOff) {
  {
    SCOPED_TRACE("full");
    LogWorld world;
    // 1 << 20 is 1048576 bytes. The text has no line end and no stamp, so anything the visit added
    // to it would show in the comparison below.
    const std::string full(1 << 20, 'x');
    WriteFile(world.Log(), full);
    // An older generation is already there, to show that the full log takes its place.
    WriteFile(world.Log() + ".1", "the generation before\n");
    std::string err;
    ASSERT_NO_FATAL_FAILURE(ShortVisit(world, world.Options(1), &err));
    EXPECT_EQ(ReadFile(world.Log() + ".1"), full);
    // The new log starts with this visit alone: the start, the change back and the end.
    EXPECT_EQ(LogLines(world.Log()).size(), 3u);
  }
  {
    SCOPED_TRACE("a link to /dev/null");
    LogWorld world;
    ASSERT_EQ(symlink("/dev/null", world.Log().c_str()), 0);
    std::string err;
    ASSERT_NO_FATAL_FAILURE(ShortVisit(world, world.Options(1), &err));
    EXPECT_EQ(err.find("tuskden: the log"), std::string::npos) << err;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to the device. The link must
    // outlast the visit, neither replaced by a file nor moved aside to the .1 name.
    ASSERT_EQ(lstat(world.Log().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(Exists(world.Log() + ".1"));
  }
}

// A visit cut short logs what it did as a left one would: the drinks, a
// game cut in play played out with its bet and what its cards paid, the
// coins changed back, and how it ended.
TEST(SysopLog, ACutVisitAddsUpLikeALeftOne) {
  const struct {
    const char* prompt;
    const char* pattern;  // what the log holds, from the first line on: a regular expression
  } cases[] = {
      {"the bartender's line prompt",
       "visit starts: 7000 gold on hand, 700 BarCoins bought for 7000 gold\n"
       "bartender: 3 BarCoins spent\n"
       "changes back 697 BarCoins for 6970 gold\n"
       "visit ends, saved after a hang-up: 6970 gold in the bank, 0 on hand\n"},
      {"Elimination's trade-or-keep question",
       "visit starts: 7000 gold on hand, 700 BarCoins bought for 7000 gold\n"
       "Elimination: bet 3, (lost|paid (3|4|6)), balance (697|700|701|703) BarCoins, "
       "played out after a hang-up\n"
       "changes back \\3 BarCoins for \\3(?:0) gold\n"
       "visit ends, saved after a hang-up: \\3(?:0) gold in the bank, 0 on hand\n"},
      // The coins were changed back on the way out: once only.
      {"the exchange on the way out",
       "visit starts: 7000 gold on hand, 700 BarCoins bought for 7000 gold\n"
       "changes back 700 BarCoins for 7000 gold\n"
       "visit ends, saved after a hang-up: 7000 gold in the bank, 0 on hand\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    CallerWorld world;
    world.WriteFiles();
    std::unique_ptr<PtySession> session;
    ASSERT_TRUE(StartAtPrompt(world, PromptLabelled(c.prompt), &session));
    session->HangUp();
    EXPECT_EQ(session->WaitExit(), 0);
    std::string events;
    for (const std::string& event : Events(LogLines(world.module + "/tuskden.log"))) {
      events += event.substr(event.find(": ") + 2) + "\n";
    }
    EXPECT_TRUE(std::regex_match(events, std::regex(c.pattern))) << events;
  }
}

// What lands on disk is in the log before a word goes to the caller: a
// name change with the line dropped at once is either not made, or made
// and logged.
TEST(SysopLog, ANameChangeCutAsItLandsIsLoggedIfItLanded) {
  int landed = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    CallerWorld world;
    world.WriteFiles();
    std::unique_ptr<PtySession> session;
    ASSERT_TRUE(StartAtPrompt(world, PromptLabelled("the name prompt"), &session));
    session->Send("Zed\r");
    if (round % 2 == 1) session->Pause(milliseconds(round));
    kill(session->pid(), SIGHUP);
    EXPECT_EQ(session->WaitExit(), 0);
    const bool renamed = world.RecordOnDisk(kWorldCallerIndex).Name == "Zed";
    landed += renamed;
    const std::string log = ReadFile(world.module + "/tuskden.log");
    EXPECT_EQ(log.find("black market: 1 \"Name Change\" for 5 BarCoins, new name \"Zed\"") !=
                  std::string::npos,
              renamed)
        << log;
  }
  RecordProperty("renamed", landed);
}

// --- the sysop's report ------------------------------------------------------

// The game of the moment the table last named.
std::string GameInLastTable(PtySession& s) {
  const std::string plain = StripAnsi(s.Output());
  constexpr std::string_view kNamed = "Currently the game is\r\n";
  const size_t at = plain.rfind(kNamed);
  if (at == std::string::npos) return "(no game named)";
  const size_t from = at + kNamed.size();
  return plain.substr(from, plain.find("\r\n", from) - from);
}

// The report's lines, each player's wrapped lines joined into one.
std::vector<std::string> ReportLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    // Columns of UTF-8: every character one.
    EXPECT_LE(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xc0) != 0x80; }),
              80)
        << line;
    if (line.starts_with("    ") && !lines.empty()) {
      lines.back() += "  " + line.substr(4);
    } else {
      lines.push_back(line);
    }
  }
  EXPECT_EQ(start, text.size()) << "the report's last line has no line end";
  return lines;
}

// The figures of `name`'s row in the players' table whose headings hold
// `heading` ("visits" or "games"); empty when there is no such row.
std::vector<std::string> RowOf(const std::vector<std::string>& lines, std::string_view heading,
                               const std::string& name) {
  size_t at = 0;
  while (at < lines.size() &&
         !(lines[at].starts_with("Player ") && lines[at].find(heading) != std::string::npos)) {
    ++at;
  }
  for (++at; at < lines.size() && !lines[at].empty(); ++at) {
    if (!lines[at].starts_with(name + " ")) continue;
    std::vector<std::string> figures;
    std::istringstream rest(lines[at].substr(name.size()));
    for (std::string figure; rest >> figure;) figures.push_back(figure);
    return figures;
  }
  return {};
}

using Figures = std::vector<std::string>;

Figures First(Figures figures, size_t count) {
  if (figures.size() > count) figures.resize(count);
  return figures;
}

std::string Signed(int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

std::string Percent(int64_t part, int64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * part / whole);
  return text;
}

// The two callers' visits: Sir Testalot through every room on node 1 and
// out by the exit; Grizelda on node 2 buys hit points and hangs up at the
// bar menu. What each did, as the screens and the records show it.
struct TwoVisits {
  int sir_coins_before_game = -1;
  int sir_coins_left = -1;
  std::string game;
  int grizelda_coins_left = -1;
  int64_t sir_gold_before = 0, sir_gold_after = 0;
  int64_t grizelda_gold_before = 0, grizelda_gold_after = 0;
};

int64_t GoldOf(const PlayerRecord& record) { return int64_t{record.Gold} + record.Bank; }

void RunTwoVisits(LogWorld& world, TwoVisits& did) {
  world.WriteNode(2, "Grizelda");
  did.sir_gold_before = GoldOf(world.RecordOnDisk(1));
  did.grizelda_gold_before = GoldOf(world.RecordOnDisk(0));
  {
    std::unique_ptr<PtySession> s = world.Start(1);
    ASSERT_NO_FATAL_FAILURE(VisitEveryRoom(*s, &did.sir_coins_left, &did.sir_coins_before_game));
    did.game = GameInLastTable(*s);
    ASSERT_EQ(s->WaitExit(), 0) << Printable(s->Stderr());
  }
  {
    std::unique_ptr<PtySession> s = world.Start(2);
    constexpr char kGrizeldasMenu[] = "  Your Move, Grizelda > ";
    ASSERT_TRUE(TakeSteps(*s, {{"", kMorePrompt},
                               {"\r100\r\r", kGrizeldasMenu},
                               {"b", kMarketPrompt},
                               {"c", kExpectantly},
                               {"h", "How Many? "},
                               {"2\r", "Sold!\r\n<MORE>"},
                               {"\r", kExpectantly},
                               {"r", kGrizeldasMenu}}));
    did.grizelda_coins_left = CoinsInLastMenu(*s);
    s->HangUp();
    ASSERT_EQ(s->WaitExit(), 0);
  }
  did.sir_gold_after = GoldOf(world.RecordOnDisk(1));
  did.grizelda_gold_after = GoldOf(world.RecordOnDisk(0));
}

// A torn line and a line of junk after the visits' lines, as a crash and a
// stray write leave them.
void SpoilTheLog(const LogWorld& world) {
  static const char kJunk[] =
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\x1b[2J\x1b]0;owned\x07\xff\xfe\n";
  WriteFile(world.Log(),
            ReadFile(world.Log()) + std::string(kJunk, sizeof kJunk - 1) +
                "2026-12-18 18:37:54 +0000 node 1 \"Sir Testalot\": black market: 4 \"Hit");
}

TEST(SysopReport, EveryFigureIsWhatTheVisitsDid) {
  LogWorld world;
  TwoVisits did;
  ASSERT_NO_FATAL_FAILURE(RunTwoVisits(world, did));
  SpoilTheLog(world);
  const std::string log_before = ReadFile(world.Log());
  const std::vector<std::string> names_before = world.root.Names();

  const PlainRun run = RunPlain(TuskdenProgram(), {"--report", world.module}, world.root.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = ReportLines(run.out);

  // 10 lines of Sir Testalot's visit, 4 of Grizelda's; the junk and the torn line.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lines: 14 read, 2 could not be read"),
            lines.end())
      << run.out;
  // The game's prize: what the balance gained over the bet's 3.
  const int64_t paid = did.sir_coins_left - (did.sir_coins_before_game - 3);
  const int64_t sir_gold = did.sir_gold_after - did.sir_gold_before;
  const int64_t grizelda_gold = did.grizelda_gold_after - did.grizelda_gold_before;
  EXPECT_EQ(sir_gold, did.sir_coins_left * 10 - 6500);
  const auto n = [](int64_t value) { return std::to_string(value); };
  // visits, left, cut, away, error, unended, bought, back, gold.
  EXPECT_EQ(RowOf(lines, "visits", "Barak the Strong"), Figures(9, "0")) << run.out;
  EXPECT_EQ(RowOf(lines, "visits", "Grizelda"),
            (Figures{"1", "0", "1", "0", "0", "0", "100", n(did.grizelda_coins_left),
                     Signed(grizelda_gold)}))
      << run.out;
  EXPECT_EQ(RowOf(lines, "visits", "Sir Testalot"),
            (Figures{"1", "1", "0", "0", "0", "0", "650", n(did.sir_coins_left), Signed(sir_gold)}))
      << run.out;
  // games, won, bet, paid, market, witch, drinks, spells cast, received.
  EXPECT_EQ(RowOf(lines, "games", "Barak the Strong"),
            (Figures{"0", "0", "0", "0", "0", "0", "0", "0", "1"}))
      << run.out;
  EXPECT_EQ(RowOf(lines, "games", "Grizelda"),
            (Figures{"0", "0", "0", "0", n(100 - did.grizelda_coins_left), "0", "0", "0", "1"}))
      << run.out;
  EXPECT_EQ(RowOf(lines, "games", "Sir Testalot"),
            (Figures{"1", paid > 0 ? "1" : "0", "3", n(paid), "8", "600", "10", "2", "0"}))
      << run.out;
  // The house: the one game, its bet and its prize.
  char row[160];
  std::snprintf(row, sizeof row, "%-15s%8d%20d%20lld%10s", did.game.c_str(), 1, 3,
                static_cast<long long>(paid), Percent(paid, 3).c_str());
  EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row << "\n" << run.out;
  std::snprintf(row, sizeof row, "%-15s%8d%20d%20lld%10s", "All games", 1, 3,
                static_cast<long long>(paid), Percent(paid, 3).c_str());
  EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row << "\n" << run.out;
  // Not a byte of the junk reaches the terminal.
  for (unsigned char c : run.out) EXPECT_TRUE(c >= 0x20 || c == '\n') << int{c};
  EXPECT_EQ(run.out.find("owned"), std::string::npos);

  // The report only reads.
  EXPECT_EQ(ReadFile(world.Log()), log_before);
  EXPECT_EQ(world.root.Names(), names_before);
}

TEST(SysopReport, TheBulletinFitsAScreenAndCarriesColour) {
  LogWorld world;
  TwoVisits did;
  ASSERT_NO_FATAL_FAILURE(RunTwoVisits(world, did));
  SpoilTheLog(world);
  const std::string bulletin = world.root.File("bulletin.ans");
  const PlainRun run =
      RunPlain(TuskdenProgram(), {"--report", "--bulletin", "bulletin.ans", world.module},
               world.root.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Tuskgrave's Bar: the sysop's report"), std::string::npos);
  const std::string screen = ReadFile(bulletin);
  EXPECT_EQ(TemporariesBeside(bulletin), std::vector<std::string>{});
  // Every line ends in CR LF; none is wider than 80 or more than 24 of them.
  ASSERT_TRUE(screen.ends_with("\r\n\x1b[0m")) << Printable(screen);
  const std::string body = screen.substr(0, screen.size() - 4);
  size_t count = 0;
  for (size_t start = 0, end; (end = body.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string shown = StripAnsi(body.substr(start, end - start));
    EXPECT_LE(shown.size(), 80u) << shown;
    EXPECT_EQ(shown.find_first_of("\r\n\x1b\x07"), std::string::npos) << Printable(shown);
    ++count;
  }
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), static_cast<std::ptrdiff_t>(count));
  EXPECT_LE(count, 24u);
  const std::string plain = StripAnsi(screen);
  EXPECT_NE(plain.find("Sir Testalot cast Curse on Grizelda"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Sir Testalot cast Abandonment on Barak the Strong"), std::string::npos);
  // In colour: the title bright white, the rule dark grey, as the kit sends them.
  EXPECT_TRUE(screen.starts_with("\x1b[0;1;37m")) << Printable(screen.substr(0, 20));
  EXPECT_NE(screen.find("\x1b[0;1;30m\xcd\xcd\xcd"), std::string::npos);
  EXPECT_EQ(screen.find("owned"), std::string::npos);
}

TEST(SysopReport, AMissingOrUnreadableLogIsRefused) {
  {
    SCOPED_TRACE("no log");
    LogWorld world;
    const PlainRun run = RunPlain(TuskdenProgram(), {"--report", world.module, "--bulletin", "b"},
                                  world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tuskden: there is no log " + world.Log() + " to report on.\n");
    EXPECT_FALSE(Exists(world.Log()));
    EXPECT_FALSE(Exists(world.root.File("b")));
  }
  {
    SCOPED_TRACE("a directory by the log's name, the current directory by default");
    LogWorld world;
    ASSERT_EQ(mkdir(world.Log().c_str(), 0755), 0);
    const PlainRun run = RunPlain(TuskdenProgram(), {"--report"}, world.module);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tuskden: the log " + world.Log() + " cannot be read (File access denied).\n");
  }
  {
    SCOPED_TRACE("a bulletin that cannot be written: the report is printed, the old one kept");
    LogWorld world;
    WriteFile(world.Log(), "");
    const std::string bulletin = world.root.File("tavern.ans");
    WriteFile(bulletin, "yesterday's bulletin");
    ASSERT_EQ(chmod(bulletin.c_str(), 0444), 0);
    const PlainRun run =
        RunPlain(TuskdenProgram(), {"--report", "--bulletin", "tavern.ans", world.module},
                 world.root.path(), /*honour_file_permissions=*/true);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("Lines: 0 read, 0 could not be read"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "tuskden: the bulletin tavern.ans cannot be written (File access denied).\n");
    EXPECT_EQ(ReadFile(bulletin), "yesterday's bulletin");
    EXPECT_EQ(TemporariesBeside(bulletin), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("a command line it cannot use");
    LogWorld world;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", "--since", "yesterday"},
          std::vector<std::string>{"--report", "--since"},
          {"--report", "--frobnicate"},
          {"--report", world.module, world.lord}}) {
      const PlainRun run = RunPlain(TuskdenProgram(), args, world.module);
      EXPECT_EQ(run.exit_code, 1) << args.back();
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("tuskden: ")) << run.err;
      EXPECT_NE(run.err.find("tuskden --report [--since YYYY-MM-DD]"), std::string::npos);
    }
  }
}

// A bulletin named after the log, or a link to it, is refused as one that
// cannot be written: the report only reads, and a slip at the command line
// would otherwise put the bulletin screen in place of the sysop's log.
TEST(SysopReport, ABulletinThatIsTheLogIsRefused) {
  struct Case {
    const char* what;
    const char* bulletin;  // in the world's root, where the report runs
    const char* link_to;   // "log" or "log.1": a symbolic link to that generation; "" none
    bool hard_link;        // a second name of the log itself
  };
  const Case kCases[] = {
      {"the log by its own path", "", "", false},
      {"a symbolic link to the log", "today.ans", "log", false},
      {"a symbolic link to the older log", "older.ans", "log.1", false},
      {"a second name of the log", "same.ans", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    LogWorld world;
    const std::string log = "2026-12-18 18:37:54 +0000 node 1 junk of yesterday\n";
    const std::string older = "2026-12-17 18:37:54 +0000 node 1 junk of the day before\n";
    WriteFile(world.Log(), log);
    WriteFile(world.Log() + ".1", older);
    std::string bulletin = c.bulletin;
    if (bulletin.empty()) {
      bulletin = world.Log();
    } else if (c.hard_link) {
      ASSERT_EQ(link(world.Log().c_str(), world.root.File(bulletin).c_str()), 0);
    } else {
      const std::string target = std::string(c.link_to) == "log" ? world.Log() : world.Log() + ".1";
      ASSERT_EQ(symlink(target.c_str(), world.root.File(bulletin).c_str()), 0);
    }
    const PlainRun run = RunPlain(
        TuskdenProgram(), {"--report", "--bulletin", bulletin, world.module}, world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("Lines: 0 read, 2 could not be read"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "tuskden: the bulletin " + bulletin + " cannot be written (File access denied).\n");
    EXPECT_EQ(ReadFile(world.Log()), log);
    EXPECT_EQ(ReadFile(world.Log() + ".1"), older);
    EXPECT_FALSE(Exists(world.Log() + ".tmp"));
    EXPECT_FALSE(Exists(world.Log() + ".1.tmp"));
  }
}

// The log of real visits on two days: the older one's lines moved into
// tuskden.log.1 with an earlier date. --since leaves that day out.
TEST(SysopReport, SinceCutsThePeriod) {
  LogWorld world;
  TwoVisits did;
  ASSERT_NO_FATAL_FAILURE(RunTwoVisits(world, did));
  const std::string today_log = ReadFile(world.Log());
  const std::string today = today_log.substr(0, 10);
  // Sir Testalot's visit, as if on New Year's Day 2020.
  std::string old_log;
  for (const std::string& line : LogLines(world.Log())) {
    if (line.find("\"Sir Testalot\"") != std::string::npos) {
      old_log += "2020-01-01" + line.substr(10) + "\n";
    }
  }
  WriteFile(world.Log() + ".1", old_log);

  const PlainRun all = RunPlain(TuskdenProgram(), {"--report", world.module}, world.root.path());
  ASSERT_EQ(all.exit_code, 0) << all.err;
  const std::vector<std::string> all_lines = ReportLines(all.out);
  EXPECT_NE(std::find(all_lines.begin(), all_lines.end(), "Lines: 24 read, 0 could not be read"),
            all_lines.end())
      << all.out;
  EXPECT_TRUE(all_lines.at(1).starts_with("Period: 2020-01-01 ")) << all.out;
  // visits, left, cut, away, error, unended, bought.
  EXPECT_EQ(First(RowOf(all_lines, "visits", "Sir Testalot"), 7),
            (Figures{"2", "2", "0", "0", "0", "0", "1300"}))
      << all.out;

  const PlainRun since =
      RunPlain(TuskdenProgram(), {"--report", "--since", today, world.module}, world.root.path());
  ASSERT_EQ(since.exit_code, 0) << since.err;
  const std::vector<std::string> lines = ReportLines(since.out);
  EXPECT_TRUE(lines.at(1).starts_with("Period: since " + today + ", " + today + " ")) << since.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Lines: 14 read, 0 could not be read, 10 before " + today),
            lines.end())
      << since.out;
  EXPECT_EQ(First(RowOf(lines, "visits", "Sir Testalot"), 7),
            (Figures{"1", "1", "0", "0", "0", "0", "650"}))
      << since.out;
  EXPECT_EQ(RowOf(lines, "visits", "Barak the Strong"), Figures(9, "0")) << since.out;
  EXPECT_EQ(RowOf(lines, "games", "Barak the Strong"),
            (Figures{"0", "0", "0", "0", "0", "0", "0", "0", "1"}))
      << since.out;
}

// --- one player's story ----------------------------------------------------

// The story's lines, each visit's wrapped lines joined into one.
std::vector<std::string> StoryLines(const std::string& text) { return ReportLines(text); }

// The story's line of the visit that started at `stamp`'s second: what
// follows the stamp and its time zone.
std::string EntryAfter(const std::vector<std::string>& lines, size_t index) {
  size_t seen = 0;
  static const std::regex kEntry(std::string("^") + kStamp + " (.*)$");
  for (const std::string& line : lines) {
    std::smatch entry;
    if (std::regex_match(line, entry, kEntry) && seen++ == index) return entry.str(1);
  }
  return "(no entry " + std::to_string(index) + ")";
}

std::string Outcome(int64_t paid) { return paid > 0 ? "paid " + std::to_string(paid) : "lost"; }

// Sir Testalot's visit through every room, Grizelda's cut one, then Sir
// Testalot changes his name to Zed and leaves, and Zed comes back and
// hangs up: the story of each, asked by either name, in any case and
// colours, as the screens and the records say it went.
TEST(SysopPlayerStory, EveryVisitAcrossANameChangeAndTheRecordNow) {
  LogWorld world;
  world.config.Line(2) = "L*5";  // the name change
  world.WriteFiles();
  TwoVisits did;
  ASSERT_NO_FATAL_FAILURE(RunTwoVisits(world, did));
  const PlayerRecord after_first = world.RecordOnDisk(1);
  const PlayerRecord grizelda = world.RecordOnDisk(0);
  const int64_t paid = did.sir_coins_left - (did.sir_coins_before_game - 3);

  constexpr char kZedsMenu[] = "  Your Move, Zed > ";
  int coins_bought = 20, before_rename = -1, after_rename = -1;
  {
    std::unique_ptr<PtySession> s = world.Start(1);
    ASSERT_TRUE(TakeSteps(*s, {{"", kMorePrompt},
                               {"\r", "pal? "},
                               {std::to_string(coins_bought) + "\r", kMorePrompt},
                               {"\r", kWorldMenuPrompt}}));
    before_rename = CoinsInLastMenu(*s);
    ASSERT_TRUE(TakeSteps(*s, {{"b", kMarketPrompt},
                               {"l", kExpectantly},
                               {"n", "change it to? "},
                               {"Zed\r", "Done!\r\n<MORE>"},
                               {"\r", kExpectantly},
                               {"r", kZedsMenu}}));
    after_rename = CoinsInLastMenu(*s);
    ASSERT_TRUE(TakeSteps(*s, {{"l", "exchange woman"}, {"", kMorePrompt}}));
    s->Send("\r");
    ASSERT_EQ(s->WaitExit(), 0) << Printable(s->Stderr());
  }
  const PlayerRecord after_rename_visit = world.RecordOnDisk(1);
  ASSERT_EQ(after_rename_visit.Name, "Zed");
  int zeds_coins = -1;
  {
    world.WriteNode(1, "Zed");
    std::unique_ptr<PtySession> s = world.Start(1);
    ASSERT_TRUE(TakeSteps(
        *s, {{"", kMorePrompt}, {"\r", "pal? "}, {"5\r", kMorePrompt}, {"\r", kZedsMenu}}));
    zeds_coins = CoinsInLastMenu(*s);
    s->HangUp();
    ASSERT_EQ(s->WaitExit(), 0);
  }
  const PlayerRecord now = world.RecordOnDisk(1);
  const std::string log_before = ReadFile(world.Log());
  const std::vector<std::string> names_before = world.root.Names();
  const auto n = [](int64_t value) { return std::to_string(value); };

  for (const char* asked : {"zed", "Sir Testalot", "`4SIR `2testalot"}) {
    SCOPED_TRACE(asked);
    const PlainRun run = RunPlain(TuskdenProgram(), {"--report", "--player", asked, world.module},
                                  world.root.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = StoryLines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "Tuskgrave's Bar: the story of Zed");
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(std::string("Names: Sir Testalot  renamed Zed ") +
                                              std::string(kStamp, sizeof kStamp - 2))))
        << lines[1];
    EXPECT_EQ(lines[2], "Visits: 3, spells cast on the player: 0");
    EXPECT_EQ(
        EntryAfter(lines, 0),
        "node 1  left  as Sir Testalot  bought 650 BarCoins for 6500 gold  4 Hit points for "
        "8  cast Curse on Grizelda for 100  cast Abandonment on Barak the Strong for 500, now "
        "level " +
            n(world.RecordOnDisk(2).Level) + "  drinks 10  " + did.game + " bet 3 " +
            Outcome(paid) + "  changed back " + n(did.sir_coins_left) + " for " +
            n(did.sir_coins_left * 10) + " gold  bank " + n(after_first.Bank))
        << run.out;
    EXPECT_EQ(EntryAfter(lines, 1),
              "node 1  left  as Sir Testalot  bought " + n(coins_bought) + " BarCoins for " +
                  n(coins_bought * 10) + " gold  name changed to Zed for " +
                  n(before_rename - after_rename) + "  changed back " + n(after_rename) + " for " +
                  n(after_rename * 10) + " gold  bank " + n(after_rename_visit.Bank))
        << run.out;
    EXPECT_EQ(EntryAfter(lines, 2),
              "node 1  saved after a hang-up  bought 5 BarCoins for 50 gold  changed back " +
                  n(zeds_coins) + " for " + n(zeds_coins * 10) + " gold  bank " + n(now.Bank))
        << run.out;
    EXPECT_EQ(EntryAfter(lines, 3), "(no entry 3)");
    const std::string record_line = "Zed  level " + n(now.Level) + "  gold " + n(now.Gold) +
                                    "  bank " + n(now.Bank) + "  forest fights " +
                                    n(now.ForestFights) + "  player fights " + n(now.UserFights) +
                                    "  hit points " + n(now.HitPoints);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(record_line); }))
        << record_line << "\n--- in ---\n"
        << run.out;
    EXPECT_EQ(now.HitPoints, after_first.HitPoints);
  }
  {
    SCOPED_TRACE("Grizelda: her cut visit, and the curse cast on her");
    const PlainRun run =
        RunPlain(TuskdenProgram(), {"--report", "--player", "GRIZELDA"}, world.module);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = StoryLines(run.out);
    EXPECT_EQ(lines.at(1), "Visits: 1, spells cast on the player: 1");
    EXPECT_EQ(EntryAfter(lines, 0), "node 1  Sir Testalot cast Curse on Grizelda");
    EXPECT_EQ(
        EntryAfter(lines, 1),
        "node 2  saved after a hang-up  bought 100 BarCoins for 1000 gold  2 Hit points for " +
            n(100 - did.grizelda_coins_left) + "  changed back " + n(did.grizelda_coins_left) +
            " for " + n(did.grizelda_coins_left * 10) + " gold  bank " + n(grizelda.Bank))
        << run.out;
  }
  // The story only reads.
  EXPECT_EQ(ReadFile(world.Log()), log_before);
  EXPECT_EQ(world.root.Names(), names_before);
}

// The record is read as it stands: a lock another node holds does not hold
// the story up, and a user who may write neither directory reads it all the
// same. A name found nowhere is one line; a player file that cannot be read
// is said after the story.
TEST(SysopPlayerStory, ReadsWithoutTheLockOrAWriteAndSaysWhatItCannotFind) {
  LogWorld world;
  TwoVisits did;
  ASSERT_NO_FATAL_FAILURE(RunTwoVisits(world, did));
  const PlayerRecord sir = world.RecordOnDisk(1);
  {
    // A run that took the lock would wait for it and end with error 5.
    SCOPED_TRACE("the lock held, both directories read-only");
    OtherNodeLock lock(world.Lord("player.daX"));
    ASSERT_EQ(chmod(world.lord.c_str(), 0555), 0);
    ASSERT_EQ(chmod(world.module.c_str(), 0555), 0);
    const std::vector<std::string> names_before = world.root.Names();
    const PlainRun run = RunPlain(TuskdenProgram(), {"--report", "--player", "sir testalot"},
                                  world.module, /*honour_file_permissions=*/true);
    chmod(world.lord.c_str(), 0755);
    chmod(world.module.c_str(), 0755);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\nSir Testalot  level 1  gold " + std::to_string(sir.Gold) + "  bank " +
                           std::to_string(sir.Bank) + "  "),
              std::string::npos)
        << run.out;
    EXPECT_EQ(world.root.Names(), names_before);
  }
  {
    SCOPED_TRACE("nobody by that name");
    const PlainRun run = RunPlain(
        TuskdenProgram(), {"--report", "--player", "Nobody", world.module}, world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tuskden: no player \"Nobody\" in the log in " + world.module +
                           " nor the player file " + world.Lord("player.dat") + ".\n");
  }
  {
    SCOPED_TRACE("no player file: the story, then the one line");
    ASSERT_EQ(unlink(world.Lord("player.dat").c_str()), 0);
    const PlainRun run = RunPlain(
        TuskdenProgram(), {"--report", "--player", "Grizelda", world.module}, world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("Visits: 1, spells cast on the player: 1\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "tuskden: the player file " + world.Lord("player.dat") +
                           " cannot be read (File not found).\n");
  }
  {
    SCOPED_TRACE("no tuskden.cfg: no player file known");
    ASSERT_EQ(unlink((world.module + "/tuskden.cfg").c_str()), 0);
    const std::string why = "the player file is not known: " + world.module +
                            "/tuskden.cfg cannot be read (File not found)";
    PlainRun run = RunPlain(TuskdenProgram(), {"--report", "--player", "Grizelda", world.module},
                            world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("\nNow: the player file is not known: "), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with(" (File not found).\n")) << run.out;
    EXPECT_EQ(run.err, "tuskden: " + why + ".\n");
    run = RunPlain(TuskdenProgram(), {"--report", "--player", "Nobody", world.module},
                   world.root.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tuskden: no player \"Nobody\" in the log in " + world.module + " (and " +
                           why + ").\n");
  }
  {
    SCOPED_TRACE("a command line it cannot use");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--report", "--player"},
          {"--report", "--player", ""},
          {"--report", "--player", "a", "--player", "b"},
          {"--report", "--player", "a", "--bulletin", "b.ans"}}) {
      const PlainRun run = RunPlain(TuskdenProgram(), args, world.module);
      EXPECT_EQ(run.exit_code, 1) << args.back();
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("tuskden: ")) << run.err;
      EXPECT_NE(run.err.find("--player"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--player NAME [DIR]"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace tusk::test_support
