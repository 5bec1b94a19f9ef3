// The launcher's console lines, written only as far as the console takes
// them without waiting: a console nobody reads (a full pipe, a terminal
// held by Ctrl-S) must never stop the launcher from taking callers and
// reaping their visits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tusk::tools {

class ConsoleQueue {
 public:
  // Lines beyond `most_lines` waiting at once are dropped and counted; the
  // count goes out as a line of its own once there is room again.
  explicit ConsoleQueue(int fd, size_t most_lines = 1000);

  // Queues the line (a line end is added) and writes what goes at once.
  void Line(std::string_view text);
  // Writes what the console takes now; call it when poll finds fd()
  // writable.
  void Write();

  int fd() const { return fd_; }
  // Whether lines wait for the console.
  bool Pending() const { return !lines_.empty(); }
  uint64_t dropped() const { return dropped_; }

 private:
  int fd_;
  size_t most_lines_;
  std::deque<std::string> lines_;
  size_t written_ = 0;    // bytes of the first line already out
  uint64_t dropped_ = 0;  // since the last notice
  bool broken_ = false;   // the console is gone (EPIPE, EBADF): nothing more goes out
};

}  // namespace tusk::tools
