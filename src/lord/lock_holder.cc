// The holder's line of a lock file this program made, and whether the
// holder it names still runs.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "lord/lock_file.h"
#include "lord/lock_parts.h"

namespace tusk::lord {
namespace {

// Turns a process into the one line its lock file carries and back, and checks such a line against
// /proc. HolderText and ParseHolder must agree on the form, down to the blank that ends the tag.
// RunningProcess supplies pid, start time and host both for this process's own line and for the
// process HolderAlive compares a parsed holder with.
constexpr std::string_view kHolderTag = "tuskden ";

// A decimal number and the blank after it, taken off the front of `text`.
template <typename Number>
bool TakeNumber(std::string_view& text, Number* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // A number that runs to the end of the text is refused: a line cut to "tuskden 12" may have lost
  // digits, so 12 is no pid to go by.
  if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
      *end != ' ') {
    return false;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

}  // namespace

namespace lock_parts {

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

const std::string& OwnHolderText(platform::FileSystem& fs) {
  static pid_t for_pid = 0;
  static std::string text;
  // A forked child inherits both statics, so the pid shows whether the line is its own. A lookup
  // that fails is kept too, as an empty line.
  if (for_pid != getpid()) {
    for_pid = getpid();
    const std::optional<LockHolder> me = ThisProcess(fs);
    text = me ? HolderText(*me) : "";
  }
  return text;
}

std::optional<LockIdentity> WriteHolder(platform::FileSystem& fs, int fd) {
  std::string_view text = OwnHolderText(fs);
  while (!text.empty()) {
    const ssize_t n = fs.Write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<size_t>(n));
  }
  // Taken after the writes, since they change the size and time stamp that are part of the
  // identity.
  return platform::IdentityOfOpen(fs, fd);
}

void EmptyLock(platform::FileSystem& fs, int fd) {
  if (fs.FTruncate(fd, 0) != 0) return;
}

}  // namespace lock_parts

std::string HolderText(const LockHolder& holder) {
  return std::string(kHolderTag) + std::to_string(holder.pid) + " " +
         std::to_string(holder.started) + " " + holder.host + "\n";
}

std::optional<LockHolder> ParseHolder(std::string_view bytes) {
  if (bytes.substr(0, kHolderTag.size()) != kHolderTag) return std::nullopt;
  bytes.remove_prefix(kHolderTag.size());
  LockHolder holder;
  // The pid is signed, so "-5" parses as a number and has to be refused here.
  if (!TakeNumber(bytes, &holder.pid) || holder.pid <= 0 || !TakeNumber(bytes, &holder.started)) {
    return std::nullopt;
  }
  // The newline is written last, so its absence shows a line cut short; the other byte is the
  // shortest host.
  if (bytes.size() < 2 || bytes.back() != '\n') return std::nullopt;
  holder.host = std::string(bytes.substr(0, bytes.size() - 1));
  if (holder.host.find_first_of(" \n") != std::string::npos) return std::nullopt;
  return holder;
}

std::optional<LockHolder> RunningProcess(platform::FileSystem& fs, pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = fs.Open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char line[1024];
  size_t n = 0;
  while (n < sizeof line - 1) {
    const ssize_t got = fs.Read(fd, line + n, sizeof line - 1 - n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  fs.Close(fd);
  line[n] = '\0';
  // pid (command) state ppid ... : the command may hold blanks and
  // brackets, so the fields are counted from its last bracket.
  const char* at = std::strrchr(line, ')');
  if (at == nullptr) return std::nullopt;
  LockHolder holder{pid, 0, lock_parts::HostName()};
  // After it, field 3 (the state) and field 22 (the start time), each
  // after one blank.
  std::string_view fields(at + 1);
  char state = 0;
  // For "7 (a) b) S 1 ..." the text left is " S 1 ...", so the first pass takes S as field 3.
  for (int field = 3; field <= 22; ++field) {
    if (fields.empty() || fields.front() != ' ') return std::nullopt;
    fields.remove_prefix(1);
    const size_t end = std::min(fields.find(' '), fields.size());
    if (end == 0) return std::nullopt;
    if (field == 3) state = fields.front();
    if (field == 22) {
      const auto [stop, error] =
          std::from_chars(fields.data(), fields.data() + end, holder.started);
      if (error != std::errc() || stop != fields.data() + end) return std::nullopt;
    }
    fields.remove_prefix(end);
  }
  // A zombie keeps its /proc entry until it is reaped, but can no longer release a lock.
  if (state == 'Z' || state == 'X' || state == 'x' || holder.host.empty()) return std::nullopt;
  return holder;
}

std::optional<LockHolder> ThisProcess(platform::FileSystem& fs) {
  return RunningProcess(fs, getpid());
}

bool HolderAlive(platform::FileSystem& fs, const LockHolder& holder) {
  if (holder.pid == getpid() || holder.host != lock_parts::HostName()) return false;
  const std::optional<LockHolder> now = RunningProcess(fs, holder.pid);
  // A lock naming pid 812 started at 5000 is not held by a pid 812 started at 90000.
  return now && now->started == holder.started;
}

}  // namespace tusk::lord
