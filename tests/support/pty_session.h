// Runs a program on a pseudo-terminal the way a BBS hands a caller's
// connection to a door: the pty is the child's controlling terminal and its
// stdin and stdout. Every wait has a deadline and the child is killed when
// it runs out, so a test never hangs on a program that misbehaves.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/screens.h"

namespace tusk::test_support {

using std::chrono::milliseconds;

inline constexpr milliseconds kDefaultWait{10000};

// What the program sends for a clear screen; its pause as plain text is
// kMorePrompt (support/screens.h).
inline constexpr char kClearScreen[] = "\x1b[2J\x1b[H";
inline constexpr milliseconds kKeyPause{20};

struct PtyOptions {
  std::string program;                 // path of the executable
  std::vector<std::string> args;       // argv[1..]; argv[0] is the program
  std::string working_dir;             // empty: the test's own
  std::vector<std::string> extra_env;  // "NAME=value", overriding inherited
  unsigned short rows = 25;
  unsigned short cols = 80;
  // A remote run writes its local-screen messages to stderr; a pipe keeps
  // them apart from what the caller sees. Otherwise stderr is the pty too.
  bool stderr_to_pipe = false;
  // The largest file the child may write, in bytes (RLIMIT_FSIZE, as
  // `ulimit -f` sets it); a write past it fails.
  std::optional<uint64_t> file_size_limit;
  // Root passes every permission check. When set, the child runs without
  // the capabilities that override file permissions, so a read-only
  // directory holds it back as it would any user.
  bool honour_file_permissions = false;
};

class PtySession {
 public:
  // Starts the child at once; throws std::runtime_error when it cannot.
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Bytes as the caller's terminal would send them, in one write. Once the
  // child has exited, what the pty cannot take any more is dropped.
  void Send(std::string_view bytes);
  // One byte at a time with a pause between, like a typist.
  void SendKeys(std::string_view keys, milliseconds pause = kKeyPause);
  // Sends each chunk in its own write once the child has read the one
  // before, so it reads them apart: a sequence split across reads.
  void SendChunks(const std::vector<std::string>& chunks);
  // Keeps reading output for a while without sending anything.
  void Pause(milliseconds pause);

  // Reads until `text` appears after the end of the previous match, then
  // moves the match point past it. False on timeout or when the child has
  // exited without writing it.
  bool WaitFor(std::string_view text, milliseconds timeout = kDefaultWait);
  // As WaitFor, but matches the output as StripAnsi shows it, so a text with
  // colour changes inside can be waited for as plain text.
  bool WaitForPlain(std::string_view text, milliseconds timeout = kDefaultWait);

  // Of `texts`, the one that shows first (the lowest index at a tie) after
  // the end of the previous match: its index, and the match point moved
  // past it. For a program whose next prompt is one of several. nullopt on
  // timeout or when the child has exited without writing any.
  std::optional<size_t> WaitForFirstPlain(const std::vector<std::string>& texts,
                                          milliseconds timeout = kDefaultWait);

  // Where the next WaitFor starts searching; Output().substr(Mark()) is what
  // arrived since the last match.
  size_t Mark() const { return match_end_; }

  // Everything read from the pty (and the stderr pipe) so far, after taking
  // in what is waiting without blocking.
  const std::string& Output();
  const std::string& Stderr();

  // Closes our side of the pty, as a modem hanging up: the child loses its
  // controlling terminal (SIGHUP) and its reads fail.
  void HangUp();

  // The child's exit code; 128 + signal when a signal ended it. Keeps
  // reading output meanwhile so the child never blocks on a full pty.
  // nullopt when it is still running at the deadline (it keeps running).
  std::optional<int> TryWaitExit(milliseconds timeout);
  // As TryWaitExit, but returns nullopt as soon as the child waits for a
  // key (in poll on descriptor 0 for input, as the kit's key waits are),
  // with nothing of its output left unread.
  std::optional<int> TryWaitExitOrKeyWait(milliseconds timeout);
  // Reads until the child has read every byte sent to it (the terminal's
  // input queue is empty), or `cap` passes.
  void WaitUntilInputRead(milliseconds cap);
  // Whether the child waits for a key now (in poll on descriptor 0 for
  // input, as the kit's key waits are).
  bool WaitsForAKey() const;
  // After a key sent to a key wait: reads until more output comes, the
  // child ends or `timeout` passes, whichever is first.
  void WaitForAnswer(milliseconds timeout);
  // As TryWaitExit, but kills the child at the deadline and returns -1.
  int WaitExit(milliseconds timeout = kDefaultWait);
  // Waits for the child's exit without reading its output, as a caller who
  // has stopped reading; nullopt when it is still running at the deadline.
  std::optional<int> WaitExitWithoutReading(milliseconds timeout);

  // The pty's termios as the child sees them; needs the pty still open.
  termios SlaveModes() const;
  // The modes the pty had before the child started.
  const termios& InitialModes() const { return initial_modes_; }

  pid_t pid() const { return pid_; }

 private:
  // Takes in what is readable, waiting at most `wait` for the first byte.
  // False when nothing more can come (both streams closed or hung up).
  bool Pump(milliseconds wait);
  // Records the exit if the child has ended; true once it has.
  bool Reap();
  // Searches past the match point; on a hit moves the match point past it.
  using Finder = bool (*)(std::string_view output, size_t from, std::string_view text, size_t* end);
  bool WaitWith(Finder find, std::string_view text, milliseconds timeout);
  std::optional<size_t> FindFirstPlain(const std::vector<std::string>& texts);

  pid_t pid_ = -1;
  int master_fd_ = -1;
  int slave_fd_ = -1;  // kept so the modes can be read after the child exits
  int stderr_fd_ = -1;
  termios initial_modes_{};
  std::string output_;
  std::string stderr_;
  size_t match_end_ = 0;
  std::optional<int> exit_code_;
};

// Waits until `pid` waits for its standard output to take more bytes (in
// poll for POLLOUT on descriptor 1, as the kit's writes wait): a caller who
// stops reading has filled the line. False when `timeout` passes first.
bool WaitUntilWaitingToWrite(pid_t pid, milliseconds timeout = milliseconds(20000));

// The text with escape sequences removed: CSI (ESC [ ... final byte), and
// two-byte ones such as ESC 7 and ESC 8. Everything else is kept.
std::string StripAnsi(std::string_view text);

// True when the fragments occur in `text` in this order, without overlap.
bool ContainsInOrder(std::string_view text, const std::vector<std::string>& fragments);

// True when the modes are raw as a door needs them: no echo, no line
// editing, no signals from keys, no CR/LF translation either way.
bool IsRawMode(const termios& modes);

// The flags a raw mode changes; used to check that a run put them back.
bool SameLineDiscipline(const termios& a, const termios& b);

// A readable form of bytes with control characters escaped, for messages.
std::string Printable(std::string_view bytes);

// How many times `piece` stands in `text`, none overlapping.
size_t CountOf(std::string_view text, std::string_view piece);

// The plain text of the next screen: from after its clear screen up to and
// including `last`; empty, with a failure recorded, when either does not come.
std::string NextScreen(PtySession& session, std::string_view last);

// The lines, each ended by CR LF, as the program sends them.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace tusk::test_support
