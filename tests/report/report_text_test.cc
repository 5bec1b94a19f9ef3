// The plain report: its layout, its width, what it shows of the log's bytes.
#include "report/report_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/log_builder.h"

namespace tusk::report {
namespace {

using testing::Event;
using testing::LogBuilder;
using testing::UtcZone;

// Takes a log text through the reader to the finished ledger. Close comes last because it hands
// over the result. Left empty, the date sets no lower limit; otherwise it is where the period
// starts.
Ledger Read(const std::string& text, std::string since = {}) {
  LedgerReader reader(std::move(since));
  reader.AddText(text);
  return reader.Close();
}

// Besides cutting the text into lines it checks that the text ends with a line feed: the start of
// the next line must then be the end of the text. Without that check a cut-off last line would go
// unmeasured.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line end";
  return lines;
}

// Columns of a UTF-8 line: every character one.
size_t Columns(const std::string& line) {
  size_t n = 0;
  // In UTF-8 the bytes after a character's first have 10 as their top bits, so only the others are
  // counted. The two bytes c3 bc make one column.
  for (unsigned char c : line) n += (c & 0xc0) != 0x80;
  return n;
}

// The figures follow from the log: Sir Testalot came with 6500 gold and saved 5790, so his gold is
// -710. He bet 3 and 10 and was paid 60, and 60 of 13 is 461.5%. Twelve events a second apart run
// from 16:30:05 to 16:30:16, and the junk line is counted apart from them. The visit without a
// name gets its own line below the table.
TEST(ReportText, APeriodsPlayersAndTheHouse) {
  UtcZone utc;
  LogBuilder log;
  log.Add("1", "Sir Testalot", Event::kVisitStarts, {int64_t{6500}, int64_t{650}, int64_t{6500}})
      .Add("1", "Sir Testalot", Event::kPurchase, {int64_t{4}, "Hit points", int64_t{8}})
      .Add("1", "Sir Testalot", Event::kSpell, {"Curse", "Grizelda", int64_t{100}})
      .Add("1", "Sir Testalot", Event::kBartender, {int64_t{10}})
      .Add("1", "Sir Testalot", Event::kGameLost, {"Elimination", int64_t{3}, int64_t{529}})
      .Add("1", "Sir Testalot", Event::kGamePaid,
           {"Blackjack", int64_t{10}, int64_t{60}, int64_t{579}})
      .Add("1", "Sir Testalot", Event::kChangesBack, {int64_t{579}, int64_t{5790}})
      .Add("1", "Sir Testalot", Event::kSaved, {int64_t{5790}, int64_t{0}})
      .Add("2", "Grizelda", Event::kVisitStarts, {int64_t{500}, int64_t{50}, int64_t{500}})
      .Add("2", "Grizelda", Event::kChangesBack, {int64_t{50}, int64_t{500}})
      .Add("2", "Grizelda", Event::kSavedAfter, {"a hang-up", int64_t{500}, int64_t{0}})
      .Add("3", "", Event::kEnds, {"turned away, no node information file"})
      .Raw("junk\n");
  EXPECT_EQ(ReportText(Read(log.text)),
            "Tuskgrave's Bar: the sysop's report\n"
            "Period: 2026-12-18 16:30:05 +0000 to 2026-12-18 16:30:16 +0000\n"
            "Lines: 12 read, 1 could not be read\n"
            "\n"
            "Players: visits and how they ended (left by the exit, cut off, turned away,\n"
            "a run-time error, no end logged), BarCoins bought and changed back, gold won\n"
            "or lost over the saved visits\n"
            "Player       visits left cut away error unended bought back gold\n"
            "Grizelda          1    0   1    0     0       0     50   50    0\n"
            "Sir Testalot      1    1   0    0     0       0    650  579 -710\n"
            "Visits before the node file named a caller: 1 (turned away 1)\n"
            "\n"
            "Where the BarCoins went: games played and won, BarCoins bet and paid out,\n"
            "spent at the black market, the witch and the bartender's table (drinks), and\n"
            "spells cast and received (got)\n"
            "Player       games won bet paid market witch drinks cast got\n"
            "Grizelda         0   0   0    0      0     0      0    0   1\n"
            "Sir Testalot     2   1  13   60      8   100     10    1   0\n"
            "\n"
            "The house         games        BarCoins bet            paid out    payout\n"
            "Blackjack             1                  10                  60    600.0%\n"
            "Elimination           1                   3                   0      0.0%\n"
            "All games             2                  13                  60    461.5%\n");
}

// Even with no events the headings and the house's totals are printed. With nothing bet there is
// no payout to work out, so a dash stands in its place.
TEST(ReportText, AnEmptyPeriodSaysSo) {
  const std::string text = ReportText(Read("", "2027-01-01"));
  EXPECT_NE(text.find("Period: since 2027-01-01, no events logged\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Players: "), std::string::npos);
  EXPECT_NE(text.find("  none\n"), std::string::npos);
  EXPECT_NE(
      text.find("All games             0                   0                   0         -\n"),
      std::string::npos)
      << text;
}

// The largest figures, the longest names and many kinds of game still fit
// in 80 columns, each player's line wrapping into indented ones.
TEST(ReportText, NothingIsWiderThanEightyColumns) {
  UtcZone utc;
  LogBuilder log;
  const std::string long_name(200, 'N');
  // Eighteen nines leave room for adding up: the five payments of this size below come to just
  // under 5 x 10^18, and int64_t holds about 9.2 x 10^18. A larger value here could overflow the
  // totals.
  const int64_t big = INT64_C(999999999999999999);
  log.Add("1", long_name, Event::kVisitStarts, {big, big, big})
      .Add("1", long_name, Event::kChangesBack, {big, -big})
      .Add("1", long_name, Event::kSaved, {-big, int64_t{0}})
      .Add("1", "Gr\x81n \xcd\xcd", Event::kBartender, {big});
  for (const char* game : {"Blackjack", "Elimination", "Five Card Draw", "A Game Of A Long Name"}) {
    log.Add("2", "Barak", Event::kGamePaid, {game, big, big, big});
  }
  // One coin bet against an enormous payment pushes the percentage past what its column shows, so
  // the report prints ">999999%".
  log.Add("2", "Barak", Event::kGamePaid, {"Tiny", int64_t{1}, big, int64_t{0}});
  const std::string text = ReportText(Read(log.text));
  for (const std::string& line : Lines(text)) {
    // Measured in columns, not bytes, since a double line character from the log's code page takes
    // three bytes in UTF-8 but one place on the screen.
    EXPECT_LE(Columns(line), kReportWidth) << line;
  }
  // Code page 437 as UTF-8: the log's bytes never reach the terminal raw.
  EXPECT_NE(text.find("\nGr\xc3\xbcn \xe2\x95\x90\xe2\x95\x90    "), std::string::npos) << text;
  // Every figure whole, in a second part of the table where it must.
  EXPECT_NE(text.find(" 999999999999999999 -1999999999999999998\n"), std::string::npos) << text;
  for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n') << int{c};
  EXPECT_NE(text.find("Tiny"), std::string::npos);
  EXPECT_NE(text.find(">999999%"), std::string::npos) << text;
}

// The players' table: the name shortened to what the figures leave, the
// figures right-aligned under their headings, a column as wide as its
// widest figure.
TEST(ReportText, APlayersTableShortensANameNeverAFigure) {
  const std::string_view headings[] = {"visits", "gold"};
  const std::vector<TableRow> rows = {
      {"Sir Lancelot du Lacy", {"3", "+59999994"}},
      {"Al", {"12", "-7"}},
  };
  // The name takes 20 columns, visits a space and the 6 of its heading, gold a space and the 9 of
  // "+59999994": 37 in all, well inside 80.
  EXPECT_EQ(TableLines("Player", headings, rows, 80),
            (std::vector<std::string>{"Player               visits      gold",
                                      "Sir Lancelot du Lacy      3 +59999994",
                                      "Al                       12        -7"}));
  // Too narrow for the whole name: the name gives way.
  EXPECT_EQ(
      TableLines("Player", headings, rows, 30),
      (std::vector<std::string>{"Player        visits      gold", "Sir Lancelot~      3 +59999994",
                                "Al                12        -7"}));
  // Narrower than a name of 12 and both columns: the columns that do not fit
  // go on below, in the width.
  EXPECT_EQ(TableLines("Player", headings, rows, 20),
            (std::vector<std::string>{"Player        visits", "Sir Lancelot~      3",
                                      "Al                12", "", "Player          gold",
                                      "Sir Lance~ +59999994", "Al                -7"}));
  // The tilde counts towards the length, so four columns leave three letters. A text that already
  // fits is returned unchanged.
  EXPECT_EQ(ShortenedTo("abcdef", 4), "abc~");
  EXPECT_EQ(ShortenedTo("abc", 4), "abc");
}

TEST(ReportText, PiecesWrapIntoIndentedLines) {
  // Pieces on one line are two spaces apart: 3 + 2 + 4 fills the 9 columns exactly, and the next
  // piece starts an indented line.
  EXPECT_EQ(WrapPieces({"abc", "defg", "hi"}, 9, 2),
            (std::vector<std::string>{"abc  defg", "  hi"}));
  // A piece wider than a whole line is cut to the width and its rest is lost, not carried over.
  EXPECT_EQ(WrapPieces({"abcdefghijkl", "x"}, 9, 2),
            (std::vector<std::string>{"abcdefghi", "  x"}));
  // On an indented line the cut comes sooner: the 2 columns of indent leave 7 for the piece.
  EXPECT_EQ(WrapPieces({"a", "bcdefghijkl"}, 9, 2), (std::vector<std::string>{"a", "  bcdefgh"}));
  // No pieces give no lines at all, not one empty line.
  EXPECT_EQ(WrapPieces({}, 9, 2), std::vector<std::string>{});
}

// The amount paid comes first and the amount bet second. A bet of zero gives a dash, whatever was
// paid, as there is nothing to divide by.
TEST(ReportText, PayoutAsAPercentage) {
  EXPECT_EQ(Percentage(60, 10), "600.0%");
  EXPECT_EQ(Percentage(1, 3), "33.3%");
  EXPECT_EQ(Percentage(0, 7), "0.0%");
  EXPECT_EQ(Percentage(5, 0), "-");
}

}  // namespace
}  // namespace tusk::report
