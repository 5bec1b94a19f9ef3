// The lock's times on the test clock: the give-up after 10 s, a stale lock
// broken once it has stood still for 450 ms, and that count begun afresh
// by every new lock file. Each comes after exactly its time, in a moment of
// real time. The races of real processes on the kernel's clock are in
// lock_file_test.cc and the end-to-end tests.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doubles/test_clock.h"
#include "lord/lock_file.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using std::chrono::milliseconds;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

platform::FileSystem& Disk() { return platform::PosixFiles(); }

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A lock that is never let go: one whose holder is alive (the process that
// started this test), and a directory by the lock's name, which can be
// neither made nor removed. The wait looks at the caller at every step and
// gives up after 10 s, the lock as it was.
TEST(LockClock, TheWaitGivesUpAfterTenSeconds) {
  const std::optional<LockHolder> parent = RunningProcess(Disk(), getppid());
  ASSERT_TRUE(parent.has_value());
  for (const bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory" : "a live holder");
    TempDir dir;
    const std::string lock = dir.File("player.daX");
    if (directory) {
      ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    } else {
      WriteFile(lock, HolderText(*parent));
    }
    const ino_t inode = InodeOf(lock);
    platform::TestClock clock;
    int looks = 0;
    EXPECT_THROW(LockFile(Disk(), dir.File("player.dat"), {clock, [&] { ++looks; }}), LockStuck);
    EXPECT_GE(clock.Elapsed(), milliseconds(10000));
    // The last step (a wake-up's is the longest, 10 ms) may go past it.
    EXPECT_LT(clock.Elapsed(), milliseconds(10020));
    EXPECT_GT(looks, 100);
    EXPECT_EQ(InodeOf(lock), inode);
    if (!directory) {
      EXPECT_EQ(ParseHolder(ReadFile(lock)), parent);
    }
  }
}

// A lock that names no live holder and stays the same file for 450 ms is
// the leftover of a node that died: broken then, and this process's lock
// in its place.
TEST(LockClock, AStaleLockIsBrokenAfter450Ms) {
  LockHolder gone = *ThisProcess(Disk());
  gone.pid = 0x3fffffff;  // above any pid the kernel hands out
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"LORD's empty lock", ""},
      {"another program's", "old"},
      {"a holder that is gone", HolderText(gone)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string lock = dir.File("player.daX");
    WriteFile(lock, c.bytes);
    platform::TestClock clock;
    LockFile(Disk(), dir.File("player.dat"), {clock});
    EXPECT_GE(clock.Elapsed(), milliseconds(450));
    // A step of 1 ms at most; 10 ms while a holder of this program's
    // would wake the wait.
    EXPECT_LT(clock.Elapsed(), milliseconds(461));
    EXPECT_EQ(ParseHolder(ReadFile(lock)), ThisProcess(Disk()));
    test_support::UnlockFile(Disk(), dir.File("player.dat"));
  }
}

// Another program hands the lock on 300 ms into the wait: a new lock file,
// whose 450 ms are counted from then.
TEST(LockClock, ANewLockFileStartsTheStaleCountAgain) {
  TempDir dir;
  const std::string lock = dir.File("player.daX");
  WriteFile(lock, "");
  platform::TestClock clock;
  std::optional<std::chrono::nanoseconds> handed_on;
  LockFile(Disk(), dir.File("player.dat"),
           {clock, [&] {
              if (handed_on || clock.Elapsed() < milliseconds(300)) {
                return;
              }
              WriteFile(dir.File("next"), "");
              std::rename(dir.File("next").c_str(), lock.c_str());
              handed_on = clock.Elapsed();
            }});
  ASSERT_TRUE(handed_on.has_value());
  EXPECT_GE(clock.Elapsed() - *handed_on, milliseconds(450));
  EXPECT_LT(clock.Elapsed() - *handed_on, milliseconds(452));
  EXPECT_EQ(ParseHolder(ReadFile(lock)), ThisProcess(Disk()));
  test_support::UnlockFile(Disk(), dir.File("player.dat"));
}

}  // namespace
}  // namespace tusk::lord
