/*
 * Puts a terminal on standard input into raw mode and back; Enter saves the modes it finds, and
 * Leave restores that copy.
 */
#include "terminal/raw_mode.h"

#include <unistd.h>

#include "terminal/kit_signals.h"

namespace tusk::terminal {

void RawMode::Enter() {
  if (on_ || !isatty(0) || tcgetattr(0, &saved_) != 0) return;
  // Set before the modes change, so a signal that lands between the two calls still puts the saved
  // modes back.
  RestoreConsoleOnEndingSignals(saved_);
  termios modes = saved_;
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cflag |= CS8;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &modes) == 0) {
    on_ = true;
  } else {
    StopRestoringConsole();
  }
}

void RawMode::Leave() noexcept {
  if (!on_) return;
  tcsetattr(0, TCSANOW, &saved_);
  on_ = false;
  StopRestoringConsole();
}

}  // namespace tusk::terminal
