// A caller straight on telnet: the program served on a loopback port by
// socat (its nofork option makes the TCP connection the program's standard
// input and output, as inetd does), and Debian's telnet client running on a
// real terminal inside tmux. What the caller sees is tmux's screen.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text_lines.h"
#include "support/launcher.h"
#include "support/lord_fixture.h"
#include "support/tools.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Waits are generous: two cores shared by many builds and test runs.
constexpr seconds kScreenWait{40};
constexpr seconds kToolWait{30};

// Starts `argv` with standard input from /dev/null, standard output and
// error into `out_fd` (or /dev/null when it is -1), in `dir` if given.
pid_t Spawn(const std::vector<std::string>& argv, int out_fd, const std::string& dir = "") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(out_fd >= 0 ? out_fd : null_fd, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // tmux looks at these; the test's own terminal, if any, is not tmux's.
    unsetenv("TMUX");
    setenv("TERM", "xterm", 1);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

struct ToolResult {
  int status = -1;  // exit code; -1 when it did not end in time
  std::string output;
};

// Runs a short-lived tool to its end and collects what it prints. Reads
// until the tool has exited rather than until end of file, since a tool
// that starts a server (tmux) may leave the pipe open in it.
ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  const pid_t pid = Spawn(argv, pipe_fds[1]);
  close(pipe_fds[1]);
  const auto deadline = Clock::now() + kToolWait;
  bool exited = false;
  int status = 0;
  while (!exited && Clock::now() < deadline) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = read(pipe_fds[0], buf, sizeof buf);
      if (n > 0) result.output.append(buf, static_cast<size_t>(n));
    }
    exited = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else {
    for (;;) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      char buf[4096];
      ssize_t n = read(pipe_fds[0], buf, sizeof buf);
      if (n <= 0) break;
      result.output.append(buf, static_cast<size_t>(n));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(pipe_fds[0]);
  return result;
}

// socat serving one visit of the program on a loopback telnet port.
class TelnetPort {
 public:
  TelnetPort(const std::string& socat, const VisitWorld& world, const std::string& log)
      : log_(log) {
    // socat splits its EXEC line at spaces and its address at commas and
    // colons; a link in the temporary directory keeps the build's path out
    // of it.
    const std::string program = world.root.File("tuskden");
    std::filesystem::create_symlink(world.program, program);
    // The port is free when chosen but may be taken before socat binds it.
    for (int attempt = 0; attempt < 5 && port_ < 0; ++attempt) {
      const int port = FreePort();
      if (port < 0) continue;
      const int log_fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      pid_ = Spawn(
          {socat, "-d", "-d", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
           "EXEC:" + program + " " + world.module + " /n1 1,nofork"},
          log_fd, world.lord);
      close(log_fd);
      if (WaitListening()) {
        port_ = port;
      } else {
        Stop();
      }
    }
  }
  ~TelnetPort() { Stop(); }

  int port() const { return port_; }
  std::string Log() const { return ReadFile(log_); }

  // The exit code of the program socat became; nullopt when it has not
  // ended within the wait.
  std::optional<int> WaitExit() {
    const auto deadline = Clock::now() + kScreenWait;
    while (pid_ > 0 && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  bool WaitListening() {
    const auto deadline = Clock::now() + kToolWait;
    while (Clock::now() < deadline) {
      if (Log().find("listening on") != std::string::npos) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string log_;
  pid_t pid_ = -1;
  int port_ = -1;
};

// A tmux server of the test's own, with one 80 by 25 window running telnet.
class TelnetClient {
 public:
  TelnetClient(const std::string& tmux, const std::string& telnet, const TempDir& dir, int port)
      : tmux_(tmux), socket_(dir.File("tmux.sock")) {
    const std::string config = dir.File("tmux.conf");
    // The pane stays when telnet ends, so its last words can be read.
    WriteFile(config, "set-option -g remain-on-exit on\nset-option -g status off\n");
    started_ = RunTool({tmux_, "-S", socket_, "-f", config, "new-session", "-d", "-x", "80", "-y",
                        "25", "-s", "caller", telnet + " 127.0.0.1 " + std::to_string(port)})
                   .status == 0;
  }
  ~TelnetClient() { RunTool({tmux_, "-S", socket_, "kill-server"}); }

  bool started() const { return started_; }

  std::string Screen() {
    return RunTool({tmux_, "-S", socket_, "capture-pane", "-p", "-t", "caller"}).output;
  }
  // One key as typed on the terminal: a character, or a tmux key name such
  // as Enter or BSpace.
  void Key(const std::string& key, bool literal = true) {
    std::vector<std::string> argv = {tmux_, "-S", socket_, "send-keys", "-t", "caller"};
    if (literal) argv.push_back("-l");
    argv.push_back(key);
    RunTool(argv);
  }
  // Waits until the screen shows `text`; the screen as last seen.
  std::string WaitFor(const std::string& text, bool* found) {
    const auto deadline = Clock::now() + kScreenWait;
    std::string screen;
    do {
      screen = Screen();
      if (screen.find(text) != std::string::npos) {
        *found = true;
        return screen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    *found = false;
    return screen;
  }

 private:
  std::string tmux_;
  std::string socket_;
  bool started_ = false;
};

// The screen's line that begins with `start`, its trailing blanks cut.
std::string LineStarting(const std::string& screen, const std::string& start) {
  std::stringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(start, 0) == 0) return line.substr(0, line.find_last_not_of(' ') + 1);
  }
  return "";
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// The tools of `names` that are not on PATH, each after a blank.
std::string MissingTools(std::initializer_list<const char*> names) {
  std::string missing;
  for (const char* name : names) {
    if (OnPath(name).empty()) missing += std::string(" ") + name;
  }
  return missing;
}

TEST(TelnetClientTest, AVisitInCharacterModeWithTheEchoLeftToTheProgram) {
  const std::string socat = OnPath("socat");
  const std::string telnet = OnPath("telnet");
  const std::string tmux = OnPath("tmux");
  if (const std::string missing = MissingTools({"socat", "telnet", "tmux"}); !missing.empty()) {
    SkipOrFailWithout(missing.substr(1), "for a telnet client on a tmux terminal");
    return;
  }

  // 1000 gold at 10 a BarCoin: no number on the exchange screen holds a
  // 12, so the 12 typed there shows exactly as often as it is echoed.
  VisitWorld world(TUSKDEN_BINARY);
  world.players = {MakePlayer("Grizelda", 7, 1234, 5678, 9),
                   MakePlayer(kWorldCaller, 5, 1000, 0, 3)};
  world.WriteFiles();
  world.WriteNode(1, kWorldCaller, /*local=*/false);

  TelnetPort server(socat, world, world.root.File("socat.log"));
  ASSERT_GT(server.port(), 0) << "socat did not listen:\n" << server.Log();
  TelnetClient client(tmux, telnet, world.root, server.port());
  ASSERT_TRUE(client.started());
  bool found = false;
  auto expect = [&](const std::string& text) {
    std::string screen = client.WaitFor(text, &found);
    EXPECT_TRUE(found) << "no \"" << text << "\" on the screen:\n"
                       << screen << "\n--- socat and the program's local screen ---\n"
                       << server.Log();
    return screen;
  };

  // One key, no Enter, passes the pause: the client sends keys at once.
  expect("<MORE>");
  if (!found) return;
  client.Key("x");
  expect("How many you want, pal?");
  if (!found) return;

  // The program echoes what is typed and rubs out on Backspace; the client
  // echoes nothing itself, so each key shows once.
  for (const char* key : {"1", "3"}) client.Key(key);
  expect("pal? 13");
  if (!found) return;
  client.Key("BSpace", false);
  client.Key("2");
  expect("pal? 12");
  if (!found) return;
  client.Key("Enter", false);
  std::string screen = expect("down to 880 gold");
  if (!found) return;
  EXPECT_EQ(LineStarting(screen, "How many you want"), "How many you want, pal? 12") << screen;
  EXPECT_EQ(Occurrences(screen, "12"), 1u) << screen;

  client.Key("x");
  screen = expect("Your Move, Sir Testalot >");
  if (!found) return;
  EXPECT_NE(screen.find("You have 12 BarCoins."), std::string::npos) << screen;

  // The bar menu answers one key.
  client.Key("l");
  expect("On your way out");
  if (!found) return;
  expect("<MORE>");
  client.Key("x");
  expect("Connection closed by foreign host.");
  EXPECT_EQ(server.WaitExit(), std::optional<int>(0)) << server.Log();

  // The visit was played to its end and saved: a forest fight spent, all the
  // gold (the twelve BarCoins changed back) in the bank.
  const tusk::lord::PlayerRecord record = world.RecordOnDisk(1);
  EXPECT_EQ(record.ForestFights, 2);
  EXPECT_EQ(record.Gold, 0);
  EXPECT_EQ(record.Bank, 1000);
}

TEST(TelnetClientTest, TwoCallersAtOnceThroughTheLauncherEachPlayTheirOwnCharacter) {
  if (const std::string missing = MissingTools({"telnet", "tmux"}); !missing.empty()) {
    SkipOrFailWithout(missing.substr(1), "for a telnet client on a tmux terminal");
    return;
  }
  const std::string telnet = OnPath("telnet");
  const std::string tmux = OnPath("tmux");

  // Node n plays entry n of the player file; the third entry has no caller.
  VisitWorld world(TUSKDEN_BINARY);
  world.players = {MakePlayer("Grizelda", 7, 1234, 5678, 9),
                   MakePlayer(kWorldCaller, 5, 1000, 0, 3),
                   MakePlayer("Dark Cloak", 9, 31000, 0, 15)};
  world.WriteFiles();
  const std::string third_before = world.PlayerFile().substr(2 * tusk::lord::kRecordSize);

  Launcher launcher(TUSK_SERVE_BINARY, world);
  ASSERT_GT(launcher.port(), 0) << "the launcher did not listen:\n" << launcher.Log();
  TempDir first_dir, second_dir;
  TelnetClient first(tmux, telnet, first_dir, launcher.port());
  ASSERT_TRUE(first.started());
  bool found = false;
  auto expect = [&](TelnetClient& client, const std::string& text) {
    std::string screen = client.WaitFor(text, &found);
    EXPECT_TRUE(found) << "no \"" << text << "\" on the screen:\n"
                       << screen << "\n--- the launcher ---\n"
                       << launcher.Log();
    return screen;
  };
  expect(first, "<MORE>");
  if (!found) return;
  // The second caller arrives while the first is still in the bar.
  TelnetClient second(tmux, telnet, second_dir, launcher.port());
  ASSERT_TRUE(second.started());
  expect(second, "<MORE>");
  if (!found) return;

  // Each exchange offers what its own character has: gold and bank over 10.
  first.Key("x");
  second.Key("x");
  expect(first, "You can afford 691 BarCoins.");
  expect(second, "You can afford 100 BarCoins.");
  if (!found) return;
  for (TelnetClient* client : {&first, &second}) {
    client->Key("5");
    client->Key("Enter", false);
  }
  expect(first, "<MORE>");
  expect(second, "<MORE>");
  first.Key("x");
  second.Key("x");
  expect(first, "Your Move, Grizelda >");
  expect(second, "Your Move, Sir Testalot >");
  if (!found) return;

  for (TelnetClient* client : {&first, &second}) client->Key("l");
  expect(first, "On your way out");
  expect(second, "On your way out");
  first.Key("x");
  second.Key("x");
  expect(first, "Connection closed by foreign host.");
  expect(second, "Connection closed by foreign host.");
  EXPECT_TRUE(launcher.WaitForLog("node 1: ended, exit code 0")) << launcher.Log();
  EXPECT_TRUE(launcher.WaitForLog("node 2: ended, exit code 0")) << launcher.Log();
  EXPECT_NE(launcher.Log().find("node 1: a caller, playing Grizelda"), std::string::npos);
  EXPECT_NE(launcher.Log().find("node 2: a caller, playing Sir Testalot"), std::string::npos);
  EXPECT_EQ(launcher.Stop(SIGTERM), 0) << launcher.Log();

  // Both visits saved, each on its own record: a forest fight spent and all
  // the gold, the five BarCoins changed back, in the bank.
  const tusk::lord::PlayerRecord grizelda = world.RecordOnDisk(0);
  EXPECT_EQ(grizelda.Name, "Grizelda");
  EXPECT_EQ(grizelda.ForestFights, 8);
  EXPECT_EQ(grizelda.Gold, 0);
  EXPECT_EQ(grizelda.Bank, 1234 + 5678);
  const tusk::lord::PlayerRecord caller = world.RecordOnDisk(1);
  EXPECT_EQ(caller.Name, kWorldCaller);
  EXPECT_EQ(caller.ForestFights, 2);
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(caller.Bank, 1000);
  EXPECT_EQ(world.PlayerFile().substr(2 * tusk::lord::kRecordSize), third_before);
  // Each node's files were written as a remote run's.
  EXPECT_EQ(tusk::platform::TextLines(ReadFile(world.lord + "/info.2"))[5], kWorldCaller);
}

}  // namespace
}  // namespace tusk::test_support
