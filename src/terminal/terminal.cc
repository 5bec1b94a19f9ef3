/*
 * Lets a cut run play on: the first RunEnd is kept, and key reads then return their safe answer.
 */
#include "terminal/terminal.h"

namespace tusk::terminal {

void Terminal::CutBy(const platform::RunEnd& end) {
  if (cut_) return;
  cut_ = end;
  held_back_line.clear();
}

int Terminal::ReadKey(int safe) {
  if (!cut_) {
    try {
      return WaitKey();
    } catch (const platform::RunEnd& end) {
      CutBy(end);
    }
  }
  // The wait that was cut counts too; the 1000th safe answer is returned, the 1001st throws.
  if (++safe_answers_ > kMostSafeAnswers) throw *cut_;
  return safe;
}

void Terminal::WatchCaller() {
  if (!cut_) {
    PollCaller();
    return;
  }
  if (StopRequestOverdue()) throw *cut_;
}

}  // namespace tusk::terminal
