#include "platform/clock.h"

#include <signal.h>
#include <time.h>

#include <cerrno>

namespace tusk::platform {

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

int RealClock::PollUntil(pollfd* fds, size_t count, TimePoint deadline) {
  if (deadline == kNever) return ppoll(fds, count, nullptr, nullptr);
  const auto left = deadline - Now();
  if (left <= TimePoint::duration::zero()) return poll(fds, count, 0);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec span{static_cast<time_t>(seconds.count()),
                      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
  return ppoll(fds, count, &span, nullptr);
}

}  // namespace tusk::platform
