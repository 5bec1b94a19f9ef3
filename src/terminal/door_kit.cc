/*
 * Runs the door's session over two streams, the caller's and standard error. StartDoor reads the
 * caller's facts and the settings, chooses a local or remote run and opens the line. After that,
 * text gathers in the streams, and each key wait flushes it, then watches the line, the time limit
 * and the idle time. An ending is a thrown RunEnd, and Restore sends the last bytes and closes the
 * line. Until started_ is set, the same object serves as a plain console without those watches.
 */
#include "terminal/door_kit.h"

#include <unistd.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/node_info_format.h"
#include "terminal/close_line.h"
#include "terminal/kit_signals.h"
#include "terminal/telnet.h"
#include "terminal/text.h"

namespace tusk::terminal {
namespace {

constexpr char kCarrierDropped[] = "Carrier Dropped, returning to BBS.";
constexpr char kTimeLimit[] = "(*** Time limit exceeded ***)";

}  // namespace

// --- the start ---------------------------------------------------------------

DoorKit::DoorKit(platform::Clock& clock) : clock_(clock) {
  IgnoreWriteSignals();
  caller_.clock = &clock;
  console_err_.clock = &clock;
  caller_.fd = 1;
  caller_.utf8 = LocaleIsUtf8() && isatty(1);
  caller_.caller_line = true;
  caller_.patience_seconds = idle_seconds_;
  console_err_.fd = 2;
  console_err_.utf8 = LocaleIsUtf8() && isatty(2);
  // When both descriptors lead to the same file, KitMessage uses this to avoid showing one message
  // twice on the caller's screen.
  console_err_.is_caller_line = SameFile(1, 2);
}

DoorKit::~DoorKit() { Restore(); }

// The words are sent before the pause, so they can be read for two seconds before the run ends. It
// never returns: io_error picks an IoError that names the path, otherwise a RunEnd with exit code
// 0.
void DoorKit::StartFailure(std::string_view line, bool io_error, std::string_view path) {
  OutputStream& screen = LocalScreen();
  screen.Emit("\a\a");
  screen.EmitText(line);
  screen.Emit("\r\n\a\a");
  screen.Send(true);
  clock_.SleepFor(std::chrono::seconds(2));
  if (io_error) throw platform::IoError(platform::kFileNotOpen, std::string(path));
  throw platform::RunEnd{0, platform::EndReason::kKitFailed};
}

ControlSettings DoorKit::ReadControlFile(platform::FileSystem& fs, std::string_view control_path,
                                         std::string_view lord_dir) {
  std::string contents;
  bool opened = false;
  const std::string shared_control = std::string(lord_dir) + "ddplus.ctl";
  // The given control file wins over the shared one. A file that exists but can't be read counts
  // as absent, so the next name gets its turn.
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
  return settings;
}

void DoorKit::StartDoor(platform::FileSystem& fs, std::string_view control_path,
                        const std::vector<std::string>& args, std::string_view lord_dir) {
  KitSwitches switches = ParseKitSwitches(args);
  // Node 0 is shown as node 1.
  status_.SetNode(switches.node == 0 ? 1 : switches.node);

  CallerFacts facts;
  std::string info_name =
      std::string(lord_dir) + platform::NodeInfoName(args.size() > 2 ? args[2] : std::string());
  bool have_facts = platform::FileExists(fs, info_name);
  if (have_facts) facts = ReadCallerFacts(platform::ReadWholeFile(fs, info_name));
  // One sign of a local run is enough: the switch, no info file, or a port or speed of 0. This
  // must be settled before the control file is read, because a failure there is written on
  // LocalScreen, which depends on it.
  local_ = switches.local || !have_facts || facts.port == 0 || facts.speed == 0;
  remote_ = !local_;  // from here on the local screen of a remote run is stderr

  const ControlSettings settings = ReadControlFile(fs, control_path, lord_dir);
  status_.SetColours(settings.stat_fore, settings.stat_back);
  status_.SetUserName(facts.name.substr(0, 30));

  // The program's own locale tells nothing about a remote caller's screen, so there the switch
  // decides.
  caller_.utf8 = local_ ? LocaleIsUtf8() && isatty(1) : switches.utf8;
  caller_.socket = !local_ && IsSocket(1);
  raw_.Enter();
  CatchEndingSignals();
  // A count below zero is none.
  allowance_.Start(clock_, std::max(0, std::min(facts.minutes, settings.max_time)),
                   settings.status_on);
  caller_.mono = settings.mono && local_;
  // From here on a lost line is announced as a dropped carrier, key waits are watched, and Restore
  // treats its call as the end of a run.
  started_ = true;
  // On a socket the caller is a telnet client, whose requests each get an
  // answer. Straight on a telnet port no BBS has asked the client for
  // character mode; ask at once, before the client echoes the first key.
  if (caller_.socket) input_.Telnet().Answer();
  if (!local_ && IsTcpConnection(0) && IsTcpConnection(1)) {
    caller_.Emit(input_.Telnet().Offer());
    Flush();
  }

  if (local_ && settings.status_on && isatty(1) && !switches.no_local_display) {
    status_.Open(caller_);
  }
  // A run with no minute left ends here, before the visit costs anything.
  WatchClock();
}

// The masks keep colours in range, 0 to 15 in front and 0 to 7 behind: 17 becomes 1, and a
// background of 9 becomes 1.
void DoorKit::SetStatusColours(int fore, int back) { status_.SetColours(fore & 15, back & 7); }

void DoorKit::SetTimeoutMessage(std::string_view text) {
  timeout_message_ = std::string(text.substr(0, 255));
}

void DoorKit::SetProgramTitle(std::string_view text) { status_.SetTitle(text.substr(0, 60)); }

void DoorKit::SetUserName(std::string_view text) { status_.SetUserName(text.substr(0, 30)); }

void DoorKit::SetIdleSeconds(int seconds) {
  // Zero or less switches the idle time-out off, since the key wait tests for a value above 0.
  idle_seconds_ = seconds;
  caller_.patience_seconds = seconds;
}

// --- the watch ---------------------------------------------------------------

void DoorKit::CarrierLost() {
  // In a local run the local screen is this same stream, so stale output is dropped before the
  // notice is added. The lost mark then keeps Flush and KitMessage from writing to the caller
  // again.
  caller_.buffer.clear();
  OutputStream& screen = LocalScreen();
  screen.EmitText("\r\n" + std::string(kCarrierDropped) + "\r\n");
  screen.Send(true);
  caller_.lost = true;
  throw platform::RunEnd{
      0, StopRequested() ? platform::EndReason::kStopRequest : platform::EndReason::kHangUp};
}

void DoorKit::InputGone() {
  if (started_) CarrierLost();
  throw platform::RunEnd{0, platform::EndReason::kHangUp};
}

void DoorKit::WatchLine() {
  stop_age_.Look(clock_);
  // A failed write only leaves a mark on the stream; this is where it ends the run.
  if (EndingSignalCame() || caller_.send_failed) CarrierLost();
}

int DoorKit::MinutesLeft() {
  if (!started_) return 0;
  return allowance_.MinutesLeft();
}

void DoorKit::WatchClock() {
  // MinutesLeft gives 0 before the start, which would look like time used up, so callers come here
  // only once started_ is set.
  if (!allowance_.watched() || MinutesLeft() >= 1) return;
  if (!timeout_message_.empty()) KitMessage(std::string(kTimeLimit) + "\r\n", true);
  throw platform::RunEnd{0, platform::EndReason::kTimeLimit};
}

void DoorKit::PollCaller() {
  if (!started_) return;
  WatchLine();
  // A deadline of now makes this a look at the input without a wait. The kGone case needs no break
  // because InputGone never returns.
  switch (input_.Wait(clock_, clock_.Now())) {
    case KeyInput::Poll::kReadable:
      TakeInput();
      break;
    case KeyInput::Poll::kGone:
      InputGone();
    case KeyInput::Poll::kQuiet:
    case KeyInput::Poll::kInterrupted:
      break;
  }
}

bool DoorKit::StopRequestOverdue() { return started_ && stop_age_.OlderThan(clock_, kStopGrace); }

// --- reading -----------------------------------------------------------------

DoorKit::TimePoint DoorKit::PollDeadline(bool watch, TimePoint idle_deadline) const {
  const TimePoint never = platform::Clock::kNever;
  const TimePoint now = clock_.Now();
  return now + std::chrono::milliseconds(
                   KeySleepMs(input_.Settling(), !watch || status_.drawn(),
                              idle_seconds_ > 0 ? idle_deadline : never,
                              allowance_.watched() ? allowance_.Limit() : never, now));
}

void DoorKit::TakeInput() {
  if (!input_.Take()) InputGone();
  // Telnet requests found among the bytes just read are answered at once, even if no key came with
  // them.
  caller_.SendTelnetAnswers(input_.Telnet());
}

int DoorKit::WaitForKey(bool watch) {
  watch = watch && started_;
  // Pending output goes out first, so the caller sees the prompt before the program waits for the
  // answer.
  Flush();
  if (watch) {
    WatchLine();
    WatchClock();
    DrawStatusLine();
    Flush();
  }
  // Set once per call, so bytes that make no key, such as telnet answers, don't extend it. With
  // 300 seconds, a wait begun at 12:00:00 can time out from 12:05:00.
  const TimePoint idle_deadline = clock_.Now() + std::chrono::seconds(idle_seconds_);
  for (;;) {
    // Keys already decoded are handed out before the input is polled again, so typed-ahead keys
    // come back without a wait.
    if (const std::optional<int> key = input_.NextKey()) return *key;
    if (watch) WatchLine();
    switch (input_.Wait(clock_, PollDeadline(watch, idle_deadline))) {
      case KeyInput::Poll::kInterrupted:
        // After a signal the loop goes round, and a watched wait then meets WatchLine, which ends
        // the run if the signal asks for it.
        break;
      case KeyInput::Poll::kGone:
        InputGone();
      case KeyInput::Poll::kReadable:
        TakeInput();
        break;
      case KeyInput::Poll::kQuiet:
        // Input that is still settling is finished first; the time limit and idle time get their
        // look at a later quiet poll.
        if (input_.Settling()) {
          input_.Settle();
        } else if (watch) {
          WatchClock();
          DrawStatusLine();
          Flush();
          if (idle_seconds_ > 0 && clock_.Now() >= idle_deadline) {
            KitMessage(timeout_message_, true);
            throw platform::RunEnd{0, platform::EndReason::kIdleTimeOut};
          }
        }
        break;
    }
  }
}

int DoorKit::WaitKey() { return WaitForKey(true); }

int DoorKit::ReadLocalKey() {
  RawModeScope raw(raw_);
  return WaitForKey(false);
}

std::string DoorKit::ReadLocalLine() {
  RawModeScope raw(raw_);
  OutputStream& screen = LocalScreen();
  std::string line =
      EditLine([&] { return WaitForKey(false); }, [&](std::string_view echo) { screen.Emit(echo); },
               [](int key, size_t length) -> std::optional<char> {
                 // The console's own editing keeps printable characters only.
                 if (key < ' ' || key == 127 || key > 255 || length >= 255) return std::nullopt;
                 return static_cast<char>(key);
               });
  screen.Emit("\r\n");
  Flush();
  return line;
}

// --- writing -----------------------------------------------------------------

OutputStream& DoorKit::LocalScreen() { return remote_ ? console_err_ : caller_; }

// Writes never end the run: a caller lost while a screen goes out is found
// at the next key wait, so that a step (a purchase and its price, a bet
// and its stake) is never cut in two.
void DoorKit::PutText(std::string_view text) { caller_.EmitText(text); }

void DoorKit::PutTextLine(std::string_view text) {
  PutText(text);
  caller_.Emit("\r\n");
}

void DoorKit::PutClearScreen() {
  caller_.Emit("\x1b[2J\x1b[H");
  // The erase takes the status line with it, so it is marked as gone and then drawn again.
  status_.Invalidate();
  DrawStatusLine();
}

void DoorKit::PutColour(int colour) { caller_.EmitColour(colour); }

void DoorKit::WriteLocalText(std::string_view text) { LocalScreen().EmitText(text); }

void DoorKit::WriteLocalLineEnd() { LocalScreen().Emit("\r\n"); }

void DoorKit::SetLocalColour(int colour) { LocalScreen().EmitColour(colour); }

void DoorKit::ClearLocalScreen() { LocalScreen().Emit("\x1b[2J\x1b[H"); }

void DoorKit::DrawStatusLine() { status_.Draw(caller_, allowance_.SecondsLeft()); }

void DoorKit::KitMessage(std::string_view text, bool both) {
  std::string line = "\r\n" + std::string(text) + "\r\n";
  // A local run has one screen and gets the message once. A remote run always gets it on standard
  // error, unless that is the caller's line and the caller has just been sent it.
  const bool to_caller = (local_ || both) && !caller_.lost;
  if (to_caller) {
    caller_.EmitText(line);
    caller_.Send(true);
  }
  if (!local_ && !(to_caller && console_err_.is_caller_line)) {
    console_err_.EmitText(line);
    console_err_.Send(true);
  }
}

void DoorKit::Announce(std::string_view text) { KitMessage(text, true); }

void DoorKit::Flush() {
  // A caller already known as lost counts as success, so a flush after CarrierLost doesn't throw a
  // second time. After a failed send nothing more is tried.
  bool ok = caller_.lost || (!caller_.send_failed && caller_.Send());
  if (!console_err_.buffer.empty()) console_err_.Send(true);
  if (!ok) {
    // The local screen has been sent by now, so its text isn't held back by the caller's failure.
    if (started_) CarrierLost();
    throw platform::RunEnd{0, platform::EndReason::kHangUp};
  }
}

// --- the end -----------------------------------------------------------------

void DoorKit::Restore() noexcept {
  status_.Close(caller_);
  // The caller's line ends here: once the kit has started, or on a socket
  // even before (a visit that failed before the kit could start).
  const bool ending_run = !line_closed_ && (started_ || IsSocket(1));
  if (ending_run) {
    // LORD gets its caller back in the default colour: the reset is the
    // last thing sent, on every way out. A caller lost to a signal may
    // still be there, so it gets one try that does not wait.
    if (caller_.lost) {
      caller_.buffer.clear();
      WriteAll(clock_, caller_.fd, kResetColour, clock_.Now(), false);
    } else {
      caller_.AddLastWords(kResetColour);
    }
  } else if (caller_.colour != -1 && !remote_) {
    // Before the start, a local console is reset only if a colour was set; -1 means none was.
    caller_.AddLastWords(kResetColour);
  }
  // With the colour unset and line_closed_ true after an ended run, a second call sends no further
  // reset and doesn't close the line again.
  caller_.colour = -1;
  if (caller_.lost) caller_.buffer.clear();
  caller_.Send(true);
  console_err_.Send(true);
  raw_.Leave();
  if (ending_run) {
    line_closed_ = true;
    CloseCallerLine(clock_);
  }
}

}  // namespace tusk::terminal
