// The real clock's waits end at their deadline, never before it, and at
// once when a descriptor is ready; the kernel's time is the point here, in
// spans of a few milliseconds.
#include "platform/clock.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

namespace tusk::platform {
namespace {

using std::chrono::milliseconds;

TEST(RealClockTest, AWaitEndsAtItsDeadlineOrWhenADescriptorIsReady) {
  RealClock clock;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pollfd p{fds[0], POLLIN, 0};
  for (const milliseconds span : {milliseconds(0), milliseconds(3), milliseconds(20)}) {
    SCOPED_TRACE(span.count());
    const Clock::TimePoint deadline = clock.Now() + span;
    EXPECT_EQ(clock.PollUntil(&p, 1, deadline), 0);
    EXPECT_GE(clock.Now(), deadline);
    const Clock::TimePoint asleep_until = clock.Now() + span;
    clock.SleepUntil(asleep_until);
    EXPECT_GE(clock.Now(), asleep_until);
  }
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  const Clock::TimePoint start = clock.Now();
  EXPECT_EQ(clock.PollUntil(&p, 1, Clock::kNever), 1);
  EXPECT_EQ(clock.PollUntil(&p, 1, start + std::chrono::hours(1)), 1);
  EXPECT_LT(clock.Now() - start, std::chrono::seconds(5));
  close(fds[0]);
  close(fds[1]);

  // A word that no longer holds what was seen: no sleep at all.
  uint32_t word = 7;
  const Clock::TimePoint before = clock.Now();
  clock.WaitOnWord(&word, 6, before + std::chrono::hours(1));
  EXPECT_LT(clock.Now() - before, std::chrono::seconds(5));
  const Clock::TimePoint word_deadline = clock.Now() + milliseconds(5);
  clock.WaitOnWord(&word, 7, word_deadline);
  EXPECT_GE(clock.Now() + milliseconds(1), word_deadline);  // a futex rounds to its own tick
}

TEST(RealClockTest, TheTimeOfDayIsTheSystemsInWholeSeconds) {
  RealClock clock;
  const long long before = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const long long seen = clock.WallSeconds();
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, before + 5);
}

}  // namespace
}  // namespace tusk::platform
