// The time seam: the monotonic time every time-out, grace, age and pace of
// the program is measured on, the wall time (the log's stamps, the
// generator's reseed), and every wait with a time-out. RealClock is the
// one the program runs on, made once by main; tests put TestClock
// (tests/doubles) in its place, whose time moves only when the test moves
// it or the program waits on it, so a five-minute time-out passes in a
// moment in every build. As LevelDB's Env::NowMicros and
// SleepForMicroseconds.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tusk::platform {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;
  // The deadline of a wait that only an event ends.
  static constexpr TimePoint kNever = TimePoint::max();

  virtual ~Clock() = default;

  // The monotonic time.
  virtual TimePoint Now() = 0;
  // The time of day.
  virtual WallTime WallNow() = 0;
  // poll(2) on `fds` until one of them is ready or `deadline` comes: poll's
  // result, 0 at the deadline, -1 with errno set (EINTR: a signal woke it).
  // With no descriptors it is a sleep until the deadline or a signal.
  virtual int PollUntil(pollfd* fds, size_t count, TimePoint deadline) = 0;
  // Sleeps on the word `word` of memory shared between processes while it
  // holds `seen`, until another process wakes it (FUTEX_WAKE) or
  // `deadline`; at once when it holds another value already.
  virtual void WaitOnWord(uint32_t* word, uint32_t seen, TimePoint deadline) = 0;

  // Sleeps until `deadline`, a signal or not.
  void SleepUntil(TimePoint deadline);
  template <typename Rep, typename Period>
  void SleepFor(std::chrono::duration<Rep, Period> span) {
    SleepUntil(Now() + std::chrono::duration_cast<TimePoint::duration>(span));
  }
  // The time of day in whole seconds since the epoch, as time(2).
  long long WallSeconds();
};

// The kernel's clocks and waits.
class RealClock final : public Clock {
 public:
  TimePoint Now() override;
  WallTime WallNow() override;
  int PollUntil(pollfd* fds, size_t count, TimePoint deadline) override;
  void WaitOnWord(uint32_t* word, uint32_t seen, TimePoint deadline) override;
};

}  // namespace tusk::platform
