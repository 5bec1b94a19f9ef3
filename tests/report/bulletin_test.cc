// The bulletin screen: code page 437 with the door kit's colours, CR LF
// lines, within 80 by 24, whatever the period held.
#include "report/bulletin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report/log_builder.h"
#include "support/ansi_colours.h"
#include "support/pty_session.h"
#include "terminal/door_kit.h"

namespace tusk::report {
namespace {

namespace ts = tusk::test_support;
using testing::Event;
using testing::LogBuilder;
using testing::UtcZone;

Ledger Read(const std::string &text) {
  LedgerReader reader;
  reader.AddText(text);
  return reader.Close();
}

// The screen's lines as a terminal shows them: escape sequences out, each
// line ended by CR LF, and nothing after the last but the colour reset.
std::vector<std::string> ShownLines(const std::string &screen) {
  EXPECT_TRUE(screen.ends_with(std::string("\r\n") + terminal::kResetColour));
  const std::string body = screen.substr(0, screen.size() - std::strlen(terminal::kResetColour));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = body.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(ts::StripAnsi(body.substr(start, end - start)));
  }
  EXPECT_EQ(start, body.size());
  for (const std::string &line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << ts::Printable(line);
  }
  return lines;
}

void ExpectFits(const std::string &screen) {
  const std::vector<std::string> lines = ShownLines(screen);
  EXPECT_LE(lines.size(), 24u);
  for (const std::string &line : lines) EXPECT_LE(line.size(), 80u) << line;
}

bool Shows(const std::vector<std::string> &lines, const std::string &text) {
  for (const std::string &line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Bulletin, TheRichestTheBiggestWinAndTheSpellsInColour) {
  UtcZone utc;
  LogBuilder log;
  for (const auto &[name, back] : {std::pair{"Grizelda", 900},
                                   {"Sir Testalot", 5790},
                                   {"Barak", 100},
                                   {"`4Red `2Knight", 2000}}) {
    log.Add("1", name, Event::kVisitStarts, {int64_t{500}, int64_t{50}, int64_t{500}})
        .Add("1", name, Event::kChangesBack, {int64_t{back / 10}, int64_t{back}})
        .Add("1", name, Event::kSaved, {int64_t{back}, int64_t{0}});
  }
  log.Add("1", "Sir Testalot", Event::kGamePaid,
          {"Blackjack", int64_t{10}, int64_t{60}, int64_t{579}})
      .Add("1", "Grizelda", Event::kSpell, {"Curse", "Sir Testalot", int64_t{100}});
  const std::string screen = BulletinScreen(Read(log.text));
  ExpectFits(screen);
  const std::vector<std::string> lines = ShownLines(screen);
  EXPECT_TRUE(Shows(lines, "From 2026-12-18 to 2026-12-18"));
  // By gold won, the losers left out; a name shows without its codes.
  EXPECT_TRUE(Shows(lines, "1. Sir Testalot         +5290 gold"));
  EXPECT_TRUE(Shows(lines, "2. Red Knight           +1500 gold"));
  EXPECT_TRUE(Shows(lines, "3. Grizelda             +400 gold"));
  EXPECT_FALSE(Shows(lines, "Barak"));
  EXPECT_TRUE(Shows(lines, "Sir Testalot won 60 BarCoins at Blackjack on a bet of 10, 2026-12-18"));
  EXPECT_TRUE(Shows(lines, "2026-12-18  Grizelda cast Curse on Sir Testalot"));
  // The rule is code page 437's double line, not UTF-8.
  EXPECT_NE(screen.find(std::string(40, '\xcd')), std::string::npos);
  // The colours are the door kit's.
  EXPECT_NE(screen.find(terminal::ColourSequence(15) + "   Sir Testalot "), std::string::npos);
  const std::vector<ts::ColouredText> pieces = ts::DecodeColours(screen);
  bool yellow_gold = false;
  for (const ts::ColouredText &piece : pieces) {
    if (piece.colour == 14 && piece.text == "+5290 ") yellow_gold = true;
  }
  EXPECT_TRUE(yellow_gold) << ts::Describe(pieces);
}

TEST(Bulletin, AQuietPeriod) {
  const std::string screen = BulletinScreen(Read(""));
  ExpectFits(screen);
  const std::vector<std::string> lines = ShownLines(screen);
  EXPECT_TRUE(Shows(lines, "Nothing has happened at the bar."));
  EXPECT_TRUE(Shows(lines, "Nobody left with more gold than they brought."));
  EXPECT_TRUE(Shows(lines, "No game paid a prize."));
  EXPECT_TRUE(Shows(lines, "No spell was cast."));
}

// More spells than lines: the latest ones, and how many came before.
TEST(Bulletin, ManySpellsLongNamesAndBigFiguresStillFit) {
  UtcZone utc;
  LogBuilder log;
  const std::string long_name(60, 'L');
  for (int i = 0; i < 8; ++i) {
    const std::string name = long_name + std::to_string(i);
    log.Add("1", name, Event::kVisitStarts, {int64_t{1}, int64_t{1}, int64_t{1}})
        .Add("1", name, Event::kChangesBack, {int64_t{1}, int64_t{2'000'000'000} + i})
        .Add("1", name, Event::kSaved, {int64_t{2'000'000'000} + i, int64_t{0}});
  }
  log.Add("1", "Winner", Event::kGamePaid,
          {"Five Card Draw", int64_t{2'000'000'000}, int64_t{9'000'000'000'000}, int64_t{0}});
  for (int i = 0; i < 40; ++i) {
    log.Add("1", "Witchy `", Event::kSpell,
            {"Abandonment", "Victim " + std::to_string(i), int64_t{1}});
  }
  const std::string screen = BulletinScreen(Read(log.text));
  ExpectFits(screen);
  const std::vector<std::string> lines = ShownLines(screen);
  EXPECT_EQ(lines.size(), kBulletinLines);
  EXPECT_TRUE(Shows(lines, "Victim 39"));
  EXPECT_FALSE(Shows(lines, "Victim 0 "));
  // The biggest win takes two lines, whole, so one spell fewer shows.
  EXPECT_TRUE(Shows(lines, "... 34 before these"));
  EXPECT_TRUE(Shows(lines, "Witchy ' cast Abandonment on Victim 39"));
  EXPECT_TRUE(Shows(lines, "5. " + std::string(20, 'L') + " +"));
  EXPECT_FALSE(Shows(lines, "6. "));
}

// The lines from the one that shows `start` on, each wrapped line's
// indent taken off and joined with a blank, until a line that is not a
// continuation: what the reader reads as one sentence.
std::string Sentence(const std::vector<std::string> &lines, const std::string &start) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(start) == std::string::npos) continue;
    std::string text = lines[i];
    for (size_t j = i + 1; j < lines.size() && lines[j].starts_with("     "); ++j) {
      text += " " + lines[j].substr(lines[j].find_first_not_of(' '));
    }
    return text;
  }
  return "(not shown: " + start + ")";
}

// A line too long for the screen breaks at a word: a LORD name of the
// longest, the largest bet and prize a table pays, and a small prize whose
// date alone would not fit.
TEST(Bulletin, ALongLineWrapsAtAWordAndKeepsEveryFigureAndDate) {
  UtcZone utc;
  const std::string name = "Sir Lancelot du Lacy";  // 20 characters
  const std::string victim = "Morgana the Fey Queen";
  ASSERT_EQ(name.size(), 20u);
  struct Case {
    const char *game;
    int64_t bet;
    int64_t paid;
  };
  for (const Case &c :
       {Case{"Five Card Draw", 9'999'999, 59'999'994}, Case{"Five Card Draw", 10, 480},
        Case{"Blackjack", 9'999'999, 19'999'998}}) {
    SCOPED_TRACE(std::to_string(c.paid));
    LogBuilder log;
    log.Add("1", name, Event::kVisitStarts,
            {int64_t{2'000'000'000}, int64_t{10'000'000}, int64_t{2'000'000'000}})
        .Add("1", name, Event::kGamePaid, {c.game, c.bet, c.paid, int64_t{70'000'000}})
        .Add("1", name, Event::kSpell, {"Abandonment", victim.substr(0, 20), int64_t{9'999'999}})
        .Add("1", name, Event::kChangesBack, {int64_t{70'000'000}, int64_t{2'100'000'000}})
        .Add("1", name, Event::kSaved, {int64_t{2'100'000'000}, int64_t{0}});
    const std::string screen = BulletinScreen(Read(log.text));
    ExpectFits(screen);
    const std::vector<std::string> lines = ShownLines(screen);
    EXPECT_EQ(Sentence(lines, name + " won"), "   " + name + " won " + std::to_string(c.paid) +
                                                  " BarCoins at " + c.game + " on a bet of " +
                                                  std::to_string(c.bet) + ", 2026-12-18");
    EXPECT_EQ(Sentence(lines, "cast Abandonment"),
              "   2026-12-18  " + name + " cast Abandonment on " + victim.substr(0, 20));
    EXPECT_EQ(Sentence(lines, "1. "), "   1. " + name + " +100000000 gold");
    // Either side of the break, the figures are in the bulletin's yellow.
    int yellow = 0;
    for (const ts::ColouredText &piece : ts::DecodeColours(screen)) {
      if (piece.colour == 14 &&
          (piece.text == std::to_string(c.bet) || piece.text == std::to_string(c.paid) + " ")) {
        ++yellow;
      }
    }
    EXPECT_EQ(yellow, 2) << ts::Describe(ts::DecodeColours(screen));
  }
}

TEST(Bulletin, WrapCodedBreaksAtBlanksOnly) {
  // Short enough: as it is.
  EXPECT_EQ(WrapCoded("`2ab cd", 5, 2), std::vector<std::string>{"`2ab cd"});
  // The break at the last blank that fits; the colour in force carried on.
  EXPECT_EQ(WrapCoded("`2ab `4cd ef", 6, 2), (std::vector<std::string>{"`2ab `4cd", "`4  ef"}));
  EXPECT_EQ(WrapCoded("   abc defgh", 8, 2), (std::vector<std::string>{"   abc", "  defgh"}));
  // Blanks at the break go; a blank right at the edge breaks there.
  EXPECT_EQ(WrapCoded("abcd  efg", 4, 1), (std::vector<std::string>{"abcd", " efg"}));
  // A word wider than a line is the one thing cut.
  EXPECT_EQ(WrapCoded("abcdefgh", 4, 1), (std::vector<std::string>{"abcd", " efg", " h"}));
  // Leading blanks are no place to break.
  EXPECT_EQ(WrapCoded("   abcdef", 6, 1), (std::vector<std::string>{"   abc", " def"}));
}

TEST(Bulletin, CodedTextCutAtTheColumnsThatShow) {
  EXPECT_EQ(FitCoded("`2abc`4def", 4), "`2abc`4d");
  EXPECT_EQ(FitCoded("`2abc`4def", 3), "`2abc");
  EXPECT_EQ(FitCoded("abc", 10), "abc");
  EXPECT_EQ(AnsiOfCoded("`2ab`%c"),
            terminal::ColourSequence(2) + "ab" + terminal::ColourSequence(15) + "c");
}

}  // namespace
}  // namespace tusk::report
