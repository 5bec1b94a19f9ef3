#include "tools/serve_node.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "lord/node_files.h"
#include "lord/player_file_bytes.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "terminal/telnet.h"
#include "terminal/text.h"

namespace tusk::tools::serve {
namespace {

// The most nodes served at once, however many characters the file holds.
constexpr int kMostNodes = 20;

// A name from the player file as the console shows it: no colour codes,
// no control bytes.
std::string PlainName(const std::string& name) {
  return terminal::ShownText(terminal::WithoutColourCodes(name));
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// In the child: the caller's line as standard input and output, the pipe
// back to the launcher as standard error, the LORD directory, the program.
[[noreturn]] void RunProgram(const Options& options, int line, int errors,
                             std::vector<char*>& argv) {
  // A process group of its own: a Ctrl-C at the launcher's terminal does
  // not reach the visit; the launcher asks it to stop instead.
  setpgid(0, 0);
  for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    signal(signal_number, SIG_DFL);
  }
  if (dup2(line, 0) < 0 || dup2(line, 1) < 0 || dup2(errors, 2) < 0 ||
      chdir(options.lord_dir.c_str()) != 0) {
    _exit(126);
  }
  execv(argv[0], argv.data());
  std::fprintf(stderr, "tusk-serve: cannot run %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

// The program for the connection's node, on a line of its own.
bool StartVisit(Launcher& launcher, Connection& c) {
  int line[2];
  int errors[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
    launcher.err.Line(std::string("tusk-serve: no socket pair for a visit: ") +
                      std::strerror(errno));
    return false;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    launcher.err.Line(std::string("tusk-serve: no pipe for a visit: ") + std::strerror(errno));
    close(line[0]);
    close(line[1]);
    return false;
  }
  const Options& options = launcher.options;
  const std::string n = std::to_string(c.node);
  std::vector<std::string> args = {options.program, options.module_dir, "/n" + n, n};
  if (options.utf8) args.push_back("/U");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) RunProgram(options, line[1], errors[1], argv);
  close(line[1]);
  close(errors[1]);
  if (pid > 0) setpgid(pid, pid);  // also here: a Ctrl-C may come before the child's own
  if (pid < 0) {
    launcher.err.Line(std::string("tusk-serve: cannot start a visit: ") + std::strerror(errno));
    close(line[0]);
    close(errors[0]);
    return false;
  }
  c.pid = pid;
  c.module = line[0];
  c.errors = errors[0];
  SetNonBlocking(c.module);
  SetNonBlocking(c.errors);
  return true;
}

}  // namespace

std::vector<std::string> CharacterNames(const std::string& lord_dir) {
  const std::vector<lord::PlayerRecord> records = lord::DecodePlayerFile(
      platform::ReadWholeFile(platform::PosixFiles(), lord_dir + "/player.dat"));
  std::vector<std::string> names;
  for (const lord::PlayerRecord& record : records) {
    if (names.size() == static_cast<size_t>(kMostNodes)) break;
    names.push_back(record.Name);
  }
  return names;
}

int FreeNode(const Launcher& launcher) {
  for (int n = 1; n <= static_cast<int>(launcher.names.size()); ++n) {
    bool taken = false;
    for (const Connection& c : launcher.connections) taken = taken || (c.pid > 0 && c.node == n);
    if (!taken) return n;
  }
  return 0;
}

void WriteNodeFiles(const std::string& lord_dir, int node, const std::string& name) {
  const std::string n = std::to_string(node);
  platform::NodeInfoText carried = lord::BbsNodeInfo();
  carried[0] = n;
  lord::WriteNodeFiles(platform::PosixFiles(), lord_dir, n,
                       {.name = name, .port = node, .speed = 38400}, carried);
}

bool StartNode(Launcher& launcher, Connection& c) {
  const std::string& name = launcher.names[static_cast<size_t>(c.node - 1)];
  try {
    WriteNodeFiles(launcher.options.lord_dir, c.node, name);
  } catch (const platform::IoError& error) {
    launcher.err.Line("tusk-serve: " + platform::IoErrorReport(error));
    return false;
  }
  if (!StartVisit(launcher, c)) return false;
  // What a BBS does before it starts a door: the client sends each key at
  // once and leaves the echo to the program.
  c.to_caller = c.telnet.Offer();
  launcher.out.Line(NodeLine(c.node, "a caller, playing " + PlainName(name)));
  return true;
}

}  // namespace tusk::tools::serve
