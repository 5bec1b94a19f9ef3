#include "lord/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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
#include "platform/errors.h"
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

// A lock that stays the same file for about 450 ms is the leftover of a
// node that died; a dangling link by the lock's name counts as one too.
TEST(LockFileTest, StaleLockIsRemovedAfterAbout450Ms) {
  for (bool as_link : {false, true}) {
    SCOPED_TRACE(as_link ? "dangling link" : "file");
    TempDir dir;
    const std::string lock = dir.File("player.daX");
    if (as_link) {
      ASSERT_EQ(symlink(dir.File("nowhere").c_str(), lock.c_str()), 0);
    } else {
      WriteBytes(lock, {'o', 'l', 'd'});
    }
    const auto start = steady_clock::now();
    LockFile(dir.File("player.dat"));
    EXPECT_GE(steady_clock::now() - start, milliseconds(450));  // only a lower bound
    // The stale lock was deleted and ours created in its place.
    EXPECT_TRUE(ReadBytes(lock).empty());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
  }
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Other programs hand the lock on from one to the next, each holding it
// well under the stale time, for longer than the stale time in all: the
// count starts again with every new lock file, so none of them is broken.
TEST(LockFileTest, AQueueOfLiveHoldersIsNotTakenAsStale) {
  constexpr int kHolders = 5;
  constexpr auto kHold = milliseconds(150);  // a third of the stale time
  TempDir dir;
  const std::string lock = dir.File("player.daX");
  WriteBytes(lock, {});
  std::atomic<bool> all_released{false};
  std::atomic<int> broken{0};
  std::thread holders([&] {
    for (int h = 0; h < kHolders; ++h) {
      const ino_t mine = InodeOf(lock);
      std::this_thread::sleep_for(kHold);
      if (InodeOf(lock) != mine) ++broken;
      if (h + 1 < kHolders) {
        // The next holder's lock takes the place of this one in one step.
        WriteBytes(dir.File("next"), {});
        std::rename(dir.File("next").c_str(), lock.c_str());
      }
    }
    all_released = true;
    std::remove(lock.c_str());
  });
  LockFile(dir.File("player.dat"));
  EXPECT_TRUE(all_released) << "returned while a live lock was held";
  holders.join();
  EXPECT_EQ(broken, 0) << "a live lock was deleted";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
}

// A directory by the lock's name can be neither created nor removed: the
// wait watches the caller at every step and gives up in the end.
TEST(LockFileTest, ALockThatCannotBeRemovedEndsTheWait) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("player.daX").c_str(), 0755), 0);
  int watched = 0;
  try {
    LockFile(dir.File("player.dat"), [&] { ++watched; }, milliseconds(600));
    FAIL() << "the lock was taken";
  } catch (const LockStuck& stuck) {
    EXPECT_EQ(stuck.number, platform::kFileAccessDenied);
    EXPECT_EQ(stuck.path, dir.File("player.daX"));
  }
  EXPECT_GT(watched, 10);  // steps of a few milliseconds

  // A caller who hangs up ends the wait at once, through the watch.
  int calls = 0;
  EXPECT_THROW(LockFile(dir.File("player.dat"),
                        [&] {
                          if (++calls == 3) throw platform::RunEnd{0};
                        }),
               platform::RunEnd);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
}

// No lock can be made at all: an error, never a write without the lock.
TEST(LockFileTest, ALockThatCannotBeCreatedIsAnError) {
  TempDir dir;
  try {
    LockFile(dir.File("nowhere/player.dat"));
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.number, platform::kPathNotFound);
  }
  if (geteuid() != 0) {  // permissions do not hold back root
    const std::string read_only = dir.MakeSubdir("ro");
    ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
    try {
      LockFile(read_only + "/player.dat");
      FAIL() << "no error";
    } catch (const platform::IoError& e) {
      EXPECT_EQ(e.number, platform::kFileAccessDenied);
    }
    chmod(read_only.c_str(), 0755);
  }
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
        // Give the others their turn: a waiter looks every few milliseconds.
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
