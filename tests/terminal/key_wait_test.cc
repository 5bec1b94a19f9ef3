/*
 * Checks the arithmetic behind waiting for a key on a test clock, so no real time has to pass. The
 * first test covers how long a wait may sleep given what is due; the second covers how the
 * caller's remaining time falls as the clock is advanced.
 */
#include "terminal/key_wait.h"

#include <gtest/gtest.h>

#include "doubles/test_clock.h"

namespace tusk::terminal {
namespace {

using platform::Clock;
using std::chrono::seconds;

TEST(KeySleep, WakesForWhatIsDueFirst) {
  const Clock::TimePoint never = Clock::kNever;
  platform::TestClock clock;
  struct Case {
    const char* name;
    bool settling;
    bool every_second;
    seconds idle_in;   // from now; a negative count: long past
    seconds limit_in;  // the same; seconds::max(): never due
    int least_ms;
    int most_ms;
  };
  const seconds none = seconds::max();
  // Both bounds are equal in these rows, so each result is exact. A deadline 10 s away gives 10005
  // ms, just past the due time; 3600 s is capped at 60000, and one already past gives 1, not a
  // negative sleep.
  const Case cases[] = {
      {"a lone ESC settles", true, false, seconds(10), seconds(10), 30, 30},
      {"ESC before the status line", true, true, none, none, 30, 30},
      {"the status line's clock", false, true, seconds(10), seconds(10), 1000, 1000},
      {"nothing due: a minute", false, false, none, none, 60000, 60000},
      {"the idle time-out", false, false, seconds(10), none, 10005, 10005},
      {"the time limit", false, false, none, seconds(20), 20005, 20005},
      {"the first of the two", false, false, seconds(30), seconds(20), 20005, 20005},
      {"beyond a minute", false, false, seconds(3600), seconds(7200), 60000, 60000},
      {"already due", false, false, seconds(-5), none, 1, 1},
  };
  for (const Case& c : cases) {
    // seconds::max() is mapped to kNever before any addition, as adding it to the current time
    // could overflow.
    const auto due = [&](seconds in) { return in == none ? never : clock.Now() + in; };
    const int ms =
        KeySleepMs(c.settling, c.every_second, due(c.idle_in), due(c.limit_in), clock.Now());
    EXPECT_GE(ms, c.least_ms) << c.name;
    EXPECT_LE(ms, c.most_ms) << c.name;
  }
}

TEST(RunClock, CountsTheAllowanceFromTheStart) {
  struct Case {
    int allowance;
    int minutes_left;
    long seconds_left;
  };
  const Case cases[] = {{30, 30, 1800}, {1, 1, 60}, {0, 0, 0}};
  for (const Case& c : cases) {
    platform::TestClock time;
    RunClock clock;
    clock.Start(time, c.allowance, true);
    EXPECT_EQ(clock.MinutesLeft(), c.minutes_left) << c.allowance;
    EXPECT_EQ(clock.SecondsLeft(), c.seconds_left) << c.allowance;
    EXPECT_TRUE(clock.watched());
    EXPECT_EQ(clock.Limit() - time.Now(), seconds(c.allowance * 60)) << c.allowance;
    // A minute gone is a minute less; the clock never shows less than none.
    time.Advance(seconds(59));
    // Minutes are rounded up: 59 s into an allowance of 30 minutes, 1741 s are left and still
    // count as 30.
    EXPECT_EQ(clock.MinutesLeft(), c.minutes_left) << c.allowance;
    time.Advance(seconds(1));
    EXPECT_EQ(clock.MinutesLeft(), c.minutes_left - 1) << c.allowance;
    // An allowance of 30 leaves 1740 s here; for 0 the subtraction gives -60, and the expected
    // count is held at 0.
    EXPECT_EQ(clock.SecondsLeft(), std::max(0L, c.seconds_left - 60)) << c.allowance;
  }
}

}  // namespace
}  // namespace tusk::terminal
