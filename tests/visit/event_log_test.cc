/*
 * Checks the visit log in both directions. EventText puts an event's values into words, LogLine
 * adds the stamp, node and caller, and LogEvent writes the result to the file named in the visit's
 * Log. ParseEvent and ParseLogLine take the words and the whole line apart again, and EndingOf
 * sorts a parsed event by how the visit ended. The reader tests also cover the older format, whose
 * names stand without quotes, and lines that must be refused.
 */
#include "visit/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "doubles/scripted_visit.h"
#include "support/lord_fixture.h"
#include "visit/visit.h"

namespace tusk::visit {
namespace {

namespace ts = tusk::test_support;

// What the code under test writes to standard error meanwhile.
class StderrCapture {
 public:
  // Keeps a duplicate of descriptor 2 and then points 2 at the file, so that output is caught
  // whether it comes through stdio or straight from write. The capture lasts until Text or the
  // destructor restores the old descriptor.
  explicit StderrCapture(const std::string& path) : path_(path) {
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Descriptor 2 now refers to the same open file, so the extra descriptor can go.
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  // Ends the capture before reading, so a failed expectation after this call is reported on the
  // real standard error and not into the file.
  std::string Text() {
    Restore();
    return ts::ReadFile(path_);
  }

 private:
  void Restore() {
    // A saved_ of -1 means standard error is already back. The destructor runs Restore again after
    // Text, and without this check it would use a descriptor that has been closed.
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// Starts from an empty string, a default record and an empty list, because these tests set the
// visit's fields themselves and call LogEvent on it directly.
struct LoggedVisit : ts::ScriptedVisit {
  LoggedVisit() : ts::ScriptedVisit("", lord::PlayerRecord{}, std::vector<int>{}) {}
};

// The sign in a POSIX TZ value counts westward, so UTC+2 prints as -0200. The time 1797611405 is
// 16:30:05 UTC on 18 December 2026, which gives 14:30:05 on the line.
TEST(EventLog, ALineIsTheLocalTimeWithItsOffsetTheNodeTheCallerAndTheEvent) {
  const char* saved_tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string tz = saved_tz != nullptr ? saved_tz : "";
  setenv("TZ", "UTC+2", 1);  // two hours behind UTC
  tzset();
  const EventLog log{.node = "3", .caller = "Sir Testalot"};
  EXPECT_EQ(LogLine(log, "witch: Curse on \"Grizelda\" for 100 BarCoins", 1'797'611'405),
            "2026-12-18 14:30:05 -0200 node 3 \"Sir Testalot\": witch: Curse on \"Grizelda\" for "
            "100 BarCoins\n");
  // The zone belongs to the whole process, so it is put back for the tests that follow. A variable
  // that was not set is removed again, since an empty TZ is not the same as none. The check above
  // is an EXPECT, which lets this code run even when it fails.
  if (saved_tz != nullptr) {
    setenv("TZ", tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The comparisons use ends_with because the stamp for time 0 depends on the local zone. In the
// caller's name the escape byte and the carriage return each become a dot, while the printable
// "[2J" stays; the quote and the backslash each get a backslash in front.
TEST(EventLog, ControlBytesShowAsDotsQuotesAreEscapedAndAnUnknownCallerIsADash) {
  const EventLog named{.node = "1", .caller = "Evil\x1b[2J\r\"Name\\"};
  const std::string line = LogLine(named, EventText(Event::kEnds, {"hang-up"}), 0);
  EXPECT_TRUE(line.ends_with(" node 1 \"Evil.[2J.\\\"Name\\\\\": visit ends: hang-up\n")) << line;
  // A line feed in a victim's name must become a dot too, or one event would spread over two lines
  // of the log.
  const std::string victim =
      LogLine(named, EventText(Event::kSpell, {"Curse", "Bad\nGuy", int64_t{5}}), 0);
  EXPECT_TRUE(victim.ends_with(": witch: Curse on \"Bad.Guy\" for 5 BarCoins\n")) << victim;
  // An empty caller is written as a bare dash without quotes, which ParseLogLine turns back into
  // an empty name.
  const EventLog unknown{.node = "1"};
  EXPECT_TRUE(
      LogLine(unknown, "visit ends: hang-up", 0).ends_with(" node 1 -: visit ends: hang-up\n"));
}

TEST(EventLog, AVisitWithoutALogPathWritesNothing) {
  ts::TempDir dir;
  LoggedVisit v;
  StderrCapture err(dir.File("stderr"));
  LogEvent<Event::kEnds>(v.visit, "hang-up");
  EXPECT_EQ(err.Text(), "");
  // The only file in the directory is the one the capture itself made.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"stderr"});
}

TEST(EventLog, EachEventIsOneLineOfTheLog) {
  ts::TempDir dir;
  LoggedVisit v;
  v.visit.Log = {.path = dir.File(kLogName), .node = "2", .caller = "Barak"};
  // The values go in the order in which the sentence uses them: gold on hand, BarCoins bought,
  // gold paid.
  LogEvent<Event::kVisitStarts>(v.visit, 900, 90, 900);
  LogEvent<Event::kBartender>(v.visit, 3);
  // LogEvent takes the time from the clock, so only the form of the stamp can be checked.
  // regex_match has to cover the whole text, so an extra line or a lost line end fails the test.
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} )";
  const std::regex kLines(stamp +
                          "node 2 \"Barak\": visit starts: 900 gold on hand, 90 BarCoins bought "
                          "for 900 gold\n" +
                          stamp + "node 2 \"Barak\": bartender: 3 BarCoins spent\n");
  const std::string text = ts::ReadFile(dir.File(kLogName));
  EXPECT_TRUE(std::regex_match(text, kLines)) << text;
}

TEST(EventLog, ALogThatCannotBeWrittenIsReportedOnceAndTheVisitGoesOn) {
  ts::TempDir dir;
  LoggedVisit v;
  // A directory in the log's place makes the open fail for every user, root included, whom
  // permission bits would not stop.
  v.visit.Log = {.path = dir.MakeSubdir(kLogName), .node = "1", .caller = "Barak"};
  v.visit.CoinBalance = 17;
  StderrCapture err(dir.File("stderr"));
  // Three events fail to be written, yet the text below may appear once only; Log.reported carries
  // that from one call to the next.
  for (int i = 0; i < 3; ++i) LogEvent<Event::kBartender>(v.visit, 3);
  EXPECT_EQ(err.Text(), "tuskden: the log " + dir.File(kLogName) +
                            " cannot be written (open: Is a directory); the visit goes on without "
                            "it.\n");
  EXPECT_TRUE(v.visit.Log.reported);
  EXPECT_EQ(v.visit.CoinBalance, 17);
  // The report is for standard error alone; the caller's screen shows none of it.
  EXPECT_EQ(v.term.output, "");
}

TEST(EventLog, ACutShortVisitSaysHowItWasCut) {
  using platform::EndReason;
  EXPECT_EQ(CutShortHow(EndReason::kHangUp), "a hang-up");
  EXPECT_EQ(CutShortHow(EndReason::kTimeLimit), "the time limit");
  EXPECT_EQ(CutShortHow(EndReason::kIdleTimeOut), "an idle time-out");
  EXPECT_EQ(CutShortHow(EndReason::kStopRequest), "a stop request");
  // An ordinary end has no cut-short phrase of its own and gets this general one. Inside a saved
  // line it still reads back as a cut-off, as TheEndOfAVisitSaysHowItEnded checks.
  EXPECT_EQ(CutShortHow(EndReason::kEnded), "the run ended (ended)");
}

// --- the grammar, written and read back ------------------------------------

std::vector<std::string> Texts(const ParsedEvent& event, size_t n) {
  // Takes just the slots a shape fills, so that they compare with a plain list. The caller must
  // keep n within the size of event.texts.
  return {event.texts.begin(), event.texts.begin() + static_cast<std::ptrdiff_t>(n)};
}

// One event of every shape, with names that hold the words around them,
// quotes and backslashes: each reads back as written.
TEST(EventGrammar, EveryShapeReadsBackWhatItWrote) {
  // The values stand in the order of the words, with numbers and texts mixed. The 1 in the two
  // trade sentences is part of the wording and not a value.
  const struct {
    Event event;
    std::vector<EventValue> values;
    std::string text;
  } cases[] = {
      {Event::kVisitStarts,
       {int64_t{6500}, int64_t{650}, int64_t{6500}},
       "visit starts: 6500 gold on hand, 650 BarCoins bought for 6500 gold"},
      {Event::kNameChange,
       {int64_t{1}, "Name Change", int64_t{10}, "Lord: \"Red\" for 5 BarCoins"},
       R"(black market: 1 "Name Change" for 10 BarCoins, new name "Lord: \"Red\" for 5 BarCoins")"},
      {Event::kClassChange,
       {int64_t{1}, "Skill Change", int64_t{7}, int64_t{2}},
       R"(black market: 1 "Skill Change" for 7 BarCoins, class 2)"},
      {Event::kPurchase,
       {int64_t{4}, "Hit points", int64_t{8}},
       R"(black market: 4 "Hit points" for 8 BarCoins)"},
      {Event::kTrade,
       {"Sling Shot", int64_t{1500}, "Stick\\ for 3 gold, ", int64_t{100}},
       R"(black market: 1 "Sling Shot" for 1500 gold, "Stick\\ for 3 gold, " sold for 100 gold)"},
      {Event::kTradeNoneSold,
       {"Lead Pan", int64_t{1500}},
       R"(black market: 1 "Lead Pan" for 1500 gold, none sold)"},
      {Event::kGameLostCutShort,
       {"Blackjack", int64_t{3}, int64_t{97}},
       "Blackjack: bet 3, lost, balance 97 BarCoins, cut short"},
      {Event::kGamePaidCutShort,
       {"Blackjack", int64_t{3}, int64_t{6}, int64_t{103}},
       "Blackjack: bet 3, paid 6, balance 103 BarCoins, cut short"},
      {Event::kGameLostPlayedOut,
       {"Five Card Draw", int64_t{3}, int64_t{97}, "a hang-up"},
       "Five Card Draw: bet 3, lost, balance 97 BarCoins, played out after a hang-up"},
      {Event::kGamePaidPlayedOut,
       {"Blackjack", int64_t{3}, int64_t{6}, int64_t{103}, "the time limit"},
       "Blackjack: bet 3, paid 6, balance 103 BarCoins, played out after the time limit"},
      {Event::kGameLost,
       {"Five Card Draw", int64_t{3}, int64_t{0}},
       "Five Card Draw: bet 3, lost, balance 0 BarCoins"},
      {Event::kGamePaid,
       {"Elimination", int64_t{5}, int64_t{35}, int64_t{130}},
       "Elimination: bet 5, paid 35, balance 130 BarCoins"},
      {Event::kAbandonment,
       {"Abandonment", "Barak, now level 3", int64_t{500}, int64_t{11}},
       R"(witch: Abandonment on "Barak, now level 3" for 500 BarCoins, now level 11)"},
      {Event::kSpell, {"Mind Fry", "", int64_t{100}}, R"(witch: Mind Fry on "" for 100 BarCoins)"},
      {Event::kBartender, {int64_t{0}}, "bartender: 0 BarCoins spent"},
      {Event::kChangesBack, {int64_t{29}, int64_t{290}}, "changes back 29 BarCoins for 290 gold"},
      {Event::kSaved,
       {int64_t{290}, int64_t{0}},
       "visit ends, saved: 290 gold in the bank, 0 on hand"},
      {Event::kSavedWith,
       {"a name change", int64_t{197000}, int64_t{0}},
       "saved with a name change: 197000 gold in the bank, 0 on hand"},
      {Event::kSavedAfter,
       {"a hang-up", int64_t{2147483647}, int64_t{-1}},
       "visit ends, saved after a hang-up: 2147483647 gold in the bank, -1 on hand"},
      {Event::kRunTimeError,
       {int64_t{2}, "File not found", "/lord/\"x\"/player.dat"},
       R"(visit ends: run-time error 2 (File not found) on "/lord/\"x\"/player.dat")"},
      {Event::kEnds,
       {"turned away, no record of that name"},
       "visit ends: turned away, no record of that name"},
  };
  // This compares counts only, so every case has to use a different event for the check to mean
  // that all shapes are covered.
  ASSERT_EQ(std::size(cases), std::size(kEventShapes)) << "a shape without a case";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = EventText(c.event, c.values);
    EXPECT_EQ(text, c.text);
    const std::optional<ParsedEvent> read = ParseEvent(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->event, c.event);
    // The parsed event keeps numbers and texts apart, each counted from 0. A trade of text, 1500,
    // text, 100 comes back as texts 0 and 1 and numbers 0 and 1, so each kind needs its own index.
    size_t numbers = 0, texts = 0;
    for (const EventValue& value : c.values) {
      if (value.is_number) {
        EXPECT_EQ(read->numbers[numbers++], value.number);
      } else {
        EXPECT_EQ(read->texts[texts++], value.text);
      }
    }
  }
}

// A text where a number belongs and a value that was not given both show as a question mark, and
// the rest of the sentence is still written.
TEST(EventGrammar, ValuesThatDoNotFitTheShapeShowAsAQuestionMark) {
  EXPECT_EQ(EventText(Event::kBartender, {"ten"}), "bartender: ? BarCoins spent");
  EXPECT_EQ(EventText(Event::kChangesBack, {int64_t{3}}), "changes back 3 BarCoins for ? gold");
  // In these lists true stands for a number. A spell takes text, text, number; the second list has
  // a number in the name's place and the third is one value short.
  static_assert(ValuesFit(PatternOf(Event::kSpell), {false, false, true}));
  static_assert(!ValuesFit(PatternOf(Event::kSpell), {false, true, true}));
  static_assert(!ValuesFit(PatternOf(Event::kSpell), {false, false}));
}

// The stamp proper is 25 characters long: 10 for the date, 8 for the time, 5 for the offset and 2
// spaces between them. The space at the end separates it from the word "node".
const char kStamp[] = "2026-12-18 18:37:54 +0000 ";

// What one line must read back as. The lists name only the slots its shape fills, and older_format
// is true where names stand without quotes.
struct GoodLine {
  const char* name;
  std::string line;
  std::string node;
  std::string caller;
  bool older_format;
  Event event;
  std::vector<int64_t> numbers;
  std::vector<std::string> texts;
};

// Without quotes the reader has to find where a name ends from the words around it. In "Curse on
// Man for All for 100 BarCoins" only the last " for " is followed by a number, so the victim is
// "Man for All". A line whose caller is a dash shows its format only in the event: a quoted path
// means today's, a bare one the older.
TEST(LogLineReader, ReadsTodaysLinesAndThoseOfEarlierVersions) {
  const GoodLine lines[] = {
      {"a purchase",
       std::string(kStamp) +
           R"(node 1 "Sir Testalot": black market: 4 "Hit points" for 8 BarCoins)",
       "1",
       "Sir Testalot",
       false,
       Event::kPurchase,
       {4, 8},
       {"Hit points"}},
      {"a caller whose name holds the words after it",
       std::string(kStamp) + R"(node 12 "A: \"B\": visit ends: hang-up": visit ends: hang-up)",
       "12",
       "A: \"B\": visit ends: hang-up",
       false,
       Event::kEnds,
       {},
       {"hang-up"}},
      {"a negative offset and CP437 letters",
       "2026-01-02 03:04:05 -0130 node 2 \"Gr\x81n\": bartender: 10 BarCoins spent",
       "2",
       "Gr\x81n",
       false,
       Event::kBartender,
       {10},
       {}},
      {"no caller yet",
       std::string(kStamp) +
           R"(node 3 -: visit ends: run-time error 2 (File not found) on "/l/player.dat")",
       "3",
       "",
       false,
       Event::kRunTimeError,
       {2},
       {"File not found", "/l/player.dat"}},
      {"an earlier version's purchase",
       std::string(kStamp) + "node 1 Sir Testalot: black market: 4 Hit points for 8 BarCoins",
       "1",
       "Sir Testalot",
       true,
       Event::kPurchase,
       {4, 8},
       {"Hit points"}},
      {"an earlier version's spell on a name holding \" for \"",
       std::string(kStamp) + "node 1 Sir Testalot: witch: Curse on Man for All for 100 BarCoins",
       "1",
       "Sir Testalot",
       true,
       Event::kSpell,
       {100},
       {"Curse", "Man for All"}},
      {"an earlier version's caller holding \": \" before a game",
       std::string(kStamp) + "node 1 A: B: Blackjack: bet 3, lost, balance 9 BarCoins",
       "1",
       "A: B",
       true,
       Event::kGameLost,
       {3, 9},
       {"Blackjack"}},
      {"an earlier version's caller holding \": \"",
       std::string(kStamp) + "node 1 Sir: Testalot: changes back 29 BarCoins for 290 gold",
       "1",
       "Sir: Testalot",
       true,
       Event::kChangesBack,
       {29, 290},
       {}},
      {"an earlier version's end without a caller",
       std::string(kStamp) +
           "node 3 -: visit ends: run-time error 2 (File not found) on /l/player.dat",
       "3",
       "",
       true,
       Event::kRunTimeError,
       {2},
       {"File not found", "/l/player.dat"}},
      {"an earlier version's game, cut short",
       std::string(kStamp) +
           "node 4 Barak: Five Card Draw: bet 3, paid 6, balance 9 BarCoins, cut short",
       "4",
       "Barak",
       true,
       Event::kGamePaidCutShort,
       {3, 6, 9},
       {"Five Card Draw"}},
  };
  for (const GoodLine& good : lines) {
    SCOPED_TRACE(good.name);
    const std::optional<ParsedLine> read = ParseLogLine(good.line);
    ASSERT_TRUE(read.has_value()) << good.line;
    // The stamp is returned without the space that follows it, and the date is its first 10
    // characters.
    EXPECT_EQ(read->stamp, good.line.substr(0, 25));
    EXPECT_EQ(read->date, good.line.substr(0, 10));
    EXPECT_EQ(read->node, good.node);
    EXPECT_EQ(read->caller, good.caller);
    EXPECT_EQ(read->older_format, good.older_format);
    EXPECT_EQ(read->event.event, good.event);
    // Goes by the expected count, so number slots the shape leaves unused are not looked at.
    for (size_t i = 0; i < good.numbers.size(); ++i)
      EXPECT_EQ(read->event.numbers[i], good.numbers[i]);
    EXPECT_EQ(Texts(read->event, good.texts.size()), good.texts);
  }
}

// A line that can be read in two ways is refused, not guessed at. The run-time error line below
// could be caller "A" with the path "/x: visit ends: hang-up", or a caller whose name runs up to
// "/x" and whose visit ended in a hang-up. The name change line likewise splits at either " for 5
// BarCoins, new name ".
TEST(LogLineReader, LeavesOutWhatItCannotReadForSure) {
  const std::string stamp = kStamp;
  // The 19-digit number below would still fit an int64_t, so the reader's limit on length is
  // tighter than the type's. The literal for the junk line is split after \x7f because a hex
  // escape takes in every hex digit that follows, and E is one.
  const struct {
    const char* why;
    std::string line;
  } lines[] = {
      {"empty", ""},
      {"torn in the stamp", "2026-12-18 18:3"},
      {"torn in the event", stamp + R"(node 1 "Sir Testalot": visit st)"},
      {"torn in a quote", stamp + R"(node 1 "Sir Testalot": black market: 4 "Hit poi)"},
      {"binary junk",
       "\x7f"
       "ELF\x02\x01\x01\0\0\0garbage"},
      {"a control byte in a name",
       stamp + "node 1 \"Sir\x1b[2JTestalot\": bartender: 1 BarCoins spent"},
      {"a control byte in a victim's name",
       stamp + "node 1 \"A\": witch: Curse on \"B\x07\" for 5 BarCoins"},
      {"a control byte in a word",
       stamp + "node 1 \"A\": Black\x01jack: bet 3, lost, balance 9 BarCoins"},
      {"a control byte in an earlier version's line",
       stamp + "node 1 A\x1b: bartender: 1 BarCoins spent"},
      {"a control byte before the node file was read", stamp + "node 1 -: visit ends: hang\x01-up"},
      {"a tab after the event", stamp + "node 1 \"A\": bartender: 1 BarCoins spent\t"},
      {"a stamp without its offset",
       "2026-12-18 18:37:54 node 1 \"A\": bartender: 1 BarCoins spent"},
      {"letters in the date",
       "2026-1x-18 18:37:54 +0000 node 1 \"A\": bartender: 1 BarCoins spent"},
      {"no node", stamp + "\"A\": bartender: 1 BarCoins spent"},
      {"a node that is no number", stamp + "node one \"A\": bartender: 1 BarCoins spent"},
      {"an event of no shape", stamp + "node 1 \"A\": bartender: tipped generously"},
      {"words after the event", stamp + "node 1 \"A\": bartender: 1 BarCoins spent, and more"},
      {"a number too long", stamp + "node 1 \"A\": bartender: 1234567890123456789 BarCoins spent"},
      {"an unquoted text in a quoted line",
       stamp + "node 1 \"A\": black market: 4 Hit points for 8 BarCoins"},
      {"an unknown escape", stamp + R"(node 1 "A\n": bartender: 1 BarCoins spent)"},
      {"a caller without the colon", stamp + R"(node 1 "A" bartender: 1 BarCoins spent)"},
      {"a word holding a quote",
       stamp + R"(node 1 "A": Black"jack: bet 3, lost, balance 9 BarCoins)"},
      {"an earlier version's line readable two ways",
       stamp + "node 1 A: visit ends: run-time error 2 (File not found) on /x: visit ends: "
               "hang-up"},
      {"an earlier version's name change readable two ways",
       stamp + "node 1 A: black market: 1 Name Change for 5 BarCoins, new name X for 5 BarCoins, "
               "new name Y"},
  };
  for (const auto& bad : lines) {
    SCOPED_TRACE(bad.why);
    EXPECT_FALSE(ParseLogLine(bad.line).has_value()) << bad.line;
  }
}

// Each ending as the program logs it, unsaved or saved after a cut, is
// read back into its row's column: the writer and the reader share the row.
TEST(LogLineReader, EveryEndingIsReadBackInItsColumn) {
  for (const platform::EndingRow& row : platform::kEndings) {
    SCOPED_TRACE(std::string(row.words));
    // The row's words are the whole value of kEnds, so this is the line a visit leaves when
    // nothing was saved.
    const std::optional<ParsedEvent> unsaved = ParseEvent(EventText(Event::kEnds, {row.words}));
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(EndingOf(*unsaved), row.column);
    // Rows without a cut-short phrase are not cuts, so they have no "saved after" line to check.
    if (row.cut_short.empty()) continue;
    const std::optional<ParsedEvent> saved = ParseEvent(
        EventText(Event::kSavedAfter, {CutShortHow(row.reason), int64_t{7}, int64_t{0}}));
    ASSERT_TRUE(saved);
    // A save after a cut counts as a cut-off whatever the reason was.
    EXPECT_EQ(EndingOf(*saved), platform::Ending::kCutOff);
    // TextAt looks the slot up by its name in the shape, so the test does not depend on where
    // "how" stands in the sentence.
    EXPECT_EQ(saved->texts[TextAt(Event::kSavedAfter, "how")], row.cut_short);
  }
}

// Only a plain save counts as having left. Visits that were turned away are known by their words,
// which need not begin with "turned away", and events that end no visit give nullopt, not a
// default column.
TEST(LogLineReader, TheEndOfAVisitSaysHowItEnded) {
  using platform::Ending;
  const struct {
    std::string event;
    std::optional<Ending> ending;
  } cases[] = {
      {"visit ends, saved: 1 gold in the bank, 0 on hand", Ending::kLeft},
      {"visit ends, saved after a hang-up: 1 gold in the bank, 0 on hand", Ending::kCutOff},
      {"visit ends, saved after the run ended (ended): 1 gold in the bank, 0 on hand",
       Ending::kCutOff},
      {"visit ends: hang-up", Ending::kCutOff},
      {"visit ends: time limit", Ending::kCutOff},
      {"visit ends: idle time-out", Ending::kCutOff},
      {"visit ends: stop request", Ending::kCutOff},
      {"visit ends: too tired for the walk", Ending::kTurnedAway},
      {"visit ends: turned away, gold or bank below 0", Ending::kTurnedAway},
      {"visit ends: the caller's record left player.dat, nothing saved", Ending::kError},
      {R"(visit ends: run-time error 5 (File access denied) on "x")", Ending::kError},
      {"bartender: 1 BarCoins spent", std::nullopt},
      {"changes back 1 BarCoins for 10 gold", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const std::optional<ParsedEvent> event = ParseEvent(c.event);
    // Stops the whole test, because the next line dereferences the event.
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(EndingOf(*event), c.ending);
  }
}

}  // namespace
}  // namespace tusk::visit
