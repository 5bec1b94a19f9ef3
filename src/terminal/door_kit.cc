#include "terminal/door_kit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/errors.h"
#include "platform/files.h"
#include "terminal/cp437.h"
#include "terminal/telnet.h"
#include "terminal/text.h"

namespace tusk::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Set by every signal that ends a run (a hang-up, a kill, a stray SIGQUIT,
// SIGUSR1/2 or SIGALRM); the key wait and the writes look at it, so the run
// ends through the kit and the terminal is put back. A signal handler can
// only reach a global.
volatile sig_atomic_t g_caller_gone = 0;
// When a signal other than SIGHUP (a request to stop, not a hang-up) first
// came, in nanoseconds of CLOCK_MONOTONIC; 0: none. The save after the
// visit's last key gives such a request a short grace (StopRequestOverdue).
std::atomic<int64_t> g_stop_asked_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read in a signal handler");

int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void OnCallerGone(int sig) {
  g_caller_gone = 1;
  if (sig != SIGHUP && g_stop_asked_ns.load() == 0) g_stop_asked_ns = MonotonicNanoseconds();
}

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

constexpr size_t kFlushAt = 16384;
// How long a run's last words (carrier lost, time-out, restoring the
// screen) wait for a caller who takes no output.
constexpr auto kLastWordsWait = std::chrono::seconds(2);
constexpr char kCarrierDropped[] = "Carrier Dropped, returning to BBS.";
constexpr char kTimeLimit[] = "(*** Time limit exceeded ***)";

// DOS colour order (blue first) to ANSI order (red first).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void InstallSignalHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCallerGone;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait wakes at once
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
}

// Writes all of `bytes`, waiting in poll while the other side takes no
// more, so a caller who stops reading cannot hold the run in `write`.
// False when the connection fails or hangs up, at `deadline`, and, when
// `watch`, as soon as a signal asks the run to end.
bool WriteAll(int fd, std::string_view bytes, Clock::time_point deadline, bool watch) {
  // Non-blocking only while we write: the description may be shared with
  // the BBS that started us.
  const int flags = fcntl(fd, F_GETFL);
  const bool toggled = flags >= 0 && !(flags & O_NONBLOCK) &&
                       fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  bool ok = true;
  while (!bytes.empty()) {
    if (watch && g_caller_gone) {
      ok = false;
      break;
    }
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        ok = false;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      int r = poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 1000)));
      if ((r < 0 && errno != EINTR) || (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
        ok = false;
        break;
      }
      continue;
    }
    ok = false;
    break;
  }
  if (toggled) fcntl(fd, F_SETFL, flags);
  return ok;
}

std::string TwoDigits(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string ColourSequence(int colour) {
  int base = kAnsiOfDos[colour & 7];
  std::string seq = "\x1b[0;";
  if (colour & 8) seq += "1;";
  if (colour & 16) seq += "5;";
  seq += "3" + std::to_string(base) + "m";
  return seq;
}

DoorKit::DoorKit() {
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit then fails the write with a run-time error and its
  // report instead of killing the run with the lock in place.
  signal(SIGXFSZ, SIG_IGN);
  caller_.fd = 1;
  caller_.utf8 = LocaleIsUtf8() && isatty(1);
  console_err_.fd = 2;
  console_err_.utf8 = LocaleIsUtf8() && isatty(2);
}

DoorKit::~DoorKit() { Restore(); }

void DoorKit::StartFailure(std::string_view line, bool io_error, std::string_view path) {
  Stream& screen = LocalScreen();
  Emit(screen, "\a\a");
  EmitText(screen, line);
  Emit(screen, "\r\n\a\a");
  FlushStream(screen, true);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (io_error) throw platform::IoError(platform::kFileNotOpen, std::string(path));
  throw platform::RunEnd{0, "the door kit could not start"};
}

void DoorKit::StartDoor(platform::FileSystem& fs, std::string_view control_path,
                        const std::vector<std::string>& args, std::string_view lord_dir) {
  KitSwitches switches = ParseKitSwitches(args);
  node_ = switches.node == 0 ? 1 : switches.node;

  CallerFacts facts;
  std::string info_name =
      std::string(lord_dir) + "info." + (args.size() > 2 ? args[2] : std::string());
  bool have_facts = platform::FileExists(fs, info_name);
  if (have_facts) facts = ReadCallerFacts(platform::ReadWholeFile(fs, info_name));
  local_ = switches.local || !have_facts || facts.port == 0 || facts.speed == 0;
  remote_ = !local_;  // from here on the local screen of a remote run is stderr

  std::string contents;
  bool opened = false;
  const std::string shared_control = std::string(lord_dir) + "ddplus.ctl";
  for (std::string_view name : {control_path, std::string_view(shared_control)}) {
    if (name.empty() || !platform::FileExists(fs, name)) continue;
    try {
      contents = platform::ReadWholeFile(fs, name);
      opened = true;
      break;
    } catch (const platform::IoError&) {
    }
  }
  if (!opened) {
    StartFailure("ERROR: Configuration file, " + ShownText(control_path) + ", is missing!", true,
                 control_path);
  }
  ControlSettings settings = ParseControlFile(contents);
  if (settings.invalid_parameter) StartFailure("ERROR: Invalid parameter", false, {});

  status_on_ = settings.status_on;
  status_fore_ = settings.stat_fore;
  status_back_ = settings.stat_back;
  mono_ = settings.mono;
  // A count below zero is none.
  allowance_ = std::max(0, std::min(facts.minutes, settings.max_time));
  user_name_ = facts.name.substr(0, 30);

  caller_.utf8 = local_ ? LocaleIsUtf8() && isatty(1) : switches.utf8;
  caller_.socket = !local_ && IsSocket(1);
  EnterRawMode();
  InstallSignalHandlers();
  start_ = std::chrono::steady_clock::now();
  started_ = true;
  // Straight on a telnet port no BBS has asked the client for character
  // mode; ask at once, before the client echoes the first key itself.
  if (!local_ && IsTcpConnection(0) && IsTcpConnection(1)) {
    Emit(caller_, kTelnetOffer);
    Flush();
  }

  status_line_ = local_ && status_on_ && isatty(1) && !switches.no_local_display;
  if (status_line_) {
    winsize ws;
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 2 && ws.ws_col > 20) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
    }
    // Keep the bottom row out of the scrolling region.
    Emit(caller_, "\x1b[1;" + std::to_string(rows_ - 1) + "r\x1b[H");
  }
}

void DoorKit::SetStatusColours(int fore, int back) {
  status_fore_ = fore & 15;
  status_back_ = back & 7;
}

void DoorKit::SetTimeoutMessage(std::string_view text) {
  timeout_message_ = std::string(text.substr(0, 255));
}

void DoorKit::SetProgramTitle(std::string_view text) { title_ = std::string(text.substr(0, 60)); }

void DoorKit::SetUserName(std::string_view text) { user_name_ = std::string(text.substr(0, 30)); }

DoorKit::Stream& DoorKit::LocalScreen() { return remote_ ? console_err_ : caller_; }

void DoorKit::Emit(Stream& s, std::string_view bytes) {
  s.buffer.append(bytes);
  if (s.buffer.size() >= kFlushAt) SendWithoutEnding(s);
}

void DoorKit::EmitText(Stream& s, std::string_view text) {
  if (s.utf8) {
    Emit(s, Cp437ToUtf8(text));
  } else if (s.socket && text.find('\xff') != std::string_view::npos) {
    std::string doubled;
    for (char c : text) {
      doubled += c;
      if (c == '\xff') doubled += c;
    }
    Emit(s, doubled);
  } else {
    Emit(s, text);
  }
}

void DoorKit::EmitColour(Stream& s, int colour) {
  if (colour < 0 || colour >= 32 || colour == s.colour) return;
  s.colour = colour;
  if (mono_ && local_ && started_) return;
  Emit(s, ColourSequence(colour));
}

bool DoorKit::FlushStream(Stream& s, bool last_words) noexcept {
  // A terminal not in raw mode adds its own CR before every LF. Dropped in
  // place: the last words of a run must not need memory.
  termios modes;
  if (!s.buffer.empty() && tcgetattr(s.fd, &modes) == 0 && (modes.c_oflag & OPOST) &&
      (modes.c_oflag & ONLCR)) {
    std::string& b = s.buffer;
    size_t kept = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') continue;
      b[kept++] = b[i];
    }
    b.resize(kept);
  }
  Clock::time_point deadline = Clock::now() + kLastWordsWait;
  if (!last_words) {
    deadline = idle_seconds_ > 0 ? Clock::now() + std::chrono::seconds(idle_seconds_)
                                 : Clock::time_point::max();
  }
  const bool ok = s.buffer.empty() || WriteAll(s.fd, s.buffer, deadline, !last_words);
  s.buffer.clear();
  return ok;
}

void DoorKit::Flush() {
  bool ok = caller_lost_ || (!send_failed_ && FlushStream(caller_));
  if (!console_err_.buffer.empty()) FlushStream(console_err_, true);
  if (!ok) {
    if (started_) CarrierLost();
    throw platform::RunEnd{0, "hang-up"};
  }
}

void DoorKit::SendWithoutEnding(Stream& s) {
  if (&s != &caller_) {
    FlushStream(s, true);
    return;
  }
  if (caller_lost_ || send_failed_) {
    s.buffer.clear();
    return;
  }
  if (!FlushStream(s)) send_failed_ = true;
}

void DoorKit::KitMessage(std::string_view text, bool both) {
  std::string line = "\r\n" + std::string(text) + "\r\n";
  if ((local_ || both) && !caller_lost_) {
    EmitText(caller_, line);
    FlushStream(caller_, true);
  }
  if (!local_) {
    EmitText(console_err_, line);
    FlushStream(console_err_, true);
  }
}

void DoorKit::Announce(std::string_view text) { KitMessage(text, true); }

void DoorKit::CarrierLost() {
  caller_.buffer.clear();
  Stream& screen = LocalScreen();
  EmitText(screen, "\r\n" + std::string(kCarrierDropped) + "\r\n");
  FlushStream(screen, true);
  caller_lost_ = true;
  throw platform::RunEnd{0, g_stop_asked_ns.load() != 0 ? "stop request" : "hang-up"};
}

void DoorKit::WatchLine() {
  if (g_caller_gone || send_failed_) CarrierLost();
}

// How long a key wait may sleep: a lone ESC settles after 30 ms; the
// status line's clock wants a redraw every second; otherwise the wait
// wakes only when the time limit or the idle time-out is due, so a node
// whose caller is thinking costs nothing. A hang-up or a signal ends the
// poll at once.
int DoorKit::PollTimeout(bool watch, Clock::time_point idle_deadline) const {
  if (decoder_.Pending()) return 30;
  if (!watch || status_line_) return 1000;
  constexpr long kLongestSleepMs = 60000;
  long due_ms = kLongestSleepMs;
  if (idle_seconds_ > 0) {
    due_ms = std::min<long>(due_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        idle_deadline - Clock::now())
                                        .count());
  }
  if (status_on_) {
    const auto limit = start_ + std::chrono::seconds(static_cast<long>(allowance_) * 60);
    due_ms = std::min<long>(due_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        limit - std::chrono::steady_clock::now())
                                        .count());
  }
  // A few milliseconds late rather than early, so the check finds it due.
  return static_cast<int>(std::clamp<long>(due_ms + 5, 1, kLongestSleepMs));
}

long DoorKit::SecondsElapsed() const {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - start_)
                               .count());
}

int DoorKit::MinutesLeft() {
  if (!started_) return 0;
  return allowance_ - static_cast<int>(SecondsElapsed() / 60);
}

void DoorKit::WatchClock() {
  if (!status_on_ || MinutesLeft() >= 1) return;
  if (!timeout_message_.empty()) KitMessage(std::string(kTimeLimit) + "\r\n", true);
  throw platform::RunEnd{0, "time limit"};
}

void DoorKit::DrawStatusLine() {
  if (!status_line_) return;
  long left = std::max(0L, allowance_ * 60L - SecondsElapsed());
  if (left == last_status_second_) return;
  last_status_second_ = left;
  std::string middle = title_ + " - Node " + std::to_string(node_);
  std::string clock = std::to_string(left / 60) + ":" + TwoDigits(left % 60);
  size_t width = static_cast<size_t>(cols_ - 1);
  std::string line(width, ' ');
  auto place = [&](const std::string& text, size_t at) {
    for (size_t i = 0; i < text.size() && at + i < width; ++i) line[at + i] = text[i];
  };
  place(" " + ShownText(user_name_), 0);
  place(middle, width > middle.size() ? (width - middle.size()) / 2 : 0);
  place(clock, width > clock.size() + 2 ? width - clock.size() - 2 : 0);
  std::string seq = "\x1b" "7\x1b[" + std::to_string(rows_) + ";1H";
  seq += "\x1b[0;";
  if (status_fore_ & 8) seq += "1;";
  seq += "3" + std::to_string(kAnsiOfDos[status_fore_ & 7]) + ";4" +
         std::to_string(kAnsiOfDos[status_back_ & 7]) + "m";
  Emit(caller_, seq);
  EmitText(caller_, line);
  Emit(caller_, "\x1b" "8");
}

void DoorKit::EnterRawMode() {
  if (raw_ || !isatty(0) || tcgetattr(0, &saved_modes_) != 0) return;
  termios modes = saved_modes_;
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cflag |= CS8;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &modes) == 0) raw_ = true;
}

void DoorKit::AddLastWords(Stream& s, std::string_view bytes) noexcept {
  try {
    s.buffer.append(bytes);
  } catch (...) {
    FlushStream(s, true);
    WriteAll(s.fd, bytes, Clock::now() + kLastWordsWait, false);
  }
}

void DoorKit::Restore() noexcept {
  if (status_line_) {
    char reset[32];
    std::snprintf(reset, sizeof reset, "\x1b[r\x1b[%d;1H\x1b[K", rows_);
    AddLastWords(caller_, reset);
    status_line_ = false;
  }
  // The caller's line ends here: once the kit has started, or on a socket
  // even before (a visit that failed before the kit could start).
  const bool ending_run = !line_closed_ && (started_ || IsSocket(1));
  if (ending_run) {
    // LORD gets its caller back in the default colour: the reset is the
    // last thing sent, on every way out. A caller lost to a signal may
    // still be there, so it gets one try that does not wait.
    if (caller_lost_) {
      caller_.buffer.clear();
      WriteAll(caller_.fd, kResetColour, Clock::now(), false);
    } else {
      AddLastWords(caller_, kResetColour);
    }
  } else if (caller_.colour != -1 && !remote_) {
    AddLastWords(caller_, kResetColour);
  }
  caller_.colour = -1;
  if (caller_lost_) caller_.buffer.clear();
  FlushStream(caller_, true);
  FlushStream(console_err_, true);
  if (raw_) {
    tcsetattr(0, TCSANOW, &saved_modes_);
    raw_ = false;
  }
  if (ending_run) CloseLine();
}

void DoorKit::CloseLine() {
  line_closed_ = true;
  if (!IsSocket(1)) return;
  // Closing a TCP socket with the caller's bytes unread (telnet answers,
  // keys typed ahead) sends a reset, and the client throws away what it
  // has not shown yet: the last words. So the sending side is shut first,
  // and the caller's bytes read and dropped until the client closes too.
  shutdown(1, SHUT_WR);
  const Clock::time_point deadline = Clock::now() + kLastWordsWait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{0, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[512];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
  }
  // Nothing more goes to or comes from the caller: the line is closed, and
  // the descriptors stay valid for whatever the exit still does.
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    close(null_fd);
  }
}

void DoorKit::InputGone() {
  if (started_) CarrierLost();
  throw platform::RunEnd{0, "hang-up"};
}

void DoorKit::TakeInput() {
  char buf[512];
  ssize_t n = read(0, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) InputGone();
  std::vector<int> decoded;
  decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), decoded);
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
}

void DoorKit::WatchCaller() {
  if (!started_) return;
  WatchLine();
  pollfd p{0, POLLIN, 0};
  int r = poll(&p, 1, 0);
  if (r < 0 && errno != EINTR) InputGone();
  if (r <= 0) return;
  if (p.revents & POLLIN) {
    TakeInput();
  } else {
    InputGone();
  }
}

bool DoorKit::StopRequestOverdue() {
  const int64_t asked = g_stop_asked_ns.load();
  if (!started_ || asked == 0) return false;
  return MonotonicNanoseconds() - asked >=
         std::chrono::duration_cast<std::chrono::nanoseconds>(kStopGrace).count();
}

int DoorKit::WaitForKey(bool watch) {
  watch = watch && started_;
  Flush();
  if (watch) {
    WatchLine();
    WatchClock();
    DrawStatusLine();
    Flush();
  }
  auto idle_deadline = Clock::now() + std::chrono::seconds(idle_seconds_);
  for (;;) {
    if (!keys_.empty()) {
      int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (watch) WatchLine();
    pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, PollTimeout(watch, idle_deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      InputGone();
    }
    if (r == 0) {
      if (decoder_.Pending()) {
        std::vector<int> decoded;
        decoder_.Flush(decoded);
        keys_.insert(keys_.end(), decoded.begin(), decoded.end());
      } else if (watch) {
        WatchClock();
        DrawStatusLine();
        Flush();
        if (idle_seconds_ > 0 && Clock::now() >= idle_deadline) {
          KitMessage(timeout_message_, true);
          throw platform::RunEnd{0, "idle time-out"};
        }
      }
    } else if (p.revents & POLLIN) {
      TakeInput();
    } else {
      InputGone();
    }
  }
}

// Writes never end the run: a caller lost while a screen goes out is found
// at the next key wait, so that a step (a purchase and its price, a bet
// and its stake) is never cut in two.
void DoorKit::WriteText(std::string_view text) { EmitText(caller_, text); }

void DoorKit::WriteTextLine(std::string_view text) {
  WriteText(text);
  Emit(caller_, "\r\n");
}

void DoorKit::ClearScreen() {
  Emit(caller_, "\x1b[2J\x1b[H");
  last_status_second_ = -1;
  DrawStatusLine();
}

void DoorKit::SetColour(int colour) { EmitColour(caller_, colour); }

int DoorKit::ReadKey() { return WaitForKey(true); }

void DoorKit::WriteLocalText(std::string_view text) { EmitText(LocalScreen(), text); }

void DoorKit::WriteLocalLineEnd() { Emit(LocalScreen(), "\r\n"); }

void DoorKit::SetLocalColour(int colour) { EmitColour(LocalScreen(), colour); }

void DoorKit::ClearLocalScreen() { Emit(LocalScreen(), "\x1b[2J\x1b[H"); }

// The local console's keys go through the same decoder and queue as the
// caller's, so keys typed ahead survive from a key read to a line read.
class DoorKit::LocalRawMode {
 public:
  explicit LocalRawMode(DoorKit& kit) : kit_(kit), was_raw_(kit.raw_) { kit_.EnterRawMode(); }
  ~LocalRawMode() {
    if (!was_raw_ && kit_.raw_) {
      tcsetattr(0, TCSANOW, &kit_.saved_modes_);
      kit_.raw_ = false;
    }
  }

 private:
  DoorKit& kit_;
  bool was_raw_;
};

int DoorKit::ReadLocalKey() {
  LocalRawMode raw(*this);
  return WaitForKey(false);
}

std::string DoorKit::ReadLocalLine() {
  LocalRawMode raw(*this);
  Stream& screen = LocalScreen();
  std::string line;
  for (;;) {
    int key = WaitForKey(false);
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        Emit(screen, "\b \b");
      }
      continue;
    }
    // The console's own editing keeps printable characters only.
    if (key < ' ' || key == 127 || key > 255 || line.size() >= 255) continue;
    char c = static_cast<char>(key);
    line += c;
    Emit(screen, std::string_view(&c, 1));
  }
  Emit(screen, "\r\n");
  Flush();
  return line;
}

}  // namespace tusk::terminal
