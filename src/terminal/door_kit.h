// The door kit: the caller's connection on standard input and output (the
// "stdio" convention of Linux BBS software), or the console in a local run.
// It keeps the terminal in raw mode while it runs, sends each screen in a
// few writes, and watches carrier, the time limit and an idle caller inside
// its writes and key waits, ending the run there with RunEnd.
//
// This class is the door's sequence: start, read, write, end. Each part of
// the work is a file of its own: the signals that end a run
// (kit_signals.h), raw mode (raw_mode.h), the output streams
// (kit_output.h), the status line (status_line.h), the clock and the key
// input (key_wait.h), the close of the caller's line (close_line.h).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "terminal/key_wait.h"
#include "terminal/kit_config.h"
#include "terminal/kit_output.h"
#include "terminal/kit_signals.h"
#include "terminal/raw_mode.h"
#include "terminal/status_line.h"
#include "terminal/terminal.h"

namespace tusk::terminal {

// How long a caller may sit without a key before the kit ends the run.
inline constexpr int kIdleSeconds = 300;

class DoorKit : public Terminal {
 public:
  // Before StartDoor the kit is just the local console (the setup program,
  // and a message written before the caller's line is open). Every wait,
  // time-out and the time limit go by `clock`, which outlives the kit.
  explicit DoorKit(platform::Clock& clock);
  ~DoorKit() override;
  DoorKit(const DoorKit&) = delete;
  DoorKit& operator=(const DoorKit&) = delete;

  // Reads the control file (or "ddplus.ctl" in `lord_dir`), the kit's
  // switches in `args` (the program's arguments after its name) and the
  // caller's facts from `lord_dir` + "info." + args[2], then opens the line.
  // `lord_dir` ends with a separator.
  // A run with no minute left (STATUS ON) ends here with the time-limit
  // words, RunEnd{0}. Throws IoError 103 when no control file can be opened, RunEnd{0} for an
  // invalid STATUS value.
  void StartDoor(platform::FileSystem& fs, std::string_view control_path,
                 const std::vector<std::string>& args, std::string_view lord_dir);

  // Kit settings.
  void SetStatusColours(int fore, int back);
  void SetTimeoutMessage(std::string_view text);
  void SetProgramTitle(std::string_view text);  // up to 60 characters
  void SetUserName(std::string_view text);      // up to 30 characters
  // Also how long a write waits for a caller who takes no output.
  void SetIdleSeconds(int seconds);

  // A kit message on both screens: the caller's and, in a remote run, the
  // local one (standard error) as well.
  void Announce(std::string_view text);

  int MinutesLeft() override;
  bool StopRequestOverdue() override;

  void WriteLocalText(std::string_view text) override;
  void WriteLocalLineEnd() override;
  void SetLocalColour(int colour) override;
  void ClearLocalScreen() override;
  int ReadLocalKey() override;
  std::string ReadLocalLine() override;

  // Sends what is buffered; a failed write means the caller is gone, and
  // the run ends here (RunEnd).
  void Flush();
  // Puts the terminal back as it was found. At the end of a run (the kit
  // started) it also sends the colour reset ESC "[0m" last and closes the
  // caller's line; on a socket that is: shut the sending side, read and drop
  // the caller's bytes until the client closes or 2 s pass. Safe to call
  // more than once. Never throws and needs no memory (the destructor and
  // the entry's last resort call it).
  void Restore() noexcept;

 protected:
  void PutText(std::string_view text) override;
  void PutTextLine(std::string_view text) override;
  void PutClearScreen() override;
  void PutColour(int colour) override;
  int WaitKey() override;
  void PollCaller() override;

 private:
  using TimePoint = platform::Clock::TimePoint;

  // The start: the control file's settings, or the start's failure when no
  // control file can be read or STATUS has an invalid value.
  ControlSettings ReadControlFile(platform::FileSystem& fs, std::string_view control_path,
                                  std::string_view lord_dir);
  [[noreturn]] void StartFailure(std::string_view line, bool io_error, std::string_view path);

  // The watch: carrier and signals, the time limit, an idle caller.
  void WatchLine();
  void WatchClock();
  [[noreturn]] void CarrierLost();
  [[noreturn]] void InputGone();

  // Reading.
  int WaitForKey(bool watch);
  // When the next poll of a key wait ends at the latest.
  TimePoint PollDeadline(bool watch, TimePoint idle_deadline) const;
  // Reads what the input holds into the key queue; ends the run at the end
  // of input or a hang-up.
  void TakeInput();

  // Writing.
  OutputStream& LocalScreen();
  // Writes a kit message on the local screen, and to the caller as well
  // when `both` and the run is remote.
  void KitMessage(std::string_view text, bool both);
  void DrawStatusLine();

  bool started_ = false;
  bool local_ = true;
  bool remote_ = false;  // known to be a remote run
  platform::Clock& clock_;
  int idle_seconds_ = kIdleSeconds;
  std::string timeout_message_;
  RunClock allowance_;
  StopRequestAge stop_age_;
  StatusLine status_;

  OutputStream caller_;       // fd 1
  OutputStream console_err_;  // fd 2, the local screen of a remote run
  bool line_closed_ = false;  // the run's end: reset sent, line closed
  RawMode raw_;
  KeyInput input_;
};

}  // namespace tusk::terminal
