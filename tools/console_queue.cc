#include "tools/console_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tusk::tools {

ConsoleQueue::ConsoleQueue(int fd, size_t most_lines) : fd_(fd), most_lines_(most_lines) {}

void ConsoleQueue::Line(std::string_view text) {
  if (broken_) return;
  // Room for the notice and the line, so the count is never lost itself.
  if (lines_.size() + (dropped_ > 0 ? 2 : 1) > most_lines_) {
    ++dropped_;
    return;
  }
  if (dropped_ > 0) {
    lines_.push_back("tusk-serve: " + std::to_string(dropped_) +
                     " console lines dropped: the console took no output\n");
    dropped_ = 0;
  }
  lines_.push_back(std::string(text) + "\n");
  Write();
}

void ConsoleQueue::Write() {
  if (broken_ || lines_.empty()) return;
  // Non-blocking only while we write: the description is shared with
  // whoever started us (make, the shell), and a terminal left non-blocking
  // would break them.
  const int flags = fcntl(fd_, F_GETFL);
  const bool toggled =
      flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
  while (!lines_.empty()) {
    const std::string& line = lines_.front();
    const ssize_t n = write(fd_, line.data() + written_, line.size() - written_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      broken_ = true;
      lines_.clear();
      break;
    }
    written_ += static_cast<size_t>(n);
    if (written_ == line.size()) {
      lines_.pop_front();
      written_ = 0;
    }
  }
  if (toggled) fcntl(fd_, F_SETFL, flags);
}

}  // namespace tusk::tools
