// What `make serve`'s launcher (tools/serve.cc) holds while it serves: its
// options, a connection per caller and its own stop. The launcher's jobs,
// each a file of its own (accepting, starting a node, carrying the bytes,
// reaping), work on it; tools/serve.cc is the loop over them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "terminal/telnet.h"
#include "tools/console_queue.h"

namespace tusk::tools::serve {

using TimePoint = platform::Clock::TimePoint;

// How long an ended visit's last bytes may wait for a caller who reads
// nothing, and the caller's own close after ours.
inline constexpr auto kLastWordsWait = std::chrono::seconds(2);

struct Options {
  int port = 2323;
  bool utf8 = false;        // pass /U: the callers' terminals show UTF-8
  bool utf8_asked = false;  // --utf8 or --cp437 given; else `utf8` follows the locale
  std::string demo_dir;     // lay out a fresh demo here; empty: serve the directories given
  std::string program;      // the module's program
  std::string module_dir;   // its directory, argument 1 of the program
  std::string lord_dir;     // where player.dat and the node files are
  // How long a visit asked to stop may take (its save may wait for the
  // player file's lock) before it is killed; --stop-wait lets a test make
  // it short.
  std::chrono::milliseconds stop_wait{5000};
};

// One caller, from the accept to the close of the connection.
struct Connection {
  int node = 0;             // 0: turned away, every node was in use
  pid_t pid = -1;           // the visit while it runs
  int exit_code = -1;       // once it has ended
  bool stop_asked = false;  // the launcher asked the visit to stop
  bool told = false;        // the caller has the launcher's closing line
  int caller = -1;          // the TCP connection
  int module = -1;          // the launcher's end of the visit's line
  int errors = -1;          // the visit's standard error
  std::string to_caller;
  std::string to_module;
  // The telnet of the connection is the launcher's, as a BBS's is: the
  // caller's commands are read out and answered here, and only data (IAC
  // IAC for a 255) goes on to the program.
  terminal::TelnetReader telnet;
  // Where the program's bytes stand: the launcher's own commands go in only
  // between the program's, never inside one (its doubled 255s).
  terminal::TelnetReader program_bytes;
  std::string answers;         // the launcher's telnet answers, until they may go in
  std::string error_text;      // the visit's standard error, a line not yet ended
  bool caller_ended = false;   // the caller sends nothing more
  bool caller_broken = false;  // nothing more reaches the caller
  bool module_input_shut = false;
  bool closing = false;      // the visit has ended: its last bytes, then the close
  bool caller_shut = false;  // our side of the connection is shut
  TimePoint close_by;
};

struct Launcher {
  platform::Clock& clock;  // every wait and deadline of the launcher
  const Options& options;
  const std::vector<std::string> names;  // node n plays names[n - 1]
  int listener;
  ConsoleQueue& out;
  ConsoleQueue& err;
  std::list<Connection> connections = {};
  bool stopping = false;
  std::optional<TimePoint> kill_at = {};  // while visits asked to stop may still run
};

// The connection's last bytes may wait for the caller until kLastWordsWait
// after `now`; then it closes.
void StartClosing(Connection& c, TimePoint now);

// A console line about a node: "node <node>: <text>".
std::string NodeLine(int node, std::string_view text);

void CloseFd(int* fd);

}  // namespace tusk::tools::serve
