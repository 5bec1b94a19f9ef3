#include "tools/serve_relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "terminal/text.h"

namespace tusk::tools::serve {
namespace {

// Bytes held for one direction of one connection; beyond them the sender
// waits, as it would on a slow line.
constexpr size_t kRelayLimit = 64 * 1024;

constexpr char kClosingSaved[] = "The sysop is closing the bar; your visit is saved.";
constexpr char kClosing[] = "The sysop is closing the bar.";

enum class Got { kSome, kEnd, kFailure };  // kSome: bytes, or none just now

// Reads what `fd` has, at most `most` bytes, onto `into`.
Got ReadSome(int fd, std::string& into, size_t most) {
  char buf[16384];
  const ssize_t n = read(fd, buf, std::min(most, sizeof buf));
  if (n > 0) into.append(buf, static_cast<size_t>(n));
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return Got::kSome;
  return n == 0 ? Got::kEnd : Got::kFailure;
}

// The launcher's telnet answers go to the caller at the first place between
// two of the program's commands.
void QueueAnswers(Connection& c) {
  c.answers += c.telnet.TakeAnswers();
  if (c.answers.empty() || c.program_bytes.InCommand()) return;
  if (!c.caller_broken && !c.caller_shut) c.to_caller += c.answers;
  c.answers.clear();
}

void ReadCaller(Connection& c) {
  std::string got;
  const Got how = ReadSome(c.caller, got, 4096);
  if (how == Got::kSome) {
    std::string data;
    for (char byte : got) {
      unsigned char datum = 0;
      if (!c.telnet.Read(static_cast<unsigned char>(byte), datum)) continue;
      data += static_cast<char>(datum);
      if (datum == terminal::kTelnetIac) data += static_cast<char>(datum);
    }
    if (!c.closing && c.module >= 0 && !c.module_input_shut) c.to_module += data;
    QueueAnswers(c);
    return;
  }
  c.caller_ended = true;
  if (how == Got::kFailure) {
    c.caller_broken = true;
    c.to_caller.clear();
  }
}

void ReadModule(Connection& c) {
  std::string got;
  if (ReadSome(c.module, got, 16384) == Got::kSome) {
    if (!c.caller_broken) c.to_caller += got;
    unsigned char ignored = 0;
    for (char byte : got) c.program_bytes.Read(static_cast<unsigned char>(byte), ignored);
    QueueAnswers(c);
    return;
  }
  // The program has shut its line: closing ours ends its wait for the
  // caller's close at once.
  CloseFd(&c.module);
  c.to_module.clear();
}

// Sends what `bytes` holds, as far as `fd` takes it now: false when the
// line has failed.
bool SendSome(int fd, std::string& bytes) {
  const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) bytes.erase(0, static_cast<size_t>(n));
  return n >= 0 || errno == EAGAIN || errno == EINTR;
}

void WriteCaller(Connection& c) {
  if (!SendSome(c.caller, c.to_caller)) {
    c.caller_broken = true;
    c.to_caller.clear();
  }
}

void WriteModule(Connection& c) {
  if (!SendSome(c.module, c.to_module)) c.to_module.clear();
}

}  // namespace

size_t PollList::Add(int fd, short events) {
  if (fd < 0 || events == 0) return kNone;
  fds_.push_back({fd, events, 0});
  return fds_.size() - 1;
}

int PollList::Wait(platform::Clock& clock, platform::Clock::TimePoint deadline) {
  return clock.PollUntil(fds_.data(), fds_.size(), deadline);
}

short PollList::Ready(size_t index) const { return index == kNone ? 0 : fds_[index].revents; }

std::vector<Watched> WatchConnections(std::list<Connection>& connections, PollList& list) {
  std::vector<Watched> watched;
  for (Connection& c : connections) {
    short caller = 0;
    if (!c.caller_ended && (c.closing || c.to_module.size() < kRelayLimit)) caller |= POLLIN;
    if (!c.to_caller.empty() && !c.caller_broken) caller |= POLLOUT;
    short module = 0;
    if (c.closing || c.caller_broken || c.to_caller.size() < kRelayLimit) module |= POLLIN;
    if (!c.to_module.empty()) module |= POLLOUT;
    watched.push_back(
        {&c, list.Add(c.caller, caller), list.Add(c.module, module), list.Add(c.errors, POLLIN)});
  }
  return watched;
}

void Carry(const std::vector<Watched>& watched, const PollList& list, ConsoleQueue& err) {
  const short kReadable = POLLIN | POLLHUP | POLLERR;
  for (const Watched& w : watched) {
    Connection& c = *w.connection;
    if (list.Ready(w.errors) & kReadable) ReadErrors(c, err);
    if (list.Ready(w.module) & POLLOUT) WriteModule(c);
    if (list.Ready(w.module) & kReadable) ReadModule(c);
    if (list.Ready(w.caller) & POLLOUT) WriteCaller(c);
    if (list.Ready(w.caller) & kReadable) ReadCaller(c);
  }
}

void ReadErrors(Connection& c, ConsoleQueue& err, bool draining) {
  char buf[4096];
  const ssize_t n = read(c.errors, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return;
  if (n < 0 && errno == EAGAIN && !draining) return;
  if (n > 0) c.error_text.append(buf, static_cast<size_t>(n));
  if (n <= 0 && !c.error_text.empty()) c.error_text += '\n';
  for (size_t end; (end = c.error_text.find('\n')) != std::string::npos;) {
    std::string line = c.error_text.substr(0, end);
    c.error_text.erase(0, end + 1);
    std::erase(line, '\r');
    if (!line.empty()) err.Line(NodeLine(c.node, terminal::ShownText(line)));
  }
  if (n <= 0) CloseFd(&c.errors);
}

void Advance(Connection& c) {
  // The caller hung up: the program reads the end of its line once it has
  // what the caller typed before.
  if (c.caller_ended && c.module >= 0 && c.to_module.empty() && !c.module_input_shut) {
    shutdown(c.module, SHUT_WR);
    c.module_input_shut = true;
  }
  if (!c.closing || c.module >= 0) return;
  // The visit has ended and every byte of it is on its way: now the
  // launcher's own line, never inside the program's output.
  if (c.stop_asked && !c.told) {
    c.told = true;
    if (!c.caller_broken) {
      c.to_caller += std::string("\r\n") + (c.exit_code == 0 ? kClosingSaved : kClosing) + "\r\n";
    }
  }
  // Shut first, then read until the client closes too: a close with the
  // caller's bytes unread would reset the line and lose the last words.
  if (c.to_caller.empty() && c.caller >= 0 && !c.caller_shut) {
    shutdown(c.caller, SHUT_WR);
    c.caller_shut = true;
  }
}

}  // namespace tusk::tools::serve
