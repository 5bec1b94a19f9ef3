// `make serve`'s launcher (tools/serve.cc) as the tests run it: the real
// program on a loopback port, its console (standard output and error
// together) a pipe the test reads when it chooses, and callers on plain TCP
// connections.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/lord_world.h"

namespace tusk::test_support {

using std::chrono::milliseconds;

// Waits are generous: the machine is shared by many builds and test runs.
inline constexpr milliseconds kLauncherWait{40000};

// A loopback port nobody listens on just now.
int FreePort();

struct LauncherStart {
  std::string binary;             // tusk-serve
  std::vector<std::string> args;  // after "--port N"
  int port = 0;                   // 0: a free one (tried again if taken meanwhile)
  int console_pipe_size = 0;      // the console pipe's capacity; 0: the system's
  // The launcher's locale ("NAME=value"; LC_ALL, LC_CTYPE and LANG are
  // cleared first), which its choice of /U follows: C, so the callers get
  // code page 437 bytes whatever the test's own locale.
  std::vector<std::string> locale = {"LC_ALL=C"};
};

class Launcher {
 public:
  // Starts it and waits until it serves ("Serving on") or ends.
  explicit Launcher(const LauncherStart& start);
  // The launcher of `binary` for the world's program and directories.
  Launcher(const std::string& binary, const LordWorld& world);
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The port it serves; -1 when it did not come to serve.
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The console pipe's capacity in bytes.
  int console_pipe_size() const { return pipe_size_; }

  // What the console has shown so far: everything the pipe holds now is read.
  std::string Log();
  // Reads the console until `text` has shown `times` times in all.
  bool WaitForLog(std::string_view text, size_t times = 1, milliseconds wait = kLauncherWait);

  void Signal(int signal_number);
  // Its exit code once it has ended; nullopt when it runs on past `wait`.
  std::optional<int> WaitExit(milliseconds wait = kLauncherWait);
  // Ends it with `signal_number`: its exit code (-1 when it was not running;
  // killed after the wait).
  int Stop(int signal_number);

 private:
  bool Reaped(int options);

  int console_ = -1;  // the read end of the console pipe
  std::string seen_;
  pid_t pid_ = -1;
  int port_ = -1;
  int pipe_size_ = 0;
  std::optional<int> exit_code_;
};

// A caller on a TCP connection to 127.0.0.1, as a telnet client would be
// without the telnet: the bytes as they come.
class TcpClient {
 public:
  explicit TcpClient(int port);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void Send(std::string_view bytes);
  // Reads until the text received, as StripAnsi shows it, holds `text`;
  // false when the wait ends or the line closes first.
  bool WaitForPlain(std::string_view text, milliseconds wait = kLauncherWait);
  // Shuts the sending side, as a caller hanging up, and reads until the
  // other side closes: how it ended, "end of file", "reset" or "still
  // open" when the wait ran out.
  std::string HangUp(milliseconds wait = kLauncherWait);
  // Reads until the other side closes, sending nothing more.
  std::string ReadToEnd(milliseconds wait = kLauncherWait);
  const std::string& got() const { return got_; }

 private:
  // Reads what comes within `wait`; false when the line has ended
  // (`ending_` says how).
  bool ReadSome(milliseconds wait);

  int fd_ = -1;
  std::string got_;
  std::string ending_ = "still open";
};

}  // namespace tusk::test_support
