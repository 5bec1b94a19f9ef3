/*
 * Points descriptors 1 and 2 at files while a function runs in this process, then restores them
 * and returns what the files hold.
 */
#include "support/captured_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tusk::test_support {

CapturedOutput CaptureOutput(const TempDir& dir, const std::function<void(int)>& run) {
  const std::string report_path = dir.File("stderr.txt");
  const std::string printed_path = dir.File("stdout.txt");
  const int report_fd = open(report_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int printed_fd = open(printed_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int saved[2] = {dup(1), dup(2)};
  // Flushed before the switch, or text buffered earlier would land in the files.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(printed_fd, 1);
  dup2(report_fd, 2);
  close(printed_fd);
  close(report_fd);
  run(saved[1]);
  // Likewise flushed before the descriptors go back.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 1; fd <= 2; ++fd) {
    dup2(saved[fd - 1], fd);
    close(saved[fd - 1]);
  }
  return {ReadFile(printed_path), ReadFile(report_path)};
}

}  // namespace tusk::test_support
