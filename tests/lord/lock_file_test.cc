#include "lord/lock_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/lord_fixture.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(LockFileTest, LockNameEndsInCapitalX) {
  struct Case {
    std::string data_file;
    std::string lock;
  };
  const Case cases[] = {
      {"player.dat", "player.daX"},
      {"c:\\lord\\player.dat", "c:\\lord\\player.daX"},
      {"/srv/lord/PLAYER.DAT", "/srv/lord/PLAYER.DAX"},
      {"a", "X"},
  };
  for (const Case& c : cases) EXPECT_EQ(LockFileName(c.data_file), c.lock) << c.data_file;
}

TEST(LockFileTest, LockCreatesAndUnlockRemovesTheLockFile) {
  TempDir dir;
  const std::string data = dir.File("player.dat");
  LockFile(data);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
  UnlockFile(data);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(LockFileTest, FileLockIsReleasedWhenAnExceptionLeavesItsScope) {
  TempDir dir;
  const std::string data = dir.File("player.dat");
  try {
    FileLock lock(data);
    ASSERT_TRUE(platform::FileExists(LockFileName(data)));
    throw std::runtime_error("disk on fire");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(dir.Names().empty());
}

// Another node holds the lock and lets go of it while we wait. Its lock
// may be spelled in either case: LORD's own files are often upper case.
TEST(LockFileTest, WaitsUntilTheOwnerRemovesItsLock) {
  for (const std::string owner_lock : {"player.daX", "PLAYER.DAX"}) {
    TempDir dir;
    WriteBytes(dir.File(owner_lock), {});
    std::atomic<bool> released{false};
    std::thread owner([&] {
      std::this_thread::sleep_for(milliseconds(120));
      released = true;  // before the removal: once it is gone we may see it
      std::remove(dir.File(owner_lock).c_str());
    });
    LockFile(dir.File("player.dat"));
    EXPECT_TRUE(released) << owner_lock << ": returned while the lock was held";
    owner.join();
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"}) << owner_lock;
  }
}

TEST(LockFileTest, StaleLockIsRemovedAfterTheNinthWait) {
  TempDir dir;
  const std::string lock = dir.File("player.daX");
  WriteBytes(lock, {'o', 'l', 'd'});
  const auto start = steady_clock::now();
  LockFile(dir.File("player.dat"));
  // Nine waits of at least 50 ms each come first; only a lower bound.
  EXPECT_GE(steady_clock::now() - start, milliseconds(450));
  // The stale lock was deleted and ours created in its place.
  EXPECT_TRUE(ReadBytes(lock).empty());
}

int ReadCounter(const std::string& path) {
  char buf[32] = {};
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  return n <= 0 ? 0 : std::stoi(std::string(buf, static_cast<size_t>(n)));
}

bool WriteCounter(const std::string& path, int value) {
  const std::string text = std::to_string(value);
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// Real processes take turns at a read-modify-write of one counter file;
// any overlap of two turns loses an increment.
TEST(LockFileTest, ProcessesTakingTurnsNeverOverlap) {
  constexpr int kProcesses = 4;
  constexpr int kTurns = 50;
  TempDir dir;
  const std::string data = dir.File("player.dat");
  const std::string counter = dir.File("counter");
  WriteBytes(counter, {'0'});

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      for (int turn = 0; turn < kTurns; ++turn) {
        LockFile(data);
        int value = ReadCounter(counter);
        std::this_thread::yield();  // widen the window a missing lock would leave
        if (value < 0 || !WriteCounter(counter, value + 1)) status = 1;
        UnlockFile(data);
        // Give the others their turn: a waiter looks only every 50 ms, and
        // one that keeps finding the lock taken would force it as stale.
        std::this_thread::sleep_for(milliseconds(2));
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadCounter(counter), kProcesses * kTurns);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"counter"});
}

}  // namespace
}  // namespace tusk::lord
