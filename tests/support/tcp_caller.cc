#include "support/tcp_caller.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {

using Clock = std::chrono::steady_clock;

TcpCaller::TcpCaller(const std::string& program, const std::vector<std::string>& args,
                     const std::string& working_dir, bool small_window, bool stderr_on_line) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    return;
  }
  client_ = socket(AF_INET, SOCK_STREAM, 0);
  if (small_window) {
    const int size = 1;  // the kernel makes it its smallest window
    setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  const bool connected =
      connect(client_, reinterpret_cast<sockaddr*>(&address), length) == 0;
  const int served = connected ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  if (served < 0) return;

  char name[] = "/tmp/tusk-tcp-stderr-XXXXXX";
  const int err_fd = mkstemp(name);
  stderr_path_ = name;
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(served, 0);
    dup2(served, 1);
    dup2(stderr_on_line ? served : err_fd, 2);
    close(served);
    close(client_);
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(served);
  close(err_fd);
}

TcpCaller::~TcpCaller() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (client_ >= 0) close(client_);
  if (!stderr_path_.empty()) unlink(stderr_path_.c_str());
}

void TcpCaller::Send(std::string_view bytes) {
  if (client_ < 0) return;
  while (!bytes.empty()) {
    const ssize_t n = write(client_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool TcpCaller::WaitForPlain(std::string_view text, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  while (StripAnsi(got_).find(text) == std::string::npos) {
    if (client_ < 0 || Clock::now() >= deadline) return false;
    pollfd p{client_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(client_, buf, sizeof buf);
    if (n > 0) {
      got_.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

void TcpCaller::ReadToEnd(std::chrono::milliseconds timeout) {
  if (client_ < 0) return;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd p{client_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(client_, buf, sizeof buf);
    if (n > 0) {
      got_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ending_ = n == 0 ? "end of file" : errno == ECONNRESET ? "reset" : "error";
    break;
  }
  close(client_);
  client_ = -1;
}

std::optional<int> TcpCaller::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::string TcpCaller::Stderr() const { return ReadFile(stderr_path_); }

}  // namespace tusk::test_support
