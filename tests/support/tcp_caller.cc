/*
 * Puts a program on one end of a loopback TCP connection and plays the client on the other from
 * the test's own process. The constructor joins the two sockets, then forks the program with the
 * served end as its descriptors 0 and 1. Received bytes gather in got_ only while WaitForPlain or
 * ReadToEnd runs, both through ReadSome, so the test decides when the client reads. ReadToEnd
 * closes the client's end; after it WaitForPlain can only match what has already arrived.
 */
#include "support/tcp_caller.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {

using Clock = std::chrono::steady_clock;

// Every early return leaves pid_ at -1, so started() is false. A failed chdir or exec happens in
// the child, so it shows only as exit code 126 or 127.
TcpCaller::TcpCaller(const std::string& program, const std::vector<std::string>& args,
                     const std::string& working_dir, bool small_window, bool stderr_on_line) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel pick a free port; getsockname writes it back into `address` for the
  // connect below.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    return;
  }
  client_ = socket(AF_INET, SOCK_STREAM, 0);
  // The buffer has to be set before connect, because the window is negotiated in the handshake.
  if (small_window) {
    const int size = 1;  // the kernel makes it its smallest window
    setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  const bool connected = connect(client_, reinterpret_cast<sockaddr*>(&address), length) == 0;
  // One thread can do both ends: the kernel completes the connect from the listen backlog before
  // accept is called.
  const int served = connected ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  if (served < 0) return;
  served_port_ = ntohs(address.sin_port);
  sockaddr_in own{};
  socklen_t own_length = sizeof own;
  if (getsockname(client_, reinterpret_cast<sockaddr*>(&own), &own_length) == 0) {
    client_port_ = ntohs(own.sin_port);
  }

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
    // A copy of the client's end left in the child would keep the connection open after the test
    // closes its own.
    close(client_);
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With this copy gone the program holds the served end, so its exit can bring the client an end
  // of file.
  close(served);
  close(err_fd);
}

TcpCaller::~TcpCaller() {
  // A reaped pid may already belong to another process, so it must not be signalled.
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

// True means more may come, not that bytes came: an elapsed wait and an interrupted read return
// true as well.
bool TcpCaller::ReadSome(std::chrono::milliseconds wait) {
  if (client_ < 0) return false;
  pollfd p{client_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(client_, buf, sizeof buf);
  if (n > 0) {
    got_.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  ending_ = n == 0 ? "end of file" : errno == ECONNRESET ? "reset" : "error";
  return false;
}

bool TcpCaller::WaitForPlain(std::string_view text, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The whole buffer is stripped afresh on each pass, since an escape sequence may arrive split
    // over two reads. plain_mark_ therefore counts in stripped text: after ESC [1m and "Hi", a
    // match on "Hi" sets it to 2.
    const std::string plain = StripAnsi(got_);
    if (const size_t at = plain.find(text, plain_mark_); at != std::string::npos) {
      plain_mark_ = at + text.size();
      return true;
    }
    if (Clock::now() >= deadline || !ReadSome(std::chrono::milliseconds(20))) {
      const std::string last = StripAnsi(got_);
      const size_t at = last.find(text, plain_mark_);
      if (at == std::string::npos) return false;
      plain_mark_ = at + text.size();
      return true;
    }
  }
}

void TcpCaller::ReadToEnd(std::chrono::milliseconds timeout) {
  if (client_ < 0) return;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline && ReadSome(std::chrono::milliseconds(20))) {
  }
  close(client_);
  client_ = -1;
}

// The state of the served end in the kernel's table of IPv4 connections
// (1 is ESTABLISHED); nullopt when it is not listed.
std::optional<int> ServedState(int served_port, int client_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    unsigned local_port = 0, remote_port = 0, state = 0;
    // Ports are in hex, so 1F90 is 8080; the starred fields are skipped and not counted, hence 3.
    // Loopback lists both ends of the connection, the client's with the ports swapped, so the
    // order of the comparison selects the served one.
    if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%x %x", &local_port, &remote_port, &state) ==
            3 &&
        static_cast<int>(local_port) == served_port &&
        static_cast<int>(remote_port) == client_port) {
      return static_cast<int>(state);
    }
  }
  return std::nullopt;
}

bool TcpCaller::WaitUntilServedSideShut(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Gone from the table is shut too: closed at once, or reset.
    const std::optional<int> state = ServedState(served_port_, client_port_);
    // Unread data keeps a closed socket listed, but in a closing state such as FIN-WAIT-1, which
    // already counts as shut.
    if (!state || *state != 1) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<int> TcpCaller::WaitExit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  if (pid_ <= 0) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < deadline) {
    // The status can be collected only once, so it is kept for later calls. Death by signal 9
    // gives 137.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::string TcpCaller::Stderr() const { return ReadFile(stderr_path_); }

}  // namespace tusk::test_support
