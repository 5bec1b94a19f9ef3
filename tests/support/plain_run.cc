/*
 * Forks, runs one program to its end and returns its exit code with what it wrote. Output goes
 * into temporary files rather than pipes, so a program that writes a lot cannot block while the
 * parent only waits for it. The files are read back after the wait and go with the TempDir at
 * return.
 */
#include "support/plain_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/lord_fixture.h"

extern char** environ;

namespace tusk::test_support {
namespace {

// Only async-signal-safe calls: this runs between fork and exec.
[[noreturn]] void ExecChild(char* const argv[], const char* dir, int out_fd, int err_fd,
                            bool honour_file_permissions) {
  const int null_fd = open("/dev/null", O_RDONLY);
  // The copies made by dup2 do not carry O_CLOEXEC, so they stay open in the program while the
  // originals close. Setup failures exit with 125, a failed chdir with 126, a failed exec with
  // 127.
  if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
    _exit(125);
  }
  if (honour_file_permissions && geteuid() == 0) {
    // Dropped from the bounding set, they are not granted again at exec.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) _exit(125);
    }
  }
  if (chdir(dir) != 0) _exit(126);
  execve(argv[0], argv, environ);
  _exit(127);
}

}  // namespace

PlainRun RunPlain(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, bool honour_file_permissions) {
  TempDir outputs;
  const std::string out_path = outputs.File("stdout");
  const std::string err_path = outputs.File("stderr");
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot open the outputs");
  std::vector<std::string> texts = {program};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These point into `texts`, which must not change until after the fork.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv.data(), dir.c_str(), out_fd, err_fd, honour_file_permissions);
  close(out_fd);
  close(err_fd);
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  PlainRun run;
  // SIGKILL, signal 9, comes out as 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

}  // namespace tusk::test_support
