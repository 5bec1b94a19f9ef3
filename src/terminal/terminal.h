// The terminal seam. Every text the program shows and every key it reads
// goes through one Terminal: the door kit for a real run, or a scripted
// terminal in tests. The game operations reach the caller (and the local
// screen); the local operations reach only the local console, for the setup
// program, which runs without the kit.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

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

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Game side: the caller's terminal and the local screen in step.
  virtual void WriteText(std::string_view text) = 0;      // no line end
  virtual void WriteTextLine(std::string_view text) = 0;  // then CR LF
  virtual void ClearScreen() = 0;
  virtual void SetColour(int colour) = 0;  // 32 or more is ignored
  virtual int ReadKey() = 0;               // one key, no echo
  virtual int MinutesLeft() = 0;
  // Between the steps of a wait that is not a wait for a key (another node's
  // lock): ends the run, as a key wait would, when the caller has gone.
  // Keys that arrive meanwhile are kept for the next key wait.
  virtual void WatchCaller() {}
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
};

}  // namespace tusk::terminal
