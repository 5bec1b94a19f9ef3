// ProgramEntry's last resort: a stage that throws something that is neither
// RunEnd nor IoError. The run ends with run-time error 217, the terminal as
// it was found, no lock of this process left, the report on standard error
// and one line for the caller; nothing is saved. The stage runs on a
// pseudo-terminal as the caller's line (a local run of node 1), so the
// test can read what the caller got and the terminal's modes after.
#include "main/entry.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doubles/scripted_random.h"
#include "doubles/test_clock.h"
#include "lord/lock_file.h"
#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"
#include "terminal/door_kit.h"
#include "terminal/text.h"

namespace tusk::run {
namespace {

namespace ts = tusk::test_support;

struct EntryResult {
  int exit_code = -1;
  std::string caller;  // what reached the caller's terminal
  std::string report;  // standard error
  termios modes_during{};
  termios modes_after{};
  termios modes_before{};
};

std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Runs ProgramEntry with LORD's command line for node 1 in `dir`, standard
// input and output on a fresh pseudo-terminal, standard error into a file.
EntryResult RunEntry(const ts::TempDir& dir, const std::function<void(terminal::DoorKit&)>& body) {
  EntryResult result;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty";
    return result;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave, &result.modes_before);
  const std::string report_path = dir.File("stderr.txt");
  const int report_fd = open(report_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char cwd[PATH_MAX];
  const std::string old_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  const int saved[3] = {dup(0), dup(1), dup(2)};
  fflush(stdout);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(report_fd, 2);
  if (chdir(dir.path().c_str()) != 0) std::abort();

  std::string module = dir.path();
  std::vector<std::string> args = {"tuskden", module, "/n1", "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  platform::TestClock clock;
  platform::ScriptedRandom random({0});
  result.exit_code = ProgramEntry(
      static_cast<int>(argv.size()), argv.data(), {platform::PosixFiles(), clock, random},
      [&](terminal::DoorKit& kit, const std::vector<std::string>& stage_args) -> int {
        kit.StartDoor(::tusk::platform::PosixFiles(), "node1.dat", stage_args, "");
        tcgetattr(0, &result.modes_during);
        body(kit);
        return 0;
      });

  fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  if (chdir(old_cwd.c_str()) != 0) std::abort();
  tcgetattr(slave, &result.modes_after);
  result.caller = Drain(master);
  close(slave);
  close(master);
  close(report_fd);
  result.report = ts::ReadFile(report_path);
  return result;
}

struct ThrowCase {
  const char* name;
  std::function<void()> raise;
  const char* what;  // as the report shows it
};

TEST(ProgramEntryTest, AnyOtherExceptionIsRunTimeError217WithTheTerminalBackAndNoLock) {
  const ThrowCase cases[] = {
      {"out_of_range", [] { throw std::out_of_range("record 7 of 3"); }, "record 7 of 3"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {"a thrown int", [] { throw 7; }, "an exception of no standard type"},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    ts::WriteNodeInfo(dir.path(), "1", ts::NodeInfoLines("Barak", 30, true));
    ts::WriteControlFile(dir.path(), "1");
    ts::WriteFile(dir.File("player.dat"), "the player file");
    bool saved = false;
    const EntryResult result = RunEntry(dir, [&](terminal::DoorKit& kit) {
      // The lock taken without an owner that unwinding would remove.
      lord::LockFile(::tusk::platform::PosixFiles(), "player.dat",
                     {::tusk::test_support::KernelClock()});
      terminal::WriteCodedLine(kit, "`2A green line");
      c.raise();
      saved = true;
    });

    EXPECT_EQ(result.exit_code, platform::kUnhandledException);
    EXPECT_FALSE(saved);
    EXPECT_EQ(result.report,
              std::string("Runtime error 217: Unhandled exception (") + c.what + ")\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("player.daX"))) << "the lock is left behind";
    EXPECT_EQ(lord::HeldLockCount(), 0u);
    EXPECT_EQ(ts::ReadFile(dir.File("player.dat")), "the player file");
    // Raw while the stage ran, as found afterwards.
    EXPECT_EQ(result.modes_during.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(result.modes_after.c_lflag, result.modes_before.c_lflag);
    EXPECT_EQ(result.modes_after.c_iflag, result.modes_before.c_iflag);
    EXPECT_EQ(result.modes_after.c_oflag, result.modes_before.c_oflag);
    // One line for the caller, no path in it, and the colour reset last.
    const std::string plain = ts::StripAnsi(result.caller);
    EXPECT_NE(plain.find("\r\nPlease tell your sysop that Tuskgrave's bar stopped with run-time "
                         "error 217!\r\n"),
              std::string::npos)
        << ts::Printable(result.caller);
    EXPECT_EQ(plain.find(dir.path()), std::string::npos) << ts::Printable(result.caller);
    ASSERT_GE(result.caller.size(), 4u);
    EXPECT_EQ(result.caller.substr(result.caller.size() - 4), "\x1b[0m")
        << ts::Printable(result.caller);
  }
}

// A lock that another node took as stale and made anew since is not this
// process's any more: the last resort leaves it alone.
TEST(ProgramEntryTest, ALockAnotherNodeHasTakenSinceIsLeftAlone) {
  ts::TempDir dir;
  ts::WriteNodeInfo(dir.path(), "1", ts::NodeInfoLines("Barak", 30, true));
  ts::WriteControlFile(dir.path(), "1");
  const EntryResult result = RunEntry(dir, [&](terminal::DoorKit&) {
    lord::LockFile(::tusk::platform::PosixFiles(), "player.dat",
                   {::tusk::test_support::KernelClock()});
    // Another node: removes the lock as stale and takes it itself.
    unlink("player.daX");
    const int fd = open("player.daX", O_WRONLY | O_CREAT | O_EXCL, 0644);
    close(fd);
    throw std::runtime_error("late");
  });
  EXPECT_EQ(result.exit_code, platform::kUnhandledException);
  EXPECT_TRUE(std::filesystem::exists(dir.File("player.daX")));
  EXPECT_EQ(lord::HeldLockCount(), 0u);
}

}  // namespace
}  // namespace tusk::run
