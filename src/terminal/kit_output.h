// The kit's output: a buffer per stream, sent in few writes; CP437 shown as
// UTF-8 where the terminal wants it, the byte 255 doubled on a telnet
// socket, DOS colours as ANSI sequences; writes that wait in poll, so a
// caller who stops reading cannot hold the run in `write`.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "terminal/telnet.h"

namespace tusk::terminal {

// The ANSI sequence the kit sends for SetColour(colour): DOS colour 0..15
// (8 and up bright), 16 and up blinking. Other writers of ANSI text (the
// bulletin of the sysop's report) go by it too.
std::string ColourSequence(int colour);
// The ANSI colour number (red first) of a DOS colour's low three bits (blue
// first).
int AnsiOfDos(int colour);
// What the kit sends last: every attribute back to the terminal's default.
inline constexpr char kResetColour[] = "\x1b[0m";

// How long a run's last words (carrier lost, time-out, restoring the
// screen) wait for a caller who takes no output.
inline constexpr std::chrono::seconds kLastWordsWait{2};

// True when the first of LC_ALL, LC_CTYPE and LANG that is set names UTF-8.
bool LocaleIsUtf8();

// True when descriptors `a` and `b` are one file: the same device and inode
// (a duplicate, the same terminal, the same socket).
bool SameFile(int a, int b);

// Writes all of `bytes`, waiting on `clock` while the other side takes no
// more. False when the connection fails or hangs up, at `deadline`, and,
// when `watch`, as soon as a signal asks the run to end.
bool WriteAll(platform::Clock& clock, int fd, std::string_view bytes,
              platform::Clock::TimePoint deadline, bool watch);

// One output stream: the caller's connection or the local screen.
struct OutputStream {
  platform::Clock* clock = nullptr;  // what a send waits on; needed by Send only
  int fd = 1;
  std::string buffer;
  int colour = -1;      // the colour in force; -1 unknown
  bool utf8 = false;    // show CP437 as Unicode
  bool socket = false;  // double an outgoing byte 255 (telnet)
  bool mono = false;    // colours kept track of, never sent (MONO on a local run)
  // The local screen that is the caller's line as well (standard error
  // handed over as the connection, by inetd or a BBS): what the caller
  // already has is not written to it again.
  bool is_caller_line = false;
  // The caller's line: a send in the middle of a screen never ends the run,
  // it notes a failure for the next key wait instead.
  bool caller_line = false;
  // How long a send waits for a caller who takes no output: the idle
  // time-out; 0 or less: for ever.
  int patience_seconds = 300;
  bool lost = false;         // nothing more is sent to the caller
  bool send_failed = false;  // a send to the caller failed; the next key wait ends the run

  // Adds bytes as they are; a full buffer is sent at once (SendWithoutEnding).
  void Emit(std::string_view bytes);
  // Adds a CP437 text as this stream shows it.
  void EmitText(std::string_view text);
  // Adds the sequence of a colour (0..31) unless it is the one in force.
  void EmitColour(int colour);
  // Sends what the stream holds, waiting while the other side takes no more:
  // for `patience_seconds` and watching the signals that end the run, or, as
  // the last words of a run, for kLastWordsWait only. False when it could
  // not all be sent.
  bool Send(bool last_words = false) noexcept;
  // Sends a full buffer in the middle of a screen. A caller lost meanwhile
  // does not end the run here (send_failed): the next key wait does.
  void SendWithoutEnding();
  // Sends the telnet answers `telnet` holds at once, with what the buffer
  // holds before them: a client that waits for them sends no key until then.
  void SendTelnetAnswers(TelnetReader& telnet);
  // Adds bytes of the run's end without Emit's send (which can end the
  // run); when the buffer cannot grow, what it holds is sent first and the
  // bytes straight after it.
  void AddLastWords(std::string_view bytes) noexcept;
};

}  // namespace tusk::terminal
