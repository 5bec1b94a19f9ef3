/*
 * Measures a run against its allowance and turns the bytes of standard input into queued keys.
 * Wait reports why poll ended, Take reads and decodes after kReadable, and NextKey hands out the
 * keys in the order they were decoded. Settle adds the key of a lone ESC to the same queue. The
 * RunClock must be started before its times are asked for, because they read the clock that Start
 * stores.
 */
#include "terminal/key_wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "terminal/kit_signals.h"

namespace tusk::terminal {

using TimePoint = RunClock::TimePoint;

void RunClock::Start(platform::Clock& clock, int allowance_minutes, bool watched) {
  clock_ = &clock;
  start_ = clock.Now();
  allowance_ = allowance_minutes;
  watched_ = watched;
}

long RunClock::SecondsElapsed() const {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(clock_->Now() - start_).count());
}

// Only whole minutes used count: with 10 allowed, 59 seconds in still gives 10 and 61 seconds
// gives 9. Unlike SecondsLeft it goes below 0 once the allowance is overrun.
int RunClock::MinutesLeft() const { return allowance_ - static_cast<int>(SecondsElapsed() / 60); }

long RunClock::SecondsLeft() const { return std::max(0L, allowance_ * 60L - SecondsElapsed()); }

TimePoint RunClock::Limit() const {
  return start_ + std::chrono::seconds(static_cast<long>(allowance_) * 60);
}

int KeySleepMs(bool settling, bool every_second, TimePoint idle_due, TimePoint limit_due,
               TimePoint now) {
  if (settling) return 30;
  if (every_second) return 1000;
  constexpr long kLongestSleepMs = 60000;
  long due_ms = kLongestSleepMs;
  // The earlier due time wins: one 2000 ms away gives a sleep of 2005. One already past makes
  // due_ms negative, which the clamp below raises to 1.
  for (const TimePoint due : {idle_due, limit_due}) {
    if (due == platform::Clock::kNever) continue;
    due_ms = std::min<long>(
        due_ms, std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
  }
  // A few milliseconds late rather than early, so the check finds it due.
  return static_cast<int>(std::clamp<long>(due_ms + 5, 1, kLongestSleepMs));
}

std::optional<int> KeyInput::NextKey() {
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyInput::Settle() {
  std::vector<int> decoded;
  decoder_.Flush(decoded);
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

KeyInput::Poll KeyInput::Wait(platform::Clock& clock, platform::Clock::TimePoint deadline) const {
  // A negative descriptor (no wake-up pipe) is passed over by poll.
  pollfd p[2] = {{0, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
  const int r = clock.PollUntil(p, 2, deadline);
  if (r < 0 && errno != EINTR) return Poll::kGone;
  // A signal goes before waiting keys, whose bytes stay unread for the next poll. Without the
  // drain the pipe would stay readable and end every later poll at once.
  if (r < 0 || (p[1].revents & POLLIN)) {
    DrainSignalWake();
    return Poll::kInterrupted;
  }
  if (r == 0) return Poll::kQuiet;
  // Input is tested before a hang-up, so bytes sent just before the line dropped are still read.
  return (p[0].revents & POLLIN) ? Poll::kReadable : Poll::kGone;
}

bool KeyInput::Take() {
  char buf[512];
  const ssize_t n = read(0, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  std::vector<int> decoded;
  decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), decoded);
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  return true;
}

}  // namespace tusk::terminal
