/*
 * Gathers output in a buffer per stream and sends it through WriteAll, which waits in poll with a
 * deadline instead of blocking in write. EmitText converts text for the terminal and EmitColour
 * adds colour changes; both pass through Emit, which sends once the buffer reaches kFlushAt. A
 * failed send in the middle of a caller's screen is only noted in send_failed, and from then on
 * SendWithoutEnding throws that stream's output away.
 */
#include "terminal/kit_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "terminal/cp437.h"
#include "terminal/kit_signals.h"

namespace tusk::terminal {
namespace {

constexpr size_t kFlushAt = 16384;

// DOS colour order (blue first) to ANSI order (red first).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int AnsiOfDos(int colour) { return kAnsiOfDos[colour & 7]; }

// The leading 0 clears brightness and blinking left by the colour before. Colour 12 is 8 + 4:
// bright, and DOS 4 is ANSI 1, so the sequence is ESC "[0;1;31m".
std::string ColourSequence(int colour) {
  int base = AnsiOfDos(colour);
  std::string seq = "\x1b[0;";
  if (colour & 8) seq += "1;";
  if (colour & 16) seq += "5;";
  seq += "3" + std::to_string(base) + "m";
  return seq;
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first variable that is not empty decides alone: LC_ALL=C gives false even when LANG
    // names UTF-8.
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

bool SameFile(int a, int b) {
  struct stat sa;
  struct stat sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool WriteAll(platform::Clock& clock, int fd, std::string_view bytes,
              platform::Clock::TimePoint deadline, bool watch) {
  // Non-blocking only while we write: the description may be shared with
  // the BBS that started us.
  const int flags = fcntl(fd, F_GETFL);
  // True only when this call set the flag, so a descriptor that was already non-blocking is left
  // so. Every way out of the loop is a break, so that the flags are put back below.
  const bool toggled =
      flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  bool ok = true;
  while (!bytes.empty()) {
    if (watch && EndingSignalCame()) {
      ok = false;
      break;
    }
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const platform::Clock::TimePoint now = clock.Now();
      // Tested only when the other side takes no more, so even a deadline already past allows a
      // first write.
      if (now >= deadline) {
        ok = false;
        break;
      }
      // Once a second at least, for the signals that end the run.
      pollfd p{fd, POLLOUT, 0};
      int r = clock.PollUntil(&p, 1, std::min(deadline, now + std::chrono::seconds(1)));
      if ((r < 0 && errno != EINTR) || (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
        ok = false;
        break;
      }
      continue;
    }
    ok = false;
    break;
  }
  if (toggled) fcntl(fd, F_SETFL, flags);
  return ok;
}

void OutputStream::Emit(std::string_view bytes) {
  buffer.append(bytes);
  if (buffer.size() >= kFlushAt) SendWithoutEnding();
}

void OutputStream::EmitText(std::string_view text) {
  if (utf8) {
    Emit(Cp437ToUtf8(text));
  } else if (socket && text.find('\xff') != std::string_view::npos) {
    // A single 255 would start a telnet command at the client. Telnet answers go through Emit
    // instead, as their 255 bytes are commands and must stay single.
    std::string doubled;
    for (char c : text) {
      doubled += c;
      if (c == '\xff') doubled += c;
    }
    Emit(doubled);
  } else {
    Emit(text);
  }
}

void OutputStream::EmitColour(int new_colour) {
  if (new_colour < 0 || new_colour >= 32 || new_colour == colour) return;
  // Noted even under mono, so the stream knows the colour in force though no sequence is sent.
  colour = new_colour;
  if (mono) return;
  Emit(ColourSequence(new_colour));
}

bool OutputStream::Send(bool last_words) noexcept {
  // A terminal not in raw mode adds its own CR before every LF. Dropped in
  // place: the last words of a run must not need memory.
  termios modes;
  if (!buffer.empty() && tcgetattr(fd, &modes) == 0 && (modes.c_oflag & OPOST) &&
      (modes.c_oflag & ONLCR)) {
    std::string& b = buffer;
    size_t kept = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') continue;
      b[kept++] = b[i];
    }
    b.resize(kept);
  }
  if (buffer.empty()) return true;
  const platform::Clock::TimePoint now = clock->Now();
  platform::Clock::TimePoint deadline = now + kLastWordsWait;
  if (!last_words) {
    deadline = patience_seconds > 0 ? now + std::chrono::seconds(patience_seconds)
                                    : platform::Clock::kNever;
  }
  const bool ok = WriteAll(*clock, fd, buffer, deadline, !last_words);
  // Emptied after a failure too: what could not be sent is dropped, never sent again.
  buffer.clear();
  return ok;
}

void OutputStream::SendWithoutEnding() {
  // The local screen gets the short wait and its result is ignored, so a stuck screen does not end
  // the caller's run.
  if (!caller_line) {
    Send(true);
    return;
  }
  if (lost || send_failed) {
    buffer.clear();
    return;
  }
  if (!Send()) send_failed = true;
}

void OutputStream::SendTelnetAnswers(TelnetReader& telnet) {
  if (!telnet.HasAnswers()) return;
  Emit(telnet.TakeAnswers());
  SendWithoutEnding();
}

void OutputStream::AddLastWords(std::string_view bytes) noexcept {
  try {
    buffer.append(bytes);
  } catch (...) {
    // Sending the held bytes first keeps the order, and neither send needs the buffer to grow.
    Send(true);
    WriteAll(*clock, fd, bytes, clock->Now() + kLastWordsWait, false);
  }
}

}  // namespace tusk::terminal
