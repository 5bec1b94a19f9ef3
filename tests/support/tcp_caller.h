// A caller on a real TCP connection to the program, as inetd or socat's
// nofork hands it over: the served end is the program's standard input and
// output, the test holds the client's end. The client may take a small
// receive window, so that what the program sends last still waits in the
// program's socket when the run ends, as it does for a telnet client that
// reads only later.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tusk::test_support {

class TcpCaller {
 public:
  // Starts `program` with `args` in `working_dir`; its standard error goes
  // to a file of its own, or with `stderr_on_line` to the connection too,
  // as inetd hands a program all three descriptors.
  TcpCaller(const std::string& program, const std::vector<std::string>& args,
            const std::string& working_dir, bool small_window, bool stderr_on_line = false);
  ~TcpCaller();
  TcpCaller(const TcpCaller&) = delete;
  TcpCaller& operator=(const TcpCaller&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Bytes the client sends, in one write.
  void Send(std::string_view bytes);
  // Reads until what the client received, as StripAnsi shows it, holds
  // `text` after the last text waited for; false when the wait ends or the
  // connection closes first.
  bool WaitForPlain(std::string_view text,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  // Waits, reading nothing, until the program has shut its side of the
  // connection (it has sent all it will, some of it perhaps still queued
  // for a client that reads only later); false when the wait ends first.
  bool WaitUntilServedSideShut(
      std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  // Reads until the connection ends or `timeout` passes; then closes the
  // client's end, as a telnet client does.
  void ReadToEnd(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  // What the client received.
  const std::string& got() const { return got_; }
  // How the connection ended: "end of file", "reset", or "still open".
  const std::string& ending() const { return ending_; }
  // The program's exit code; nullopt when it has not ended in time (it is
  // then killed).
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  std::string Stderr() const;

 private:
  // Reads what arrives within `wait`; false once the connection has ended.
  bool ReadSome(std::chrono::milliseconds wait);

  int client_ = -1;
  int client_port_ = -1;  // the ports of the connection, as the kernel lists them
  int served_port_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exit_code_;
  std::string stderr_path_;
  std::string got_;
  size_t plain_mark_ = 0;  // in StripAnsi(got_), after the last text waited for
  std::string ending_ = "still open";
};

}  // namespace tusk::test_support
