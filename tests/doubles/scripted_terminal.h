// The scripted side of the terminal seam, for tests and fuzz targets (the
// test doubles' library, never the program's): keys come from a
// script and everything written is kept as coded text (colour changes as
// backtick codes, line ends as "\n", a clear screen as "\f"), so a test
// compares with the program's texts directly.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace tusk::terminal {

class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal() = default;
  // Each character of `keys` is one key.
  explicit ScriptedTerminal(std::string_view keys);

  void AddKeys(std::string_view keys);
  void AddKey(int key);

  int MinutesLeft() override { return minutes_left; }

  void WriteLocalText(std::string_view text) override;
  void WriteLocalLineEnd() override;
  void SetLocalColour(int colour) override;
  void ClearLocalScreen() override;
  int ReadLocalKey() override;
  // A local line is the script's keys up to the next Enter.
  std::string ReadLocalLine() override;

  std::string output;        // the game side, as coded text
  std::string local_output;  // the local console, as coded text
  int minutes_left = 60;
  bool keys_ran_out = false;
  // How running out of keys ends the run.
  platform::EndReason end_reason = platform::EndReason::kHangUp;
  int keys_read = 0;
  // When the script runs out: the keys to type next, as a caller who reads
  // the screen would; none (or no typist) ends the run as a hang-up.
  std::function<std::string(const ScriptedTerminal&)> typist;

 protected:
  void PutText(std::string_view text) override;
  void PutTextLine(std::string_view text) override;
  void PutClearScreen() override;
  void PutColour(int colour) override;
  // Ends the run with RunEnd{0, end_reason} once the script has no keys
  // left: the caller has hung up, and the visit plays out with the safe
  // answers, so a test never hangs on a loop that keeps asking.
  int WaitKey() override;

 private:
  int NextKey();
  std::deque<int> keys_;
};

// The coded text of a colour change, as the scripted terminal records it.
std::string CodeText(int colour);

}  // namespace tusk::terminal
