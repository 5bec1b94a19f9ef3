/*
 * Supplies the program's time and its waits from the kernel, all against deadlines on the
 * monotonic clock. SleepUntil is built on the virtual PollUntil and Now, so it works with
 * whichever Clock is in place.
 */
#include "platform/clock.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tusk::platform {

// A signal ends PollUntil early with EINTR, so the loop goes back to the same deadline; another
// error ends the sleep instead of spinning.
void Clock::SleepUntil(TimePoint deadline) {
  while (Now() < deadline) {
    if (PollUntil(nullptr, 0, deadline) < 0 && errno != EINTR) return;
  }
}

long long Clock::WallSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(WallNow().time_since_epoch()).count();
}

Clock::TimePoint RealClock::Now() { return std::chrono::steady_clock::now(); }

Clock::WallTime RealClock::WallNow() { return std::chrono::system_clock::now(); }

namespace {

// The time from now to `deadline`, never below none.
timespec SpanUntil(Clock::TimePoint deadline, Clock::TimePoint now) {
  // A deadline already past becomes a zero span, because ppoll refuses a negative one; 1.5 seconds
  // left become {1, 500000000}.
  const auto left = std::max(deadline - now, Clock::TimePoint::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

}  // namespace

int RealClock::PollUntil(pollfd* fds, size_t count, TimePoint deadline) {
  // Tested first, so a wait without end gets no time limit, even with no descriptors.
  if (deadline == kNever) return ppoll(fds, count, nullptr, nullptr);
  if (count == 0) {
    // A plain sleep, as the kernel shows one (clock_nanosleep), to the
    // deadline itself: steady_clock is CLOCK_MONOTONIC.
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    const timespec at{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
    const int failed = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    if (failed == 0) return 0;
    // clock_nanosleep returns its error instead of setting errno; SleepUntil looks for EINTR
    // there.
    errno = failed;
    return -1;
  }
  const timespec span = SpanUntil(deadline, Now());
  return ppoll(fds, count, &span, nullptr);
}

void RealClock::WaitOnWord(uint32_t* word, uint32_t seen, TimePoint deadline) {
  const timespec span = SpanUntil(deadline, Now());
  // FUTEX_WAIT takes a relative span. The result is dropped, so the caller must look at the word
  // again to learn why the wait ended.
  syscall(SYS_futex, word, FUTEX_WAIT, seen, deadline == kNever ? nullptr : &span, nullptr, 0);
}

}  // namespace tusk::platform
