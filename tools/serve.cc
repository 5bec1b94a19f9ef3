// Stands in for LORD on a telnet port of this machine, so the module can be
// tried without a BBS (`make serve`):
//   tusk-serve [--port N] [--utf8] <program> <module dir> <LORD dir>
// Each connection to 127.0.0.1:N gets the lowest free node number and the
// demo character of the player file's entry of that number. The launcher
// writes the node's info.<node> (a remote run) and node<node>.dat, starts
// the program as LORD does, `<program> <module dir> /n<node> <node>` (and
// /U with --utf8), in the LORD directory with the connection as standard
// input and output, and frees the node when the program ends.
//
// Nothing a client sends reaches this process: the connection goes straight
// to the program, which is started with execv, never through a shell.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"

namespace {

// The most nodes served at once, however many characters the file holds.
constexpr int kMostNodes = 20;

struct Options {
  int port = 2323;
  bool utf8 = false;       // pass /U: the callers' terminals show UTF-8
  std::string program;     // the module's program
  std::string module_dir;  // its directory, argument 1 of the program
  std::string lord_dir;    // where player.dat and the node files are
};

// Written by the signal handlers, read by the loop through poll.
int wake_pipe[2] = {-1, -1};

void Wake(int signal_number) {
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  if (write(wake_pipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

void Usage() {
  std::fprintf(stderr,
               "usage: tusk-serve [--port N] [--utf8] <program> <module dir> <LORD dir>\n");
}

bool ParseOptions(int argc, char** argv, Options* options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--utf8") {
      options->utf8 = true;
    } else if (arg == "--port" && i + 1 < argc) {
      options->port = std::atoi(argv[++i]);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 3 || options->port <= 0 || options->port > 65535) return false;
  options->program = positional[0];
  options->module_dir = positional[1];
  options->lord_dir = positional[2];
  return true;
}

// The characters of the player file, in its order: node n plays entry n.
std::vector<std::string> CharacterNames(const std::string& lord_dir) {
  const std::string bytes = tusk::platform::ReadWholeFile(lord_dir + "/player.dat");
  std::vector<std::string> names;
  for (size_t at = 0; at + tusk::lord::kRecordSize <= bytes.size() &&
                      names.size() < static_cast<size_t>(kMostNodes);
       at += tusk::lord::kRecordSize) {
    tusk::lord::RecordBytes record;
    std::memcpy(record.data(), bytes.data() + at, record.size());
    names.push_back(tusk::lord::DecodePlayerRecord(record).Name);
  }
  return names;
}

// info.<node> and node<node>.dat for a remote caller playing `name`.
void WriteNodeFiles(const std::string& lord_dir, int node, const std::string& name) {
  const std::string n = std::to_string(node);
  // Line 5: minutes left; 6: the caller; 9 and 10: a port and a speed, both
  // non-zero, which make the run remote.
  tusk::platform::RewriteFile(
      lord_dir + "/info." + n,
      tusk::platform::JoinCrLf({n, "1", "1", "", "60", name, "Demo", "0", n, "38400", "38400",
                                "0", "0", "0"}));
  tusk::platform::RewriteFile(lord_dir + "/node" + n + ".dat",
                                 "; Door kit settings for node " + n +
                                     "\r\nBBSNAME Demo BBS\r\nSYSOPFIRST Demo\r\n"
                                     "SYSOPLAST Sysop\r\nSTATUS ON\r\nMAXTIME 120\r\n");
}

int Listen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The program for `node` on `connection`; its process id, or -1.
pid_t StartNode(const Options& options, int node, int connection) {
  const std::string n = std::to_string(node);
  std::vector<std::string> args = {options.program, options.module_dir, "/n" + n, n};
  if (options.utf8) args.push_back("/U");
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // A process group of its own: a Ctrl-C at the launcher's terminal does not
  // kill the visit mid-write; the launcher hangs up on it instead.
  setpgid(0, 0);
  for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    signal(signal_number, SIG_DFL);
  }
  if (dup2(connection, 0) < 0 || dup2(connection, 1) < 0 ||
      chdir(options.lord_dir.c_str()) != 0) {
    _exit(126);
  }
  close(connection);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  std::fprintf(stderr, "tusk-serve: cannot run %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

int Serve(const Options& options) {
  const std::vector<std::string> names = CharacterNames(options.lord_dir);
  if (names.empty()) {
    std::fprintf(stderr, "tusk-serve: no characters in %s/player.dat\n", options.lord_dir.c_str());
    return 1;
  }
  const int listener = Listen(options.port);
  if (listener < 0) {
    std::fprintf(stderr, "tusk-serve: cannot listen on 127.0.0.1:%d: %s\n", options.port,
                 std::strerror(errno));
    return 1;
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = Wake;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("Serving on 127.0.0.1:%d, nodes 1 to %zu%s: telnet 127.0.0.1 %d (Ctrl-C ends)\n",
              options.port, names.size(), options.utf8 ? " with /U" : "", options.port);
  std::fflush(stdout);

  std::map<pid_t, int> node_of;  // the running visits
  bool stopping = false;
  while (!stopping || !node_of.empty()) {
    pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {stopping ? -1 : listener, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    char signals[64];
    ssize_t count = read(wake_pipe[0], signals, sizeof signals);
    for (ssize_t i = 0; i < count; ++i) {
      if (signals[i] != SIGCHLD && !stopping) {
        stopping = true;
        close(listener);
        // Carrier dropped, as when a caller hangs up: nothing half written.
        for (const auto& [pid, node] : node_of) kill(pid, SIGHUP);
      }
    }
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
      auto visit = node_of.find(pid);
      if (visit == node_of.end()) continue;
      std::printf("node %d: ended, exit code %d\n", visit->second,
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      std::fflush(stdout);
      node_of.erase(visit);
    }
    if (stopping || !(fds[1].revents & POLLIN)) continue;

    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    int node = 0;
    for (int n = 1; n <= static_cast<int>(names.size()) && node == 0; ++n) {
      bool taken = false;
      for (const auto& [pid, used] : node_of) taken = taken || used == n;
      if (!taken) node = n;
    }
    if (node == 0) {
      const char kBusy[] = "Every node is in use; try again later.\r\n";
      if (write(connection, kBusy, sizeof kBusy - 1) < 0) {
      }
      close(connection);
      continue;
    }
    try {
      WriteNodeFiles(options.lord_dir, node, names[static_cast<size_t>(node - 1)]);
    } catch (const tusk::platform::IoError& error) {
      std::fprintf(stderr, "tusk-serve: %s\n", tusk::platform::IoErrorReport(error).c_str());
      close(connection);
      continue;
    }
    const pid_t pid = StartNode(options, node, connection);
    close(connection);
    if (pid < 0) continue;
    node_of[pid] = node;
    std::printf("node %d: a caller, playing %s\n", node,
                names[static_cast<size_t>(node - 1)].c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  try {
    return Serve(options);
  } catch (const tusk::platform::IoError& error) {
    std::fprintf(stderr, "tusk-serve: %s\n", tusk::platform::IoErrorReport(error).c_str());
    return error.number;
  }
}
