/*
 * Keeps one console row for status under a scrolling screen. Open takes the bottom row out of the
 * scrolling region, Draw repaints it when the seconds differ from the last call, and Close gives
 * it back; before Open, the other two do nothing.
 */
#include "terminal/status_line.h"

#include <sys/ioctl.h>

#include <charconv>
#include <cstring>

#include "terminal/text.h"

namespace tusk::terminal {
namespace {

std::string TwoDigits(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void StatusLine::Open(OutputStream& out) {
  drawn_ = true;
  winsize ws;
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 2 && ws.ws_col > 20) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
  out.Emit("\x1b[1;" + std::to_string(rows_ - 1) + "r\x1b[H");
}

void StatusLine::Draw(OutputStream& out, long seconds_left) {
  if (!drawn_) return;
  if (seconds_left == last_second_) return;
  last_second_ = seconds_left;
  std::string middle = title_ + " - Node " + std::to_string(node_);
  std::string clock = std::to_string(seconds_left / 60) + ":" + TwoDigits(seconds_left % 60);
  // The last column stays unwritten: with 80 columns width is 79, and a 4-character clock starts
  // at 79 - 4 - 2 = 73.
  size_t width = static_cast<size_t>(cols_ - 1);
  std::string line(width, ' ');
  auto place = [&](const std::string& text, size_t at) {
    for (size_t i = 0; i < text.size() && at + i < width; ++i) line[at + i] = text[i];
  };
  place(" " + ShownText(user_name_), 0);
  place(middle, width > middle.size() ? (width - middle.size()) / 2 : 0);
  place(clock, width > clock.size() + 2 ? width - clock.size() - 2 : 0);
  // ESC 7 saves the cursor and the closing ESC 8 restores it. The literals are split because a
  // digit right after \x1b would be read as part of the hex escape.
  std::string seq =
      "\x1b"
      "7\x1b[" +
      std::to_string(rows_) + ";1H";
  seq += "\x1b[0;";
  if (fore_ & 8) seq += "1;";
  seq += "3" + std::to_string(AnsiOfDos(fore_)) + ";4" + std::to_string(AnsiOfDos(back_)) + "m";
  out.Emit(seq);
  out.EmitText(line);
  out.Emit(
      "\x1b"
      "8");
}

void StatusLine::Close(OutputStream& out) noexcept {
  if (!drawn_) return;
  // Without snprintf, which only this would bring in.
  char reset[32] = "\x1b[r\x1b[";
  const auto [end, error] = std::to_chars(reset + 5, reset + 16, rows_);
  if (error == std::errc()) {
    // Seven bytes: six characters and the ending NUL, which to_chars does not write.
    std::memcpy(end, ";1H\x1b[K", 7);
    out.AddLastWords(reset);
  }
  drawn_ = false;
}

}  // namespace tusk::terminal
