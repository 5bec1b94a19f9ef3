// Raw mode on standard input while the kit runs: no echo, no line editing,
// no signals from keys, no output translation. The modes found are kept and
// put back on every way out.
#pragma once

#include <termios.h>

namespace tusk::terminal {

class RawMode {
 public:
  // Raw mode on, when standard input is a terminal and it is not on yet.
  void Enter();
  // The modes as they were found; nothing when raw mode is off. Needs no
  // memory and never fails.
  void Leave() noexcept;
  bool on() const { return on_; }

 private:
  bool on_ = false;
  termios saved_{};
};

// Raw mode for one local-console operation, then the console as it was.
class RawModeScope {
 public:
  explicit RawModeScope(RawMode& mode) : mode_(mode), was_on_(mode.on()) { mode_.Enter(); }
  ~RawModeScope() {
    if (!was_on_) mode_.Leave();
  }
  RawModeScope(const RawModeScope&) = delete;
  RawModeScope& operator=(const RawModeScope&) = delete;

 private:
  RawMode& mode_;
  bool was_on_;
};

}  // namespace tusk::terminal
