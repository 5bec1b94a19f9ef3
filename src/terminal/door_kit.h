// The door kit: the caller's connection on standard input and output (the
// "stdio" convention of Linux BBS software), or the console in a local run.
// It keeps the terminal in raw mode while it runs, sends each screen in a
// few writes, and watches carrier, the time limit and an idle caller inside
// its writes and key waits, ending the run there with RunEnd.
#pragma once

#include <termios.h>

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "terminal/key_decoder.h"
#include "terminal/kit_config.h"
#include "terminal/terminal.h"

namespace tusk::terminal {

// The ANSI sequence the kit sends for SetColour(colour): DOS colour 0..15
// (8 and up bright), 16 and up blinking. Other writers of ANSI text (the
// bulletin of the sysop's report) go by it too.
std::string ColourSequence(int colour);
// What the kit sends last: every attribute back to the terminal's default.
inline constexpr char kResetColour[] = "\x1b[0m";

class DoorKit : public Terminal {
 public:
  // Before StartDoor the kit is just the local console (the setup program,
  // and a message written before the caller's line is open).
  DoorKit();
  ~DoorKit() override;
  DoorKit(const DoorKit&) = delete;
  DoorKit& operator=(const DoorKit&) = delete;

  // Reads the control file (or "ddplus.ctl" in `lord_dir`), the kit's
  // switches in `args` (the program's arguments after its name) and the
  // caller's facts from `lord_dir` + "info." + args[2], then opens the line.
  // `lord_dir` ends with a separator.
  // Throws IoError 103 when no control file can be opened, RunEnd{0} for an
  // invalid STATUS value.
  void StartDoor(platform::FileSystem& fs, std::string_view control_path,
                 const std::vector<std::string>& args, std::string_view lord_dir);

  // Kit settings.
  void SetStatusColours(int fore, int back);
  void SetTimeoutMessage(std::string_view text);
  void SetProgramTitle(std::string_view text);  // up to 60 characters
  void SetUserName(std::string_view text);      // up to 30 characters
  void SetIdleSeconds(int seconds) { idle_seconds_ = seconds; }

  // A kit message on both screens: the caller's and, in a remote run, the
  // local one (standard error) as well.
  void Announce(std::string_view text);

  void WriteText(std::string_view text) override;
  void WriteTextLine(std::string_view text) override;
  void ClearScreen() override;
  void SetColour(int colour) override;
  int ReadKey() override;
  int MinutesLeft() override;
  void WatchCaller() override;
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

 private:
  // One output stream: the caller's connection or the local screen.
  struct Stream {
    int fd = 1;
    std::string buffer;
    int colour = -1;     // the colour in force; -1 unknown
    bool utf8 = false;   // show CP437 as Unicode
    bool socket = false; // double an outgoing byte 255 (telnet)
  };

  void Emit(Stream& s, std::string_view bytes);
  void EmitText(Stream& s, std::string_view text);
  void EmitColour(Stream& s, int colour);
  // Sends what the stream holds, waiting while the other side takes no more:
  // for the idle time-out and watching the signals that end the run, or, as
  // the last words of a run, for a short while only. False when it could
  // not all be sent.
  bool FlushStream(Stream& s, bool last_words = false) noexcept;
  // Sends a full buffer in the middle of a screen. A caller lost meanwhile
  // does not end the run here (send_failed_): the next key wait does.
  void SendWithoutEnding(Stream& s);
  // Adds bytes of the run's end to the stream without Emit's flush (which
  // can end the run); when the buffer cannot grow, what it holds is sent
  // first and the bytes straight after it.
  void AddLastWords(Stream& s, std::string_view bytes) noexcept;
  Stream& LocalScreen();
  // Writes a kit message on the local screen, and to the caller as well
  // when `both` and the run is remote.
  void KitMessage(std::string_view text, bool both);
  [[noreturn]] void StartFailure(std::string_view line, bool io_error, std::string_view path);

  void EnterRawMode();
  void WatchLine();   // carrier and signals
  void WatchClock();  // the time limit
  [[noreturn]] void CarrierLost();
  void DrawStatusLine();
  int WaitForKey(bool watch);
  // Reads what the input holds into the key queue; ends the run at the end
  // of input or a hang-up.
  void TakeInput();
  [[noreturn]] void InputGone();
  // The end of the run's line (Restore): on a socket, shut, drain, close.
  void CloseLine();
  // Raw mode for one local-console operation, then the console as it was.
  class LocalRawMode;
  long SecondsElapsed() const;
  int PollTimeout(bool watch, std::chrono::steady_clock::time_point idle_deadline) const;

  bool started_ = false;
  bool local_ = true;
  bool remote_ = false;        // known to be a remote run
  bool status_on_ = false;     // STATUS ON: time limit watched
  bool status_line_ = false;   // the status line is drawn (local console)
  bool mono_ = false;
  int rows_ = 25;
  int cols_ = 80;
  int allowance_ = 0;  // minutes the run may take
  int node_ = 1;
  int idle_seconds_ = 300;
  int status_fore_ = 7;
  int status_back_ = 1;
  long last_status_second_ = -1;
  std::string timeout_message_;
  std::string title_ = "Door";
  std::string user_name_;
  std::chrono::steady_clock::time_point start_;

  Stream caller_;            // fd 1
  Stream console_err_;       // fd 2, the local screen of a remote run
  bool raw_ = false;
  bool caller_lost_ = false;  // nothing more is sent to the caller
  bool send_failed_ = false;  // a write to the caller failed; the next key wait ends the run
  bool line_closed_ = false;  // the run's end: reset sent, line closed
  termios saved_modes_{};
  KeyDecoder decoder_;
  std::deque<int> keys_;
};

}  // namespace tusk::terminal
