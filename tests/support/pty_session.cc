/*
 * Runs a program on a pseudo-terminal and plays the terminal's side: it types keys, collects
 * output, searches it and takes the exit status. Pump is the one place that reads, filling output_
 * and stderr_, and the waits call it again and again because a program blocks once its terminal is
 * full; WaitExitWithoutReading leaves it out on purpose. Searches start at match_end_ and a match
 * moves it forward, so the order of waits matters. Reap records the exit once, after which the pid
 * is no longer touched. The slave end stays open here until HangUp, for queries about modes and
 * unread input.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace tusk::test_support {
namespace {

bool InKeyWait(pid_t pid);

using Clock = std::chrono::steady_clock;

// Takes the reason from errno, so it has to follow the failed call directly.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Reads the flags first and adds to them, so those already set survive. `get` and `set` must be a
// pair, F_GETFD with F_SETFD or F_GETFL with F_SETFL.
void SetFlag(int fd, int get, int set, int flag) {
  const int flags = fcntl(fd, get);
  if (flags < 0 || fcntl(fd, set, flags | flag) < 0) Fail("fcntl");
}

std::string EnvName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The locale decides how a local console shows glyphs, so the inherited one
// is dropped: a test that wants UTF-8 says so.
bool IsLocaleVariable(const std::string& name) {
  return name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0;
}

// Later entries replace earlier ones of the same name: an extra "TERM=vt100" removes the
// "TERM=ansi" put in here, so the program finds one value per name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = EnvName(text);
    if (IsLocaleVariable(name) || name == "TERM") continue;
    env.push_back(text);
  }
  env.push_back("TERM=ansi");
  for (const std::string& text : extra) {
    const std::string name = EnvName(text);
    std::erase_if(env, [&](const std::string& e) { return EnvName(e) == name; });
    env.push_back(text);
  }
  return env;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged until exec.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the child sets up for itself between fork and exec.
struct ChildSetup {
  // Both descriptors are the parent's numbers; stderr_fd is -1 when standard error goes to the
  // terminal too.
  int slave_fd;
  int stderr_fd;
  const char* dir;  // nullptr: the test's own
  std::optional<uint64_t> file_size_limit;
  bool honour_file_permissions;
};

// Only async-signal-safe calls: this runs between fork and exec.
[[noreturn]] void ExecChild(const ChildSetup& setup, char* const argv[], char* const envp[]) {
  const int slave_fd = setup.slave_fd;
  const int stderr_fd = setup.stderr_fd;
  sigset_t all;
  // Blocked and ignored signals would be inherited through exec, so the mask is emptied and the
  // handlers are reset; otherwise a test runner that ignores SIGHUP would make the program ignore
  // a hang-up.
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
  // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
  // Without the terminal the program would get no SIGHUP when the line drops.
  setsid();
  ioctl(slave_fd, TIOCSCTTY, 0);
  // The duplicates lack the close-on-exec flag, so they outlive exec while the original
  // descriptors close.
  dup2(slave_fd, STDIN_FILENO);
  dup2(slave_fd, STDOUT_FILENO);
  dup2(stderr_fd >= 0 ? stderr_fd : slave_fd, STDERR_FILENO);
  if (setup.file_size_limit.has_value()) {
    const rlimit limit{*setup.file_size_limit, *setup.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (setup.honour_file_permissions && geteuid() == 0) {
    // Dropped from the bounding set, they are not granted again at exec.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) _exit(125);
    }
  }
  if (setup.dir != nullptr && chdir(setup.dir) != 0) _exit(126);
  execve(argv[0], argv, envp);
  static const char kMessage[] = "exec failed\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(127);
}

// An exit gives its own code and a signal 128 plus its number, so SIGKILL gives 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Never negative, which poll would take as waiting without end. Fractions are cut off: with 0.4 ms
// left the result is 0 and a wait ends.
milliseconds Remaining(Clock::time_point deadline) {
  return std::max(milliseconds(0),
                  std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// A failed search leaves *end alone, so the caller's mark stays where it was. FindPlain keeps the
// same rule.
bool FindRaw(std::string_view output, size_t from, std::string_view text, size_t* end) {
  const size_t found = output.find(text, from);
  if (found == std::string_view::npos) return false;
  *end = found + text.size();
  return true;
}

// The text without escape sequences, and for each byte kept its offset in
// `text`. An unfinished sequence at the end is dropped.
std::string StripWithOffsets(std::string_view text, size_t from, std::vector<size_t>* offsets) {
  std::string plain;
  size_t i = from;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      plain += text[i];
      if (offsets != nullptr) offsets->push_back(i);
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '[') {
      // Skips parameters up to a final byte from 0x40 to 0x7e. "\x1b[1;31mHi" gives "Hi" with the
      // offsets 7 and 8.
      i += 2;
      while (i < text.size() && (text[i] < 0x40 || text[i] > 0x7e)) ++i;
      ++i;  // the final byte
    } else {
      i += 2;  // ESC 7, ESC 8 and the other two-byte sequences
    }
  }
  return plain;
}

// Matches the stripped text and maps the end of the match back to the raw
// output.
bool FindPlain(std::string_view output, size_t from, std::string_view text, size_t* end) {
  std::vector<size_t> offsets;
  const std::string plain = StripWithOffsets(output, from, &offsets);
  const size_t found = plain.find(text);
  if (found == std::string::npos) return false;
  // One past the last matched byte, not past escape sequences behind it: in "\x1b[1mOk\x1b[0m>"
  // the match "Ok" has the offsets 4 and 5 and ends at 6. An empty text matches without moving the
  // mark, as there is no last byte to look up.
  if (!text.empty()) *end = offsets[found + text.size() - 1] + 1;
  return true;
}

// Appends what the fd holds now. False when the fd will give no more.
bool ReadAvailable(int fd, std::string& into, bool& got_some) {
  char buffer[4096];
  // The descriptor has to be non-blocking: EAGAIN is what ends the loop while the other side is
  // still open.
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      got_some = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // 0: end of file; EIO: the other side has gone
  }
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) {
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.cols;
  if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &size) != 0) Fail("openpty");
  // Sessions may run side by side. A program that inherited another session's master would keep
  // that terminal alive after HangUp, and the hang-up would not be delivered.
  SetFlag(master_fd_, F_GETFD, F_SETFD, FD_CLOEXEC);
  SetFlag(slave_fd_, F_GETFD, F_SETFD, FD_CLOEXEC);
  // Taken before the program starts, so these are the modes from before it could change any.
  if (tcgetattr(slave_fd_, &initial_modes_) != 0) Fail("tcgetattr");

  int pipe_fds[2] = {-1, -1};
  if (options.stderr_to_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0) Fail("pipe2");

  std::vector<std::string> argv_texts = {options.program};
  argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_texts = ChildEnvironment(options.extra_env);
  // Built before the fork, because the child may not allocate memory between fork and exec.
  std::vector<char*> argv = CStrings(argv_texts);
  std::vector<char*> envp = CStrings(env_texts);
  const char* dir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    ExecChild(
        {slave_fd_, pipe_fds[1], dir, options.file_size_limit, options.honour_file_permissions},
        argv.data(), envp.data());
  }

  // With a write end left open here, the pipe would never report its end.
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  stderr_fd_ = pipe_fds[0];
  // Only the reading ends become non-blocking. The slave shares its file status flags with the
  // program's own input and output, so setting the flag there would change the program's reads.
  SetFlag(master_fd_, F_GETFL, F_SETFL, O_NONBLOCK);
  if (stderr_fd_ >= 0) SetFlag(stderr_fd_, F_GETFL, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once the exit is recorded the pid may belong to another process, so it is neither killed nor
  // waited for.
  if (!exit_code_.has_value() && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_fd_, slave_fd_, stderr_fd_}) {
    if (fd >= 0) close(fd);
  }
}

// The terminal may take only part of the bytes, or none while its input is full; the rest is tried
// again until kDefaultWait runs out, which throws. If the program has ended, the remainder is
// dropped without an error.
void PtySession::Send(std::string_view bytes) {
  if (master_fd_ < 0) throw std::runtime_error("Send after HangUp");
  const Clock::time_point deadline = Clock::now() + kDefaultWait;
  while (!bytes.empty()) {
    const ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("write to pty");
    // Nobody will read what a child that has gone left unread.
    if (Reap()) return;
    // The child may be blocked writing to us; read while we wait for room.
    if (Remaining(deadline).count() == 0) throw std::runtime_error("pty input stays full");
    Pump(milliseconds(10));
  }
}

// One write per key, with output collected during each pause.
void PtySession::SendKeys(std::string_view keys, milliseconds pause) {
  for (char key : keys) {
    Send(std::string_view(&key, 1));
    Pause(pause);
  }
}

void PtySession::SendChunks(const std::vector<std::string>& chunks) {
  for (size_t i = 0; i < chunks.size(); ++i) {
    // Lets the program read one chunk before the next is written, so the two do not run together
    // in the terminal's input. After five seconds the next chunk is sent anyway.
    if (i > 0) WaitUntilInputRead(milliseconds(5000));
    Send(chunks[i]);
  }
}

void PtySession::Pause(milliseconds pause) {
  // Pump returns as soon as output comes, so it is repeated until the full time has passed.
  const Clock::time_point until = Clock::now() + pause;
  while (Remaining(until).count() > 0) Pump(Remaining(until));
}

bool PtySession::WaitFor(std::string_view text, milliseconds timeout) {
  return WaitWith(FindRaw, text, timeout);
}

bool PtySession::WaitForPlain(std::string_view text, milliseconds timeout) {
  return WaitWith(FindPlain, text, timeout);
}

bool PtySession::WaitWith(Finder find, std::string_view text, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (find(output_, match_end_, text, &match_end_)) return true;
    if (Remaining(deadline).count() == 0) return false;
    // Reap has to come before Pump: only if the program had already ended does an empty Pump prove
    // that nothing more will come. The slices of 50 ms are needed because the open slave here
    // keeps the program's exit from waking poll. With a timeout of 0 only output already collected
    // is searched.
    const bool ended = Reap();
    const bool got_some =
        Pump(ended ? milliseconds(0) : std::min(Remaining(deadline), milliseconds(50)));
    if (ended && !got_some) return find(output_, match_end_, text, &match_end_);
  }
}

std::optional<size_t> PtySession::WaitForFirstPlain(const std::vector<std::string>& texts,
                                                    milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (std::optional<size_t> found = FindFirstPlain(texts)) return found;
    if (Remaining(deadline).count() == 0) return std::nullopt;
    const bool ended = Reap();
    const bool got_some =
        Pump(ended ? milliseconds(0) : std::min(Remaining(deadline), milliseconds(50)));
    if (ended && !got_some) return FindFirstPlain(texts);
  }
}

// Picks the text that starts earliest, not the first in the list. For {"Bye", "Stay?"} in "Hit or
// Stay? Bye" the starts are 13 and 7, so it returns 1 and the mark moves behind "Stay?", leaving
// "Bye" to be found next.
std::optional<size_t> PtySession::FindFirstPlain(const std::vector<std::string>& texts) {
  std::vector<size_t> offsets;
  const std::string plain = StripWithOffsets(output_, match_end_, &offsets);
  std::optional<size_t> first;
  size_t first_at = std::string::npos;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) continue;
    const size_t at = plain.find(texts[i]);
    // A text not found gives npos, which is never less than first_at. On a tie the lower index
    // stays.
    if (at < first_at) {
      first_at = at;
      first = i;
    }
  }
  if (first) match_end_ = offsets[first_at + texts[*first].size() - 1] + 1;
  return first;
}

// The reference is to the live buffer, which grows with later calls; take a copy to keep a state.
const std::string& PtySession::Output() {
  Pump(milliseconds(0));
  return output_;
}

const std::string& PtySession::Stderr() {
  Pump(milliseconds(0));
  return stderr_;
}

void PtySession::HangUp() {
  // What the terminal still holds can't be read once the master is closed.
  Pump(milliseconds(0));
  // Closing the master is what hangs up the line. The value -1 then makes Pump skip the terminal
  // and Send throw; the error pipe stays readable.
  for (int* fd : {&master_fd_, &slave_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::optional<int> PtySession::TryWaitExit(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!Reap()) {
    if (Remaining(deadline).count() == 0) return std::nullopt;
    Pump(std::min(Remaining(deadline), milliseconds(20)));
  }
  // Output written just before the exit may still be in the terminal or the pipe, so both are
  // emptied before returning.
  while (Pump(milliseconds(0))) {
  }
  return exit_code_;
}

// An empty result means either that the time ran out or that the program waits for a key;
// WaitsForAKey tells them apart. The key wait is looked for only after a Pump that brought
// nothing, so pending output is collected first.
std::optional<int> PtySession::TryWaitExitOrKeyWait(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!Reap()) {
    if (Remaining(deadline).count() == 0) return std::nullopt;
    if (!Pump(std::min(Remaining(deadline), milliseconds(2))) && InKeyWait(pid_)) {
      return std::nullopt;
    }
  }
  while (Pump(milliseconds(0))) {
  }
  return exit_code_;
}

bool PtySession::WaitsForAKey() const { return InKeyWait(pid_); }

void PtySession::WaitUntilInputRead(milliseconds cap) {
  const Clock::time_point deadline = Clock::now() + cap;
  int unread = 0;
  // FIONREAD on the slave counts the typed bytes the program has not read. After HangUp the ioctl
  // fails and the loop ends at once; running out of time is not reported either.
  while (ioctl(slave_fd_, FIONREAD, &unread) == 0 && unread > 0 && !Reap() &&
         Remaining(deadline).count() > 0) {
    Pump(std::min(Remaining(deadline), milliseconds(1)));
  }
}

void PtySession::WaitForAnswer(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Counts only what is collected so far, so output already waiting in the terminal passes for the
  // answer.
  const size_t seen = output_.size();
  while (output_.size() == seen && !Reap() && Remaining(deadline).count() > 0) {
    Pump(std::min(Remaining(deadline), milliseconds(20)));
  }
}

int PtySession::WaitExit(milliseconds timeout) {
  if (std::optional<int> code = TryWaitExit(timeout)) return *code;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Recorded so that the destructor and Reap leave the pid alone. The caller gets -1 for a kill,
  // while a later TryWaitExit gives the stored code, 137 after SIGKILL.
  exit_code_ = ExitCodeOf(status);
  return -1;
}

std::optional<int> PtySession::WaitExitWithoutReading(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!Reap()) {
    if (Remaining(deadline).count() == 0) return std::nullopt;
    // Sleeps instead of pumping, so a program that fills its terminal stays blocked, as with a
    // caller whose line has stalled.
    std::this_thread::sleep_for(milliseconds(20));
  }
  return exit_code_;
}

termios PtySession::SlaveModes() const {
  termios modes{};
  if (slave_fd_ < 0) throw std::runtime_error("SlaveModes after HangUp");
  if (tcgetattr(slave_fd_, &modes) != 0) Fail("tcgetattr");
  return modes;
}

bool PtySession::Pump(milliseconds wait) {
  pollfd fds[2];
  int count = 0;
  if (master_fd_ >= 0) fds[count++] = {master_fd_, POLLIN, 0};
  if (stderr_fd_ >= 0) fds[count++] = {stderr_fd_, POLLIN, 0};
  if (count == 0) {
    std::this_thread::sleep_for(wait);
    return false;
  }
  if (poll(fds, count, static_cast<int>(wait.count())) <= 0) return false;
  bool got_some = false;
  // The result is not needed, since the master stays open until HangUp.
  if (master_fd_ >= 0) ReadAvailable(master_fd_, output_, got_some);
  if (stderr_fd_ >= 0 && !ReadAvailable(stderr_fd_, stderr_, got_some)) {
    // A pipe at its end makes poll return at once every time, which would turn each later wait
    // into a busy loop.
    close(stderr_fd_);
    stderr_fd_ = -1;
  }
  return got_some;
}

bool PtySession::Reap() {
  // A child can be waited for only once; a second waitpid would fail and look like a program still
  // running.
  if (exit_code_.has_value()) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  exit_code_ = ExitCodeOf(status);
  return true;
}

namespace {

// Whether `pid` is in poll (or ppoll) on `count` descriptors, the first of
// them `fd` for `events`: the system call from /proc/<pid>/syscall, its
// pollfd from the memory.
bool InPollOn(pid_t pid, unsigned long count_wanted, int fd, short events) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream syscall(proc + "/syscall");
  long number = -1;
  unsigned long fds_at = 0;
  unsigned long count = 0;
  // The line holds the call's number and then its arguments in hexadecimal; for poll and ppoll the
  // first two are the address of the pollfd array and its length. On x86-64, "7 0x7ffc1000 0x2
  // ..." is poll on two descriptors. A process that is not in a call shows "running", which fails
  // to parse and gives false.
  if (!(syscall >> number >> std::hex >> fds_at >> count)) return false;
  // Some architectures, 64-bit ARM among them, have ppoll but no poll call.
  bool polls = number == SYS_ppoll;
#ifdef SYS_poll
  polls = polls || number == SYS_poll;
#endif
  if (!polls || count != count_wanted) return false;
  std::ifstream memory(proc + "/mem", std::ios::binary);
  pollfd wanted{};
  memory.seekg(static_cast<std::streamoff>(fds_at));
  if (!memory.read(reinterpret_cast<char*>(&wanted), sizeof wanted)) return false;
  return wanted.fd == fd && (wanted.events & events) != 0;
}

bool InPollForOutput(pid_t pid) { return InPollOn(pid, 1, 1, POLLOUT); }
// The kit's key wait: descriptor 0 and its signal pipe.
bool InKeyWait(pid_t pid) { return InPollOn(pid, 2, 0, POLLIN); }

}  // namespace

// Nothing is read here, so a full terminal stays full while this looks at the program every 2 ms.
bool WaitUntilWaitingToWrite(pid_t pid, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!InPollForOutput(pid)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

std::string StripAnsi(std::string_view text) { return StripWithOffsets(text, 0, nullptr); }

bool ContainsInOrder(std::string_view text, const std::vector<std::string>& fragments) {
  size_t from = 0;
  for (const std::string& fragment : fragments) {
    const size_t found = text.find(fragment, from);
    if (found == std::string_view::npos) return false;
    // The next search starts behind this match, so fragments can't overlap: "abc" does not contain
    // "ab" and then "bc". An empty list is found in any text.
    from = found + fragment.size();
  }
  return true;
}

// All of these flags must be off: echo, line editing, signal keys, output processing, the
// translation of CR and LF, and XON flow control. The control characters are not looked at.
bool IsRawMode(const termios& modes) {
  return (modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (modes.c_oflag & OPOST) == 0 &&
         (modes.c_iflag & (ICRNL | INLCR | IGNCR | IXON)) == 0;
}

bool SameLineDiscipline(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// Counts matches that do not overlap, so "aaaa" holds "aa" twice. `piece` must not be empty,
// because the search moves on by its length.
size_t CountOf(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

std::string Printable(std::string_view bytes) {
  std::string text;
  // Unsigned, so that bytes from 0x80 up compare as large values and print as two hex digits. The
  // backslash is doubled below to tell a real one from an escape.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

std::string NextScreen(PtySession& session, std::string_view last) {
  // Searched in the raw output, because the stripped text no longer holds the clear-screen
  // sequence; `last` is then looked for in the stripped text. The result runs from behind the
  // sequence to the end of `last`. A miss marks the test as failed without stopping it and returns
  // an empty string.
  if (!session.WaitFor(kClearScreen)) {
    ADD_FAILURE() << "no clear screen in " << Printable(session.Output());
    return "";
  }
  const size_t from = session.Mark();
  if (!session.WaitForPlain(last)) {
    ADD_FAILURE() << "no " << Printable(last) << " in " << Printable(session.Output().substr(from));
    return "";
  }
  return StripAnsi(session.Output().substr(from, session.Mark() - from));
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace tusk::test_support
