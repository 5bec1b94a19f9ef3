// The time seam for tests: a clock that moves only when the test moves it
// (Advance) or when the program waits on it. A wait asks the kernel whether
// its descriptors are ready, without waiting; when none is, its whole time
// passes at once: the clock stands at its deadline, and it returns 0 as the
// kernel's would. So a time-out of minutes runs in a moment, in every
// build, and always after exactly the time the program asked for.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace tusk::platform {

class TestClock final : public Clock {
 public:
  // The wall clock starts at `wall_start`; the monotonic one at an
  // arbitrary point far from zero.
  explicit TestClock(WallTime wall_start = WallTime(std::chrono::seconds(1767225600)));

  void Advance(std::chrono::nanoseconds span);
  // How far the clock has moved since it was made.
  std::chrono::nanoseconds Elapsed() const;
  // The waits whose deadline passed with nothing ready.
  int WaitsTimedOut() const { return waits_timed_out_.load(); }

  TimePoint Now() override;
  WallTime WallNow() override;
  // A wait with no deadline and nothing to watch would never end: it is a
  // fault of the test, and aborts.
  int PollUntil(pollfd* fds, size_t count, TimePoint deadline) override;
  // Returns at once when the word holds another value; else the time
  // passes to the deadline, as a wait that nobody woke.
  void WaitOnWord(uint32_t* word, uint32_t seen, TimePoint deadline) override;

 private:
  TimePoint start_;
  WallTime wall_start_;
  std::atomic<int64_t> elapsed_ns_{0};
  std::atomic<int> waits_timed_out_{0};
};

}  // namespace tusk::platform
