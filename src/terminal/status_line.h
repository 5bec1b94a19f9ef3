// The status line of a local run with STATUS ON: the bottom row of the
// console, kept out of the scrolling region, with the caller's name, the
// program's title and node, and the time left.
#pragma once

#include <string>
#include <string_view>

#include "terminal/kit_output.h"

namespace tusk::terminal {

class StatusLine {
 public:
  void SetColours(int fore, int back) {
    fore_ = fore;
    back_ = back;
  }
  void SetTitle(std::string_view title) { title_ = std::string(title); }
  void SetUserName(std::string_view name) { user_name_ = std::string(name); }
  void SetNode(int node) { node_ = node; }

  // From here on the line is drawn: takes the console's size and keeps the
  // bottom row out of the scrolling region.
  void Open(OutputStream& out);
  bool drawn() const { return drawn_; }
  // The next Draw draws the line again, its clock unchanged or not (the
  // screen under it was cleared).
  void Invalidate() { last_second_ = -1; }
  // Draws the line when it is drawn and its clock has changed.
  void Draw(OutputStream& out, long seconds_left);
  // The whole console scrolls again and the bottom row is cleared, as last
  // words of the run. Needs no memory.
  void Close(OutputStream& out) noexcept;

 private:
  bool drawn_ = false;
  int rows_ = 25;
  int cols_ = 80;
  int node_ = 1;
  int fore_ = 7;
  int back_ = 1;
  long last_second_ = -1;
  std::string title_ = "Door";
  std::string user_name_;
};

}  // namespace tusk::terminal
