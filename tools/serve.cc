// Stands in for LORD and the BBS on a telnet port of this machine, so the
// module can be tried without either (`make serve`):
//   tusk-serve [--port N] [--utf8] <program> <module dir> <LORD dir>
//   tusk-serve [--port N] [--utf8] --demo <dir> <program>
// With --demo the launcher lays out a fresh demo LORD directory in <dir>
// (<dir>/lord and <dir>/bar, tools/demo_world.h) once it has its port, and
// serves that.
//
// Each connection to 127.0.0.1:N gets the lowest free node number and the
// character of the player file's entry of that number. The launcher writes
// the node's info.<node> (a remote run) and node<node>.dat and starts the
// program as LORD does, `<program> <module dir> /n<node> <node>` (and /U
// with --utf8), in the LORD directory. Like a BBS, it asks the telnet client
// for character mode itself and hands the program a line of its own (a
// socket pair) whose bytes it carries to and from the connection: the
// program shuts the socket it is given when its run ends, and the launcher
// still has words for the caller after that. The program's standard error
// comes back to the console, one line at a time, under its node.
//
// Ctrl-C (SIGINT), SIGTERM or SIGHUP ask every running visit to stop
// (SIGTERM, which ends a visit as leaving would), tell each caller once its
// visit has ended, and end the launcher; a visit still running after
// kStopWait is killed.
//
// Nothing a client sends reaches this process's own decisions: the bytes go
// to the program, which is started with execv, never through a shell.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "lord/node_files.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "terminal/telnet.h"
#include "terminal/text.h"
#include "tools/console_queue.h"
#include "tools/demo_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using tusk::tools::ConsoleQueue;

// The most nodes served at once, however many characters the file holds.
constexpr int kMostNodes = 20;
// Bytes held for one direction of one connection; beyond them the sender
// waits, as it would on a slow line.
constexpr size_t kRelayLimit = 64 * 1024;
// How long a visit asked to stop may take (its save may wait for the
// player file's lock) before it is killed.
constexpr auto kStopWait = std::chrono::seconds(5);
// How long an ended visit's last bytes may wait for a caller who reads
// nothing, and the caller's own close after ours.
constexpr auto kLastWordsWait = std::chrono::seconds(2);
// In the served directory; held (flock) for as long as the launcher or a
// visit it started runs, so a second launcher neither lays the directory
// out afresh under them nor hands out their nodes.
constexpr char kLockName[] = "tusk-serve.lock";

constexpr char kClosingSaved[] = "The sysop is closing the bar; your visit is saved.";
constexpr char kClosing[] = "The sysop is closing the bar.";
constexpr char kBusy[] = "Every node is in use; try again later.\r\n";

struct Options {
  int port = 2323;
  bool utf8 = false;       // pass /U: the callers' terminals show UTF-8
  std::string demo_dir;    // lay out a fresh demo here; empty: serve the directories given
  std::string program;     // the module's program
  std::string module_dir;  // its directory, argument 1 of the program
  std::string lord_dir;    // where player.dat and the node files are
};

// Written by the signal handlers, read by the loop through poll.
int wake_pipe[2] = {-1, -1};

void Wake(int signal_number) {
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  if (write(wake_pipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

void Usage() {
  std::fprintf(stderr,
               "usage: tusk-serve [--port N] [--utf8] <program> <module dir> <LORD dir>\n"
               "       tusk-serve [--port N] [--utf8] --demo <dir> <program>\n");
}

bool ParseOptions(int argc, char** argv, Options* options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--utf8") {
      options->utf8 = true;
    } else if (arg == "--port" && i + 1 < argc) {
      options->port = std::atoi(argv[++i]);
    } else if (arg == "--demo" && i + 1 < argc) {
      options->demo_dir = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (options->port <= 0 || options->port > 65535) return false;
  if (!options->demo_dir.empty()) {
    if (positional.size() != 1) return false;
    options->program = positional[0];
    return true;
  }
  if (positional.size() != 3) return false;
  options->program = positional[0];
  options->module_dir = positional[1];
  options->lord_dir = positional[2];
  return true;
}

// The characters of the player file, in its order: node n plays entry n.
std::vector<std::string> CharacterNames(const std::string& lord_dir) {
  const std::string bytes = tusk::platform::ReadWholeFile(::tusk::platform::PosixFiles(), lord_dir + "/player.dat");
  std::vector<std::string> names;
  for (size_t at = 0; at + tusk::lord::kRecordSize <= bytes.size() &&
                      names.size() < static_cast<size_t>(kMostNodes);
       at += tusk::lord::kRecordSize) {
    tusk::lord::RecordBytes record;
    std::memcpy(record.data(), bytes.data() + at, record.size());
    names.push_back(tusk::lord::DecodePlayerRecord(record).Name);
  }
  return names;
}

// A name from the player file as the console shows it: no colour codes,
// no control bytes.
std::string PlainName(const std::string& name) {
  return tusk::terminal::ShownText(tusk::terminal::WithoutColourCodes(name));
}

// info.<node> and node<node>.dat for a remote caller playing `name`: the
// node number doubles as the port, which with a speed makes the run remote.
void WriteNodeFiles(const std::string& lord_dir, int node, const std::string& name) {
  const std::string n = std::to_string(node);
  tusk::lord::NodeInfoText carried = tusk::lord::BbsNodeInfo();
  carried[0] = n;
  tusk::lord::WriteNodeFiles(::tusk::platform::PosixFiles(), lord_dir, n,
                             {.name = name, .port = node, .speed = 38400}, carried);
}

int Listen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Takes the served directory for this launcher: true, or false with the
// reason on standard error. The lock file's descriptor is left open on
// purpose, and without close-on-exec: the visits inherit it, so a
// directory stays taken while a visit of a launcher that was killed still
// runs in it.
bool TakeDirectory(const std::string& dir, int port) {
  const std::string path = dir + "/" + kLockName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOCTTY, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "tusk-serve: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    char holder[64] = {0};
    if (pread(fd, holder, sizeof holder - 1, 0) < 0) holder[0] = '\0';
    long pid = 0;
    int other_port = 0;
    if (err == EWOULDBLOCK && std::sscanf(holder, "%ld %d", &pid, &other_port) == 2) {
      std::fprintf(stderr,
                   "tusk-serve: %s is in use by the launcher of process %ld (port %d), or by "
                   "visits it started that still run; nothing was changed. Stop that one first "
                   "(Ctrl-C), or serve another directory.\n",
                   dir.c_str(), pid, other_port);
    } else {
      std::fprintf(stderr,
                   "tusk-serve: %s is in use by another launcher (%s); nothing was changed.\n",
                   dir.c_str(), std::strerror(err));
    }
    close(fd);
    return false;
  }
  const std::string holder = std::to_string(getpid()) + " " + std::to_string(port) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, holder.data(), holder.size(), 0) < 0) {
    // Only the message of a second launcher loses its details.
  }
  return true;
}

// A fresh demo in `dir`: the LORD and module directories of an earlier
// run go first, with everything in them (the log too).
tusk::tools::DemoWorld LayOutDemo(const std::string& dir) {
  for (const char* sub : {"lord", "bar"}) {
    std::error_code error;
    std::filesystem::remove_all(dir + "/" + sub, error);
    if (error) {
      throw tusk::platform::IoError(
          tusk::platform::ErrorNumberFromErrno(error.value(), tusk::platform::kFileAccessDenied),
          dir + "/" + sub);
    }
  }
  return tusk::tools::WriteDemoWorld(dir);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// One caller, from the accept to the close of the connection.
struct Connection {
  int node = 0;             // 0: turned away, every node was in use
  pid_t pid = -1;           // the visit while it runs
  int exit_code = -1;       // once it has ended
  bool stop_asked = false;  // the launcher asked the visit to stop
  bool told = false;        // the caller has the launcher's closing line
  int caller = -1;          // the TCP connection
  int module = -1;          // the launcher's end of the visit's line
  int errors = -1;          // the visit's standard error
  std::string to_caller;
  std::string to_module;
  std::string error_text;      // the visit's standard error, a line not yet ended
  bool caller_ended = false;   // the caller sends nothing more
  bool caller_broken = false;  // nothing more reaches the caller
  bool module_input_shut = false;
  bool closing = false;      // the visit has ended: its last bytes, then the close
  bool caller_shut = false;  // our side of the connection is shut
  Clock::time_point close_by;
};

class Launcher {
 public:
  Launcher(const Options& options, std::vector<std::string> names, int listener, ConsoleQueue& out,
           ConsoleQueue& err)
      : options_(options), names_(std::move(names)), listener_(listener), out_(out), err_(err) {}

  // Serves until a signal asks it to stop and every visit has ended.
  void Run();

 private:
  struct Watched {
    Connection* connection;
    size_t caller, module, errors;  // indices in the poll list, or kNone
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void Accept();
  bool StartVisit(Connection& c);
  void Stop();
  void Reap();
  void ReadCaller(Connection& c);
  void WriteCaller(Connection& c);
  void ReadModule(Connection& c);
  void WriteModule(Connection& c);
  void ReadErrors(Connection& c, bool draining = false);
  void Advance(Connection& c);
  bool Finished(const Connection& c, Clock::time_point now) const;
  int PollTimeout(Clock::time_point now) const;
  int FreeNode() const;

  const Options& options_;
  const std::vector<std::string> names_;
  int listener_;
  ConsoleQueue& out_;
  ConsoleQueue& err_;
  std::list<Connection> connections_;
  bool stopping_ = false;
  std::optional<Clock::time_point> kill_at_;  // while visits asked to stop may still run
};

size_t Add(std::vector<pollfd>& fds, int fd, short events) {
  if (fd < 0 || events == 0) return static_cast<size_t>(-1);
  fds.push_back({fd, events, 0});
  return fds.size() - 1;
}

void Launcher::Run() {
  for (;;) {
    if (stopping_ && connections_.empty()) return;
    std::vector<pollfd> fds = {{wake_pipe[0], POLLIN, 0}};
    const size_t listener = Add(fds, stopping_ ? -1 : listener_, POLLIN);
    const size_t out = Add(fds, out_.Pending() ? out_.fd() : -1, POLLOUT);
    const size_t err = Add(fds, err_.Pending() ? err_.fd() : -1, POLLOUT);
    std::vector<Watched> watched;
    for (Connection& c : connections_) {
      short caller = 0;
      if (!c.caller_ended && (c.closing || c.to_module.size() < kRelayLimit)) caller |= POLLIN;
      if (!c.to_caller.empty() && !c.caller_broken) caller |= POLLOUT;
      short module = 0;
      if (c.closing || c.caller_broken || c.to_caller.size() < kRelayLimit) module |= POLLIN;
      if (!c.to_module.empty()) module |= POLLOUT;
      watched.push_back(
          {&c, Add(fds, c.caller, caller), Add(fds, c.module, module), Add(fds, c.errors, POLLIN)});
    }
    if (poll(fds.data(), fds.size(), PollTimeout(Clock::now())) < 0) {
      if (errno != EINTR) return;
      continue;
    }

    char signals[64];
    for (ssize_t n = read(wake_pipe[0], signals, sizeof signals), i = 0; i < n; ++i) {
      if (signals[i] != SIGCHLD && !stopping_) Stop();
    }
    const short kReadable = POLLIN | POLLHUP | POLLERR;
    for (const Watched& w : watched) {
      Connection& c = *w.connection;
      if (w.errors != kNone && (fds[w.errors].revents & kReadable)) ReadErrors(c);
      if (w.module != kNone && (fds[w.module].revents & POLLOUT)) WriteModule(c);
      if (w.module != kNone && (fds[w.module].revents & kReadable)) ReadModule(c);
      if (w.caller != kNone && (fds[w.caller].revents & POLLOUT)) WriteCaller(c);
      if (w.caller != kNone && (fds[w.caller].revents & kReadable)) ReadCaller(c);
    }
    Reap();
    if (!stopping_ && listener != kNone && (fds[listener].revents & POLLIN)) Accept();
    if (out != kNone && fds[out].revents) out_.Write();
    if (err != kNone && fds[err].revents) err_.Write();

    const Clock::time_point now = Clock::now();
    if (kill_at_ && now >= *kill_at_) {
      kill_at_.reset();
      for (Connection& c : connections_) {
        if (c.pid <= 0) continue;
        kill(c.pid, SIGKILL);
        out_.Line("node " + std::to_string(c.node) + ": still running " +
                  std::to_string(kStopWait.count()) + " s after the stop request: killed");
      }
    }
    for (auto it = connections_.begin(); it != connections_.end();) {
      Advance(*it);
      if (Finished(*it, now)) {
        CloseFd(&it->caller);
        CloseFd(&it->module);
        CloseFd(&it->errors);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

int Launcher::FreeNode() const {
  for (int n = 1; n <= static_cast<int>(names_.size()); ++n) {
    bool taken = false;
    for (const Connection& c : connections_) taken = taken || (c.pid > 0 && c.node == n);
    if (!taken) return n;
  }
  return 0;
}

void Launcher::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    Connection c;
    c.caller = fd;
    c.node = FreeNode();
    if (c.node == 0) {
      c.to_caller = kBusy;
      c.closing = true;
      c.close_by = Clock::now() + kLastWordsWait;
      connections_.push_back(std::move(c));
      continue;
    }
    const std::string& name = names_[static_cast<size_t>(c.node - 1)];
    try {
      WriteNodeFiles(options_.lord_dir, c.node, name);
    } catch (const tusk::platform::IoError& error) {
      err_.Line("tusk-serve: " + tusk::platform::IoErrorReport(error));
      close(fd);
      continue;
    }
    if (!StartVisit(c)) {
      CloseFd(&c.caller);
      continue;
    }
    // What a BBS does before it starts a door: the client sends each key at
    // once and leaves the echo to the program.
    c.to_caller = std::string(tusk::terminal::kTelnetOffer);
    out_.Line("node " + std::to_string(c.node) + ": a caller, playing " + PlainName(name));
    connections_.push_back(std::move(c));
  }
}

// The program for the connection's node, on a line of its own.
bool Launcher::StartVisit(Connection& c) {
  int line[2];
  int errors[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
    err_.Line(std::string("tusk-serve: no socket pair for a visit: ") + std::strerror(errno));
    return false;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    err_.Line(std::string("tusk-serve: no pipe for a visit: ") + std::strerror(errno));
    close(line[0]);
    close(line[1]);
    return false;
  }
  const std::string n = std::to_string(c.node);
  std::vector<std::string> args = {options_.program, options_.module_dir, "/n" + n, n};
  if (options_.utf8) args.push_back("/U");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own: a Ctrl-C at the launcher's terminal does
    // not reach the visit; the launcher asks it to stop instead.
    setpgid(0, 0);
    for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      signal(signal_number, SIG_DFL);
    }
    if (dup2(line[1], 0) < 0 || dup2(line[1], 1) < 0 || dup2(errors[1], 2) < 0 ||
        chdir(options_.lord_dir.c_str()) != 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    std::fprintf(stderr, "tusk-serve: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  close(line[1]);
  close(errors[1]);
  if (pid > 0) setpgid(pid, pid);  // also here: a Ctrl-C may come before the child's own
  if (pid < 0) {
    err_.Line(std::string("tusk-serve: cannot start a visit: ") + std::strerror(errno));
    close(line[0]);
    close(errors[0]);
    return false;
  }
  c.pid = pid;
  c.module = line[0];
  c.errors = errors[0];
  SetNonBlocking(c.module);
  SetNonBlocking(c.errors);
  return true;
}

void Launcher::Stop() {
  stopping_ = true;
  CloseFd(&listener_);
  int asked = 0;
  for (Connection& c : connections_) {
    if (c.pid <= 0) continue;
    kill(c.pid, SIGTERM);
    c.stop_asked = true;
    ++asked;
  }
  if (asked > 0) kill_at_ = Clock::now() + kStopWait;
  out_.Line("Stopping: " + std::to_string(asked) + (asked == 1 ? " visit" : " visits") +
            " asked to end");
}

void Launcher::Reap() {
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    for (Connection& c : connections_) {
      if (c.pid != pid) continue;
      // Its last words on standard error come before its end.
      while (c.errors >= 0) ReadErrors(c, /*draining=*/true);
      c.pid = -1;
      c.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      c.closing = true;
      c.close_by = Clock::now() + kLastWordsWait;
      out_.Line("node " + std::to_string(c.node) + ": ended, exit code " +
                std::to_string(c.exit_code));
    }
  }
}

void Launcher::ReadCaller(Connection& c) {
  char buf[4096];
  const ssize_t n = read(c.caller, buf, sizeof buf);
  if (n > 0) {
    if (!c.closing && c.module >= 0 && !c.module_input_shut) {
      c.to_module.append(buf, static_cast<size_t>(n));
    }
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  c.caller_ended = true;
  if (n < 0) {
    c.caller_broken = true;
    c.to_caller.clear();
  }
}

void Launcher::WriteCaller(Connection& c) {
  const ssize_t n =
      send(c.caller, c.to_caller.data(), c.to_caller.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) {
    c.to_caller.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    c.caller_broken = true;
    c.to_caller.clear();
  }
}

void Launcher::ReadModule(Connection& c) {
  char buf[16384];
  const ssize_t n = read(c.module, buf, sizeof buf);
  if (n > 0) {
    if (!c.caller_broken) c.to_caller.append(buf, static_cast<size_t>(n));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // The program has shut its line: closing ours ends its wait for the
  // caller's close at once.
  CloseFd(&c.module);
  c.to_module.clear();
}

void Launcher::WriteModule(Connection& c) {
  const ssize_t n =
      send(c.module, c.to_module.data(), c.to_module.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) {
    c.to_module.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    c.to_module.clear();
  }
}

// `draining`: the visit has ended, so what it wrote is all there; a pipe
// that still has a writer (a process the visit left behind) is not waited
// for.
void Launcher::ReadErrors(Connection& c, bool draining) {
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
    if (!line.empty()) {
      err_.Line("node " + std::to_string(c.node) + ": " + tusk::terminal::ShownText(line));
    }
  }
  if (n <= 0) CloseFd(&c.errors);
}

void Launcher::Advance(Connection& c) {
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

bool Launcher::Finished(const Connection& c, Clock::time_point now) const {
  if (!c.closing) return false;
  if (now >= c.close_by) return true;
  return c.module < 0 && c.errors < 0 && (c.caller_broken || (c.caller_shut && c.caller_ended));
}

int Launcher::PollTimeout(Clock::time_point now) const {
  std::optional<Clock::time_point> next = kill_at_;
  for (const Connection& c : connections_) {
    if (c.closing && (!next || c.close_by < *next)) next = c.close_by;
  }
  if (!next) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  return static_cast<int>(std::clamp<long>(ms, 0, 60000));
}

int Serve(Options options) {
  ConsoleQueue out(1);
  ConsoleQueue err(2);
  // The port first: a launcher that cannot have it changes nothing.
  const int listener = Listen(options.port);
  if (listener < 0) {
    const int error = errno;
    std::fprintf(stderr, "tusk-serve: cannot listen on 127.0.0.1:%d: %s%s; nothing was changed.\n",
                 options.port, std::strerror(error),
                 error == EADDRINUSE ? " (another launcher? choose another port with --port, "
                                       "or make serve PORT=<port>)"
                                     : "");
    return 1;
  }
  const std::string served = options.demo_dir.empty() ? options.lord_dir : options.demo_dir;
  if (!options.demo_dir.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(served, ignored);
  }
  if (!TakeDirectory(served, options.port)) return 1;
  if (!options.demo_dir.empty()) {
    const tusk::tools::DemoWorld world = LayOutDemo(options.demo_dir);
    options.module_dir = world.bar;
    options.lord_dir = world.lord;
    out.Line("A fresh demo LORD directory: " + world.lord);
  }
  std::vector<std::string> names = CharacterNames(options.lord_dir);
  if (names.empty()) {
    std::fprintf(stderr, "tusk-serve: no characters in %s/player.dat\n", options.lord_dir.c_str());
    return 1;
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = Wake;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  char banner[200];
  std::snprintf(banner, sizeof banner,
                "Serving on 127.0.0.1:%d, nodes 1 to %zu%s: telnet 127.0.0.1 %d (Ctrl-C ends)",
                options.port, names.size(), options.utf8 ? " with /U" : "", options.port);
  out.Line(banner);

  Launcher launcher(options, std::move(names), listener, out, err);
  launcher.Run();
  out.Line("Stopped.");
  // One last try for what waits; a console nobody reads keeps the launcher
  // no longer.
  out.Write();
  err.Write();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  try {
    return Serve(options);
  } catch (const tusk::platform::IoError& error) {
    std::fprintf(stderr, "tusk-serve: %s\n", tusk::platform::IoErrorReport(error).c_str());
    return error.number;
  }
}
