/*
 * Keeps one atomic count of nanoseconds and derives both the monotonic and the wall time from it,
 * so the two move in step. A wait adds to that count whatever is left until its deadline instead
 * of sleeping.
 */
#include "doubles/test_clock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tusk::platform {

TestClock::TestClock(WallTime wall_start)
    : start_(TimePoint(std::chrono::hours(24 * 365))), wall_start_(wall_start) {}

void TestClock::Advance(std::chrono::nanoseconds span) { elapsed_ns_ += span.count(); }

std::chrono::nanoseconds TestClock::Elapsed() const {
  return std::chrono::nanoseconds(elapsed_ns_.load());
}

Clock::TimePoint TestClock::Now() { return start_ + Elapsed(); }

Clock::WallTime TestClock::WallNow() {
  return wall_start_ + std::chrono::duration_cast<WallTime::duration>(Elapsed());
}

int TestClock::PollUntil(pollfd* fds, size_t count, TimePoint deadline) {
  if (deadline == kNever) {
    if (count == 0) {
      std::fputs("TestClock: a wait for ever on nothing\n", stderr);
      std::abort();
    }
    return poll(fds, count, -1);
  }
  const int ready = poll(fds, count, 0);
  // Ready descriptors and the -1 of a failed poll both go back here, before any time passes and
  // without counting as a time-out.
  if (ready != 0) return ready;
  const TimePoint now = Now();
  if (deadline > now) Advance(deadline - now);
  ++waits_timed_out_;
  return 0;
}

void TestClock::WaitOnWord(uint32_t* word, uint32_t seen, TimePoint deadline) {
  if (std::atomic_ref<uint32_t>(*word).load() != seen) return;
  if (deadline == kNever) {
    std::fputs("TestClock: a wait for ever on a word\n", stderr);
    std::abort();
  }
  const TimePoint now = Now();
  // A deadline already past adds nothing, so a late wait cannot turn the clock back.
  if (deadline > now) Advance(deadline - now);
  ++waits_timed_out_;
}

}  // namespace tusk::platform
