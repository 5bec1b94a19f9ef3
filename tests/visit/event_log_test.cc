/*
 * Checks the text of a log line with LogLine, which is given the time, and the writing of it with
 * LogEvent, which stamps the line itself. The LogEvent tests work in a temporary directory and
 * read back the log or the captured standard error. Capture lasts from the construction of
 * StderrCapture until its first Text call or its destruction.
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
  explicit StderrCapture(const std::string& path) : path_(path) {
    // Keeps the original standard error open under another number, so that Restore can put it
    // back.
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  // Ends the capture before reading, so anything written later goes to the original standard
  // error.
  std::string Text() {
    Restore();
    return ts::ReadFile(path_);
  }

 private:
  void Restore() {
    // Makes a second call harmless, as when the destructor runs after Text.
    if (saved_ < 0) return;
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

struct LoggedVisit : ts::ScriptedVisit {
  LoggedVisit() : ts::ScriptedVisit("", lord::PlayerRecord{}, std::vector<int>{}) {}
};

TEST(EventLog, ALineIsTheLocalTimeWithItsOffsetTheNodeTheCallerAndTheEvent) {
  const char* saved_tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; after that the pointer serves
  // only to tell unset from empty.
  const std::string tz = saved_tz != nullptr ? saved_tz : "";
  setenv("TZ", "UTC+2", 1);  // two hours behind UTC
  tzset();
  const EventLog log{.node = "3", .caller = "Sir Testalot"};
  // The time is 16:30:05 UTC, so 14:30:05 at offset -0200.
  EXPECT_EQ(LogLine(log, "witch: Curse on Grizelda for 100 BarCoins", 1'797'611'405),
            "2026-12-18 14:30:05 -0200 node 3 Sir Testalot: witch: Curse on Grizelda for 100 "
            "BarCoins\n");
  if (saved_tz != nullptr) {
    setenv("TZ", tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(EventLog, ControlBytesShowAsDotsAndAnUnknownCallerAsADash) {
  const EventLog named{.node = "1", .caller = "Evil\x1b[2J\rName"};
  const std::string line = LogLine(named, "witch: Curse on Bad\nGuy", 0);
  // Only the end is compared, since the stamp for time 0 depends on the local zone. The escape
  // byte becomes a dot but the printable "[2J" stays.
  EXPECT_TRUE(line.ends_with(" node 1 Evil.[2J.Name: witch: Curse on Bad.Guy\n")) << line;
  const EventLog unknown{.node = "1"};
  EXPECT_TRUE(
      LogLine(unknown, "visit ends: hang-up", 0).ends_with(" node 1 -: visit ends: hang-up\n"));
}

TEST(EventLog, AVisitWithoutALogPathWritesNothing) {
  ts::TempDir dir;
  LoggedVisit v;
  StderrCapture err(dir.File("stderr"));
  LogEvent(v.visit, "visit starts");
  EXPECT_EQ(err.Text(), "");
  // The capture file is the sole entry, so no log was created.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"stderr"});
}

TEST(EventLog, EachEventIsOneLineOfTheLog) {
  ts::TempDir dir;
  LoggedVisit v;
  v.visit.Log = {.path = dir.File(kLogName), .node = "2", .caller = "Barak"};
  LogEvent(v.visit, "visit starts: 900 gold on hand, 90 BarCoins bought for 900 gold");
  LogEvent(v.visit, "bartender: 3 BarCoins spent");
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} )";
  const std::regex kLines(stamp +
                          "node 2 Barak: visit starts: 900 gold on hand, 90 BarCoins bought for "
                          "900 gold\n" +
                          stamp + "node 2 Barak: bartender: 3 BarCoins spent\n");
  const std::string text = ts::ReadFile(dir.File(kLogName));
  // The whole text has to match, so an extra or missing line fails too.
  EXPECT_TRUE(std::regex_match(text, kLines)) << text;
}

TEST(EventLog, ALogThatCannotBeWrittenIsReportedOnceAndTheVisitGoesOn) {
  ts::TempDir dir;
  LoggedVisit v;
  // A directory at the log's path makes the open fail, even for root.
  v.visit.Log = {.path = dir.MakeSubdir(kLogName), .node = "1", .caller = "Barak"};
  v.visit.CoinBalance = 17;
  StderrCapture err(dir.File("stderr"));
  for (int i = 0; i < 3; ++i) LogEvent(v.visit, "bartender: 3 BarCoins spent");
  // Three events, yet the exact comparison allows a single message.
  EXPECT_EQ(err.Text(), "tuskden: the log " + dir.File(kLogName) +
                            " cannot be written (open: Is a directory); the visit goes on without "
                            "it.\n");
  EXPECT_TRUE(v.visit.Log.reported);
  EXPECT_EQ(v.visit.CoinBalance, 17);
  EXPECT_EQ(v.term.output, "");
}

}  // namespace
}  // namespace tusk::visit
