/*
 * Runs the server as a child process, with its console on a pipe, and talks to it over loopback
 * TCP. The `Launcher` constructor forks the child and reads its console until "Serving on"
 * appears. The waiting methods go through `Log`, which moves the pipe's bytes into `seen_`, and
 * `Reaped`, which records the exit code and forgets the pid. `TcpClient` is separate: its waits
 * all go through `ReadSome`, which gathers bytes in `got_` and notes in `ending_` how the line
 * ended.
 */
#include "support/launcher.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The launcher with standard input from /dev/null, its console into
// `console_fd` and the locale of `locale`.
pid_t SpawnLauncher(const std::vector<std::string>& argv, int console_fd,
                    const std::vector<std::string>& locale) {
  // These pointers borrow the strings of `argv`, which stay alive until the exec; execv needs the
  // closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    // The pipe's own descriptors are close-on-exec but copies made by dup2 are not, so the
    // launched program holds the pipe only as 1 and 2.
    dup2(console_fd, 1);
    dup2(console_fd, 2);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    for (const std::string& setting : locale) putenv(const_cast<char*>(setting.c_str()));
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers the child inherited from the test.
    _exit(127);
  }
  return pid;
}

// Milliseconds to the deadline, held between 0 and 200: 5 s left gives 200, 30 ms gives 30. A
// deadline already past gives 0, since a negative time-out would make poll wait forever.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long>(0, std::min<long>(left, 200)));
}

}  // namespace

// Binding to port 0 lets the kernel pick; getsockname then tells which port it was. Gives -1 when
// either call fails.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

Launcher::Launcher(const LauncherStart& start) {
  // A port free when chosen may be taken before the launcher binds it.
  bool port_taken = true;
  // A port given by the test gets one try. A chosen one gets up to five, and another only while
  // the console blames the address.
  for (int attempt = 0; attempt < (start.port > 0 ? 1 : 5) && port_ < 0 && port_taken; ++attempt) {
    const int port = start.port > 0 ? start.port : FreePort();
    if (port < 0) continue;
    // What the last attempt left must go first: its old message or exit code would be read as the
    // new child's.
    if (console_ >= 0) close(console_);
    seen_.clear();
    exit_code_.reset();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    if (start.console_pipe_size > 0) fcntl(fds[1], F_SETPIPE_SZ, start.console_pipe_size);
    // The kernel may round the size up, so the real capacity is read back: with 4096-byte pages,
    // 5000 asked for becomes 8192.
    pipe_size_ = fcntl(fds[1], F_GETPIPE_SZ);
    std::vector<std::string> argv = {start.binary, "--port", std::to_string(port)};
    argv.insert(argv.end(), start.args.begin(), start.args.end());
    pid_ = SpawnLauncher(argv, fds[1], start.locale);
    close(fds[1]);
    console_ = fds[0];
    // Without this, `Log` would block on an empty pipe instead of returning what it has.
    fcntl(console_, F_SETFL, fcntl(console_, F_GETFL) | O_NONBLOCK);
    if (WaitForLog("Serving on")) {
      port_ = port;
    } else if (!exit_code_) {
      Stop(SIGKILL);
    }
    port_taken = seen_.find("Address already in use") != std::string::npos;
  }
}

Launcher::Launcher(const std::string& binary, const LordWorld& world)
    : Launcher(LauncherStart{.binary = binary, .args = {world.program, world.module, world.lord}}) {
}

Launcher::~Launcher() {
  Stop(SIGKILL);
  if (console_ >= 0) close(console_);
}

std::string Launcher::Log() {
  char buf[4096];
  for (;;) {
    const ssize_t n = console_ >= 0 ? read(console_, buf, sizeof buf) : -1;
    if (n > 0) {
      seen_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return seen_;
  }
}

// Counts over the whole console so far, not just what is new: after one showing, `times` = 2 waits
// for one more.
bool Launcher::WaitForLog(std::string_view text, size_t times, milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    if (CountOf(Log(), text) >= times) return true;
    // Once it has ended, what it wrote is all in the pipe.
    if (exit_code_ || Reaped(WNOHANG)) return CountOf(Log(), text) >= times;
    if (Clock::now() >= deadline) return false;
    pollfd p{console_, POLLIN, 0};
    poll(&p, 1, Remaining(deadline));
  }
}

// With WNOHANG a running child gives false at once; with 0 the call blocks until it ends. Death by
// a signal is coded as 128 plus its number, so SIGKILL (9) gives 137. The pid is dropped because
// the kernel may give that number to another process.
bool Launcher::Reaped(int options) {
  if (pid_ <= 0) return exit_code_.has_value();
  int status = 0;
  if (waitpid(pid_, &status, options) != pid_) return false;
  pid_ = -1;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void Launcher::Signal(int signal_number) {
  // The check matters: kill with pid -1 would signal every process the test may signal.
  if (pid_ > 0) kill(pid_, signal_number);
}

std::optional<int> Launcher::WaitExit(milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  while (!Reaped(WNOHANG)) {
    if (Clock::now() >= deadline) return std::nullopt;
    Log();  // a launcher that must write its console before it ends is not held up here
    std::this_thread::sleep_for(milliseconds(20));
  }
  return exit_code_;
}

int Launcher::Stop(int signal_number) {
  if (pid_ <= 0) return -1;
  Signal(signal_number);
  // Past the wait the child is killed and reaped with a blocking call, so no zombie stays behind.
  if (!WaitExit()) {
    kill(pid_, SIGKILL);
    Reaped(0);
    return -1;
  }
  return *exit_code_;
}

TcpClient::TcpClient(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect leaves `fd_` at -1, which the other methods take as a closed line.
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

TcpClient::~TcpClient() {
  if (fd_ >= 0) close(fd_);
}

void TcpClient::Send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL turns a line closed by the other side into an error return; SIGPIPE would end
    // the test itself.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool TcpClient::ReadSome(milliseconds wait) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // Silence is not an ending: a time-out returns true, and the caller's deadline decides when to
  // give up.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    got_.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  ending_ = n == 0 ? "end of file" : errno == ECONNRESET ? "reset" : "error";
  close(fd_);
  fd_ = -1;
  return false;
}

bool TcpClient::WaitForPlain(std::string_view text, milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    // All of `got_` is stripped anew each time, as an escape sequence may arrive split over two
    // reads.
    if (StripAnsi(got_).find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline || !ReadSome(milliseconds(Remaining(deadline)))) {
      return StripAnsi(got_).find(text) != std::string::npos;
    }
  }
}

std::string TcpClient::ReadToEnd(milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  while (Clock::now() < deadline && ReadSome(milliseconds(Remaining(deadline)))) {
  }
  return ending_;
}

std::string TcpClient::HangUp(milliseconds wait) {
  // Only the sending side is shut, so the server's last output and its own close can still be
  // read.
  if (fd_ >= 0) shutdown(fd_, SHUT_WR);
  return ReadToEnd(wait);
}

}  // namespace tusk::test_support
