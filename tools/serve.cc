// Stands in for LORD and the BBS on a telnet port of this machine, so the
// module can be tried without either (`make serve`):
//   tusk-serve [--port N] [--utf8 | --cp437] [--stop-wait MS] <program> <module dir> <LORD dir>
//   tusk-serve [--port N] [--utf8 | --cp437] [--stop-wait MS] --demo <dir> <program>
// With --demo the launcher lays out a fresh demo LORD directory in <dir>
// (<dir>/lord and <dir>/bar, tools/demo_world.h) once it has its port, and
// serves that.
//
// Each connection to 127.0.0.1:N gets the lowest free node number and the
// character of the player file's entry of that number. The launcher writes
// the node's info.<node> (a remote run) and node<node>.dat and starts the
// program as LORD does, `<program> <module dir> /n<node> <node>` (and /U
// when the callers' terminals show UTF-8), in the LORD directory. Whether
// they do follows this terminal's locale, by the rule of the module's own
// local console (terminal::LocaleIsUtf8): someone trying the module calls
// it from a terminal like this one. --utf8 and --cp437 settle it instead.
// Like a BBS, it speaks telnet with the client itself (asks for character
// mode, answers each request) and hands the program a line of its own (a
// socket pair) whose bytes, the telnet commands taken out, it carries to and
// from the connection: the program shuts the socket it is given when its
// run ends, and the launcher still has words for the caller after that. The program's standard
// error comes back to the console, one line at a time, under its node.
//
// Ctrl-C (SIGINT), SIGTERM or SIGHUP ask every running visit to stop
// (SIGTERM, which ends a visit as leaving would), tell each caller once its
// visit has ended, and end the launcher; a visit still running 5 s later
// (--stop-wait: MS milliseconds) is killed.
//
// Nothing a client sends reaches this process's own decisions: the bytes go
// to the program, which is started with execv, never through a shell.
//
// Its jobs are files of their own: serve_accept (the port and the callers
// at it), serve_node (a node's character, files and visit), serve_relay
// (the bytes), serve_reap (the visits' ends), serve_directory (the served
// directory) and serve_signals; Serve below is the loop over them.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/number_rule.h"
#include "terminal/kit_output.h"
#include "tools/console_queue.h"
#include "tools/serve_accept.h"
#include "tools/serve_directory.h"
#include "tools/serve_node.h"
#include "tools/serve_reap.h"
#include "tools/serve_relay.h"
#include "tools/serve_signals.h"
#include "tools/serve_state.h"

namespace tusk::tools::serve {
namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: tusk-serve [--port N] [--utf8 | --cp437] [--stop-wait MS] <program> <module "
               "dir> <LORD dir>\n"
               "       tusk-serve [--port N] [--utf8 | --cp437] [--stop-wait MS] --demo <dir> "
               "<program>\n");
}

bool ParseOptions(int argc, char** argv, Options* options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--utf8" || arg == "--cp437") {
      if (options->utf8_asked) return false;  // one or the other
      options->utf8_asked = true;
      options->utf8 = arg == "--utf8";
    } else if (arg == "--port" && i + 1 < argc) {
      options->port = platform::NumberOf(argv[++i]);
    } else if (arg == "--stop-wait" && i + 1 < argc) {
      options->stop_wait = std::chrono::milliseconds(platform::NumberOf(argv[++i]));
      if (options->stop_wait.count() <= 0) return false;
    } else if (arg == "--demo" && i + 1 < argc) {
      options->demo_dir = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (options->port <= 0 || options->port > 65535) return false;
  if (!options->utf8_asked) options->utf8 = terminal::LocaleIsUtf8();
  if (!options->demo_dir.empty()) {
    if (positional.size() != 1) return false;
    options->program = positional[0];
    return true;
  }
  if (positional.size() != 3) return false;
  options->program = positional[0];
  options->module_dir = positional[1];
  options->lord_dir = positional[2];
  return true;
}

// What the callers' card suits will be, and why.
std::string CardSuitsLine(const Options& options) {
  if (options.utf8_asked) {
    return options.utf8 ? "Card suits in UTF-8 (/U), as asked."
                        : "Card suits as code page 437 bytes, as asked.";
  }
  return options.utf8 ? "Card suits in UTF-8 (/U): this terminal's locale is UTF-8 "
                        "(make serve CP437=1 for a BBS terminal program)."
                      : "Card suits as code page 437 bytes, for BBS terminal programs: this "
                        "terminal's locale is not UTF-8 (make serve UTF8=1 for a UTF-8 terminal).";
}

// Everything before the first caller; nullopt, said on standard error, when
// the launcher cannot serve. The port first: a launcher that cannot have it
// changes nothing. With --demo, `options` gets the demo's directories.
std::optional<Launcher> Open(platform::Clock& clock, Options& options, ConsoleQueue& out,
                             ConsoleQueue& err) {
  const int listener = Listen(options.port);
  if (listener < 0) {
    const int error = errno;
    std::fprintf(stderr, "tusk-serve: cannot listen on 127.0.0.1:%d: %s%s; nothing was changed.\n",
                 options.port, std::strerror(error),
                 error == EADDRINUSE ? " (another launcher? choose another port with --port, "
                                       "or make serve PORT=<port>)"
                                     : "");
    return std::nullopt;
  }
  const std::string served = options.demo_dir.empty() ? options.lord_dir : options.demo_dir;
  if (!options.demo_dir.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(served, ignored);
  }
  if (!TakeDirectory(served, options.port)) return std::nullopt;
  if (!options.demo_dir.empty()) {
    const DemoWorld world = LayOutDemo(options.demo_dir);
    options.module_dir = world.bar;
    options.lord_dir = world.lord;
    out.Line("A fresh demo LORD directory: " + world.lord);
  }
  std::vector<std::string> names = CharacterNames(options.lord_dir);
  if (names.empty()) {
    std::fprintf(stderr, "tusk-serve: no characters in %s/player.dat\n", options.lord_dir.c_str());
    return std::nullopt;
  }
  if (!CatchSignals()) return std::nullopt;
  out.Line(CardSuitsLine(options));
  char banner[200];
  std::snprintf(banner, sizeof banner,
                "Serving on 127.0.0.1:%d, nodes 1 to %zu%s: telnet 127.0.0.1 %d (Ctrl-C ends)",
                options.port, names.size(), options.utf8 ? " with /U" : "", options.port);
  out.Line(banner);
  return Launcher{clock, options, std::move(names), listener, out, err};
}

// What one round of the loop waits on.
struct Round {
  PollList list;
  size_t listener, out, err;
  std::vector<Watched> connections;
};

Round Watch(Launcher& launcher) {
  Round round;
  round.list.Add(SignalFd(), POLLIN);
  round.listener = round.list.Add(launcher.stopping ? -1 : launcher.listener, POLLIN);
  round.out = round.list.Add(launcher.out.Pending() ? launcher.out.fd() : -1, POLLOUT);
  round.err = round.list.Add(launcher.err.Pending() ? launcher.err.fd() : -1, POLLOUT);
  round.connections = WatchConnections(launcher.connections, round.list);
  return round;
}

// Serves until a signal asks it to stop and every visit has ended.
int Serve(platform::Clock& clock, Options options) {
  ConsoleQueue out(1);
  ConsoleQueue err(2);
  std::optional<Launcher> opened = Open(clock, options, out, err);
  if (!opened) return 1;
  Launcher& launcher = *opened;
  while (!launcher.stopping || !launcher.connections.empty()) {
    Round round = Watch(launcher);
    if (round.list.Wait(launcher.clock, NextDeadline(launcher, launcher.clock.Now())) < 0) {
      if (errno != EINTR) break;
      continue;
    }
    if (TakeSignals() && !launcher.stopping) AskVisitsToStop(launcher);
    Carry(round.connections, round.list, err);
    Reap(launcher);
    if (!launcher.stopping && (round.list.Ready(round.listener) & POLLIN)) AcceptCallers(launcher);
    if (round.list.Ready(round.out)) out.Write();
    if (round.list.Ready(round.err)) err.Write();
    const TimePoint now = launcher.clock.Now();
    KillOverdue(launcher, now);
    CloseFinished(launcher, now);
  }
  out.Line("Stopped.");
  // One last try for what waits; a console nobody reads keeps the launcher
  // no longer.
  out.Write();
  err.Write();
  return 0;
}

}  // namespace
}  // namespace tusk::tools::serve

int main(int argc, char** argv) {
  tusk::tools::serve::Options options;
  if (!tusk::tools::serve::ParseOptions(argc, argv, &options)) {
    tusk::tools::serve::Usage();
    return 2;
  }
  try {
    tusk::platform::RealClock clock;
    return tusk::tools::serve::Serve(clock, options);
  } catch (const tusk::platform::IoError& error) {
    std::fprintf(stderr, "tusk-serve: %s\n", tusk::platform::IoErrorReport(error).c_str());
    return error.number;
  }
}
