// The kit's clock and its key wait: the time a run may take, the keys of
// standard input through the key decoder into a queue, and how long a wait
// for a key may sleep in poll.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "platform/clock.h"
#include "terminal/key_decoder.h"

namespace tusk::terminal {

// The run's allowance from the moment the kit started.
class RunClock {
 public:
  using TimePoint = platform::Clock::TimePoint;

  // `watched`: the time limit ends the run (STATUS ON). Counts on `clock`
  // from now on.
  void Start(platform::Clock& clock, int allowance_minutes, bool watched);
  bool watched() const { return watched_; }
  long SecondsElapsed() const;
  int MinutesLeft() const;
  // Of the allowance, never below 0: what the status line shows.
  long SecondsLeft() const;
  // When the allowance runs out.
  TimePoint Limit() const;

 private:
  platform::Clock* clock_ = nullptr;
  TimePoint start_;
  int allowance_ = 0;
  bool watched_ = false;
};

// How long one poll of a key wait may sleep, in milliseconds. A lone ESC
// settles after 30 ms; the status line's clock wants a redraw every second;
// otherwise the wait wakes only when the idle time-out or the time limit is
// due (time_point::max(): never), so a node whose caller is thinking costs
// nothing. A hang-up or a signal ends the poll at once. Due times are on
// the clock whose time is `now`.
int KeySleepMs(bool settling, bool every_second, RunClock::TimePoint idle_due,
               RunClock::TimePoint limit_due, RunClock::TimePoint now);

// The keys of standard input: the caller's, or the local console's, which
// go through the same decoder and queue, so keys typed ahead survive from a
// key read to a line read.
class KeyInput {
 public:
  std::optional<int> NextKey();
  // A lone ESC waits to be told from the start of a sequence.
  bool Settling() const { return decoder_.Pending(); }
  // The input went quiet: a lone ESC is the Escape key.
  void Settle();
  // The telnet commands among the keys (key_decoder.h).
  TelnetReader& Telnet() { return decoder_.Telnet(); }

  enum class Poll {
    kQuiet,        // nothing came within the time
    kInterrupted,  // a signal woke the poll
    kReadable,     // bytes to Take
    kGone,         // a hang-up or a failed poll
  };
  // Waits on `clock` until a key, a signal or `deadline`.
  Poll Wait(platform::Clock& clock, platform::Clock::TimePoint deadline) const;
  // Reads what the input holds into the queue. False at the end of input or
  // when the read fails: the caller is gone.
  bool Take();

 private:
  KeyDecoder decoder_;
  std::deque<int> keys_;
};

}  // namespace tusk::terminal
