// The terminal seam. Every text the program shows and every key it reads
// goes through one Terminal: the door kit for a real run, or a scripted
// terminal in tests. The game operations reach the caller (and the local
// screen); the local operations reach only the local console, for the setup
// program, which runs without the kit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace tusk::terminal {

// Key codes that are not plain characters.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyUp = 5;
inline constexpr int kKeyDown = 24;
inline constexpr int kKeyRight = 4;
inline constexpr int kKeyLeft = 19;

// How long the end-of-visit save may go on after a request to stop: a BBS
// kills a door about 5 s after SIGTERM.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

// The safe answer of a wait that has no key for it (a prompt left as
// declined): no key the caller can type.
inline constexpr int kNoAnswer = -1;
// The safe answer of a pause: any key goes on.
inline constexpr int kGoOn = kKeyEnter;
// A visit played out after a cut reaches its end in far fewer answers; more
// than this means a loop that no safe answer leaves, and the run ends.
inline constexpr int kMostSafeAnswers = 1000;

// The cut: once the caller is gone (a hang-up, end of input, SIGHUP), the
// run was told to stop, the time is up or the caller sat idle too long, the
// visit is not broken off. It goes on as if the caller had given the safe
// answer to every question left: each wait names its safe answer, and from
// the cut on returns it at once, without waiting, writing or watching the
// line; nothing more is shown; keys typed ahead are dropped. The visit then
// leaves the bar and is saved as leaving, and the run ends as the cut said.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Game side: the caller's terminal and the local screen in step. After a
  // cut they write nothing.
  void WriteText(std::string_view text) {  // no line end
    if (!cut_) PutText(text);
  }
  void WriteTextLine(std::string_view text) {  // then CR LF
    if (!cut_) PutTextLine(text);
  }
  void ClearScreen() {
    if (!cut_) PutClearScreen();
  }
  void SetColour(int colour) {  // 32 or more is ignored
    if (!cut_) PutColour(colour);
  }
  // One key, no echo; after a cut, `safe` at once. A cut that comes during
  // the wait answers it with `safe` too.
  int ReadKey(int safe);
  virtual int MinutesLeft() = 0;
  // Between the steps of a wait that is not a wait for a key (another node's
  // lock): ends the run, as a key wait would, when the caller has gone.
  // Keys that arrive meanwhile are kept for the next key wait. After a cut
  // there is no caller to watch: only a request to stop that the wait
  // outlasts by kStopGrace ends it.
  void WatchCaller();

  // How the run was cut, once it was; nothing before.
  const std::optional<platform::RunEnd>& Cut() const { return cut_; }
  // The waits answered with their safe answer since the cut.
  int SafeAnswersGiven() const { return safe_answers_; }
  // The run is cut by `end` (the first cut counts; later ones change
  // nothing): typed-ahead lines are dropped.
  void CutBy(const platform::RunEnd& end);
  // Between the steps of the lock wait of the save at the end of the visit,
  // after the visit's last key. The caller hanging up (end of input, a
  // hang-up, SIGHUP) no longer ends the run there: the visit is over and
  // its save must happen. A request to stop (SIGTERM, or another signal
  // that ends a run) lets the save go on for kStopGrace: true once such a
  // request is older than that, and the save must give up.
  virtual bool StopRequestOverdue() { return false; }

  // Local console only.
  virtual void WriteLocalText(std::string_view text) = 0;
  virtual void WriteLocalLineEnd() = 0;
  virtual void SetLocalColour(int colour) = 0;
  virtual void ClearLocalScreen() = 0;
  virtual int ReadLocalKey() = 0;
  virtual std::string ReadLocalLine() = 0;

  // What the line input holds back after a line with semicolons: each later
  // line input returns its next piece without reading a key.
  std::string held_back_line;

 protected:
  // The game side's output and key wait as the terminal itself does them.
  // WaitKey ends the run with RunEnd when the caller is gone.
  virtual void PutText(std::string_view text) = 0;
  virtual void PutTextLine(std::string_view text) = 0;
  virtual void PutClearScreen() = 0;
  virtual void PutColour(int colour) = 0;
  virtual int WaitKey() = 0;
  // WatchCaller's look at the line, before a cut.
  virtual void PollCaller() {}

 private:
  std::optional<platform::RunEnd> cut_;
  int safe_answers_ = 0;  // given since the cut
};

}  // namespace tusk::terminal
