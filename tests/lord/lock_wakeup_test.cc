#include "lord/lock_wakeup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lord/lock_file.h"
#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/tools.h"

namespace tusk::lord {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The wake-up's settings for one test.
class WithSettings {
 public:
  explicit WithSettings(const WakeupSettings& settings) : before_(CurrentWakeupSettings()) {
    SetWakeupSettings(settings);
  }
  ~WithSettings() { SetWakeupSettings(before_); }

 private:
  WakeupSettings before_;
};

// A slow step no test waits out: a waiter that gets the lock well before it
// was woken, or never counted on a wake-up.
constexpr milliseconds kNeverWaitedOut{20000};
constexpr milliseconds kWellBefore{10000};

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  return fd >= 0 && close(fd) == 0;
}

// What the test's own process is doing, as the kernel tells another one:
// in its stat line's state, and in the kernel function it sleeps in.
std::string ProcLine(pid_t pid, const char* what) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + what;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char line[512];
  const ssize_t n = read(fd, line, sizeof line);
  close(fd);
  return n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
}

bool Asleep(pid_t pid) {
  const std::string stat = ProcLine(pid, "stat");
  const size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && stat.compare(name_end, 4, ") S ") == 0;
}

bool AsleepOnAFutex(pid_t pid) {
  return Asleep(pid) && ProcLine(pid, "wchan").find("futex") != std::string::npos;
}

// Another node: takes the lock and holds it until the test says when to let
// go: at once, or once the test's process is asleep waiting for the lock
// (on the wake-up's futex, or at any of its steps). Then it marks that it
// lets go (`released`) and lets go, as this program does or by removing
// its lock file without a word (as a node would whose wake-up is lost).
class Holder {
 public:
  enum Release { kAsThisProgram, kSilently };
  enum When : char { kNow = 'n', kOnceAsleepOnTheWakeup = 'f', kOnceAsleep = 's' };

  Holder(const std::string& data, const std::string& released, Release how) {
    int ready[2];
    if (pipe(ready) != 0) return;
    int go[2];
    if (pipe(go) != 0) return;
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      const HeldLock held =
          LockFile(::tusk::platform::PosixFiles(), data, {::tusk::test_support::KernelClock()});
      char when = 0;
      if (write(ready[1], &when, 1) != 1 || read(go[0], &when, 1) != 1) _exit(1);
      // A waiter that never sleeps is a fault of its own: the holder gives
      // up on it after a while the test never reaches otherwise.
      const auto give_up = steady_clock::now() + kWellBefore;
      while ((when == kOnceAsleepOnTheWakeup && !AsleepOnAFutex(test)) ||
             (when == kOnceAsleep && !Asleep(test))) {
        if (steady_clock::now() > give_up) _exit(2);
        std::this_thread::sleep_for(milliseconds(1));
      }
      if (!Touch(released)) _exit(1);
      if (how == kAsThisProgram) {
        UnlockIfMine(held);
      } else if (unlink(held.path.c_str()) != 0) {
        _exit(1);
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char one = 0;
    holds_ = pid_ > 0 && read(ready[0], &one, 1) == 1;
    close(ready[0]);
  }
  ~Holder() { Ended(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool Holds() const { return holds_; }
  void LetGo(When when) {
    const char c = when;
    if (go_ >= 0 && write(go_, &c, 1) == 1) {
      close(go_);
      go_ = -1;
    }
  }
  // Whether it ended as it should (let go at once, unless told otherwise).
  bool Ended() {
    LetGo(kNow);
    if (pid_ <= 0) return false;
    int status = 0;
    const bool ok =
        waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ok;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool holds_ = false;
};

// This process waits for the lock the holder has: how long it took, and
// whether the holder had let go by then.
struct Waited {
  milliseconds took;
  bool after_the_release;
};

Waited WaitForTheLock(const std::string& data, const std::string& released) {
  const auto start = steady_clock::now();
  const HeldLock held = LockFile(::tusk::platform::PosixFiles(), data,
                                 {::tusk::test_support::KernelClock()}, milliseconds(30000));
  const Waited waited{std::chrono::duration_cast<milliseconds>(steady_clock::now() - start),
                      Exists(released)};
  UnlockIfMine(held);
  return waited;
}

// Only a lock of this program's, made by a node that shares the file,
// promises a wake-up; LORD's empty lock or another program's, made in its
// place once it is gone (on the same inode, often), do not.
TEST(LockWakeupTest, OnlyAHolderOfThisProgramIsCountedOnToWake) {
  TempDir dir, shared;
  WithSettings settings({shared.path(), kNeverWaitedOut});
  const std::string data = dir.File("player.dat");
  const std::string lock = dir.File("player.daX");
  {
    // Gone without a word, so the file still names its lock.
    Holder holder(data, dir.File("released"), Holder::kSilently);
    ASSERT_TRUE(holder.Holds());
    LockWait probe(::tusk::platform::PosixFiles(), lock, ::tusk::test_support::KernelClock());
    EXPECT_TRUE(probe.WakeupDue(IdentityOf(::tusk::platform::PosixFiles(), lock)));
    EXPECT_FALSE(probe.WakeupDue(std::nullopt));
    EXPECT_TRUE(holder.Ended());
  }
  for (const std::string& other : {std::string(), std::string("some other program's lock\n")}) {
    WriteBytes(lock, std::vector<unsigned char>(other.begin(), other.end()));
    LockWait probe(::tusk::platform::PosixFiles(), lock, ::tusk::test_support::KernelClock());
    EXPECT_FALSE(probe.WakeupDue(IdentityOf(::tusk::platform::PosixFiles(), lock)))
        << "lock \"" << other << "\"";
    ASSERT_EQ(unlink(lock.c_str()), 0);
  }
}

// With a slow step no test waits out, the waiter can only have the lock
// soon after the release because the holder woke it. The shared file goes
// with the last one to use it.
TEST(LockWakeupTest, TheWaiterWokenTakesTheLockAtTheRelease) {
  TempDir dir;
  WithSettings settings({"/dev/shm", kNeverWaitedOut});
  const std::string data = dir.File("player.dat");
  const std::string released = dir.File("released");
  Holder holder(data, released, Holder::kAsThisProgram);
  ASSERT_TRUE(holder.Holds());
  {
    LockWait probe(::tusk::platform::PosixFiles(), dir.File("player.daX"),
                   ::tusk::test_support::KernelClock());
    ASSERT_TRUE(
        probe.WakeupDue(IdentityOf(::tusk::platform::PosixFiles(), dir.File("player.daX"))));
  }
  holder.LetGo(Holder::kOnceAsleepOnTheWakeup);
  const Waited waited = WaitForTheLock(data, released);
  EXPECT_TRUE(waited.after_the_release);
  EXPECT_LT(waited.took, kWellBefore) << "slept through the wake-up";
  EXPECT_TRUE(holder.Ended());
  EXPECT_FALSE(Exists(WakeupFileName(dir.File("player.daX"))));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"released"});
}

// A wake-up that never comes (the holder removed its lock without one, or
// was killed as it let go): the waiter looks by name at the slow step and
// still has the lock once it is free.
TEST(LockWakeupTest, AWaiterWhoseWakeUpNeverComesStillTakesTheLock) {
  TempDir dir, shared;
  WithSettings settings({shared.path(), milliseconds(200)});
  const std::string data = dir.File("player.dat");
  const std::string released = dir.File("released");
  Holder holder(data, released, Holder::kSilently);
  ASSERT_TRUE(holder.Holds());
  holder.LetGo(Holder::kOnceAsleepOnTheWakeup);
  const Waited waited = WaitForTheLock(data, released);
  EXPECT_TRUE(waited.after_the_release);
  EXPECT_TRUE(holder.Ended());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"released"});
}

// Where no shared file can be had, or the one there is not fit to trust,
// nobody counts on a wake-up: the waiter looks at the lock's usual steps,
// so it has the lock soon after the release even with a slow step no test
// waits out. A file found unfit is left as it was.
TEST(LockWakeupTest, WithoutAFitSharedFileTheWaiterLooksAtTheUsualSteps) {
  enum class Place {
    kNoDirectory,
    kAFile,
    kReadOnly,
    kWritableByAll,
    kCutShort,
    kALink,
    kAHardLink
  };
  struct Case {
    const char* name;
    Place place;
  };
  const Case cases[] = {
      {"no such directory", Place::kNoDirectory},
      {"a file where the directory should be", Place::kAFile},
      {"a directory this user may not write", Place::kReadOnly},
      {"a shared file writable by all", Place::kWritableByAll},
      {"a shared file of another size", Place::kCutShort},
      {"a link by the shared file's name", Place::kALink},
      {"a file of this user's with a second name", Place::kAHardLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.place == Place::kReadOnly && geteuid() == 0) continue;  // root writes anywhere
    TempDir dir, shared;
    const std::string data = dir.File("player.dat");
    const std::string lock = dir.File("player.daX");
    std::string place = shared.path();
    if (c.place == Place::kNoDirectory) place = shared.File("none");
    if (c.place == Place::kAFile) {
      place = shared.File("a-file");
      ASSERT_TRUE(Touch(place));
    }
    if (c.place == Place::kReadOnly) {
      place = shared.MakeSubdir("read-only");
      ASSERT_EQ(chmod(place.c_str(), 0555), 0);
    }
    WithSettings settings({place, kNeverWaitedOut});
    const std::string file = WakeupFileName(lock);
    std::vector<unsigned char> planted;
    if (c.place == Place::kWritableByAll || c.place == Place::kCutShort) {
      planted.assign(c.place == Place::kCutShort ? 8 : 64, '\0');
      WriteBytes(file, planted);
      ASSERT_EQ(chmod(file.c_str(), c.place == Place::kWritableByAll ? 0666 : 0600), 0);
    }
    if (c.place == Place::kALink || c.place == Place::kAHardLink) {
      planted.assign(64, 'b');
      WriteBytes(shared.File("target"), planted);
      ASSERT_EQ(chmod(shared.File("target").c_str(), 0600), 0);
      const std::string target = shared.File("target");
      ASSERT_EQ(c.place == Place::kALink ? symlink(target.c_str(), file.c_str())
                                         : link(target.c_str(), file.c_str()),
                0);
    }

    const std::string released = dir.File("released");
    Holder holder(data, released, Holder::kAsThisProgram);
    ASSERT_TRUE(holder.Holds());
    {
      LockWait probe(::tusk::platform::PosixFiles(), lock, ::tusk::test_support::KernelClock());
      EXPECT_FALSE(probe.WakeupDue(IdentityOf(::tusk::platform::PosixFiles(), lock)));
    }
    holder.LetGo(Holder::kOnceAsleep);
    const Waited waited = WaitForTheLock(data, released);
    EXPECT_TRUE(waited.after_the_release);
    EXPECT_LT(waited.took, kWellBefore) << "counted on a wake-up";
    EXPECT_TRUE(holder.Ended());
    if (!planted.empty()) {
      const bool linked = c.place == Place::kALink || c.place == Place::kAHardLink;
      EXPECT_EQ(ReadBytes(linked ? shared.File("target") : file), planted);
    }
  }
}

// The shared file is made by the first waiter that has to sleep, with the
// LORD directory's owner and mode, never writable by all, and goes when the
// last node using it lets go.
TEST(LockWakeupTest, TheSharedFileIsTheDirectorysAndGoesWithTheLastRelease) {
  struct Case {
    mode_t directory;
    mode_t file;
  };
  const Case cases[] = {{0700, 0600}, {0755, 0644}, {0770, 0660}, {0777, 0664}, {02775, 0664}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    TempDir dir, shared;
    WithSettings settings({shared.path(), milliseconds(10)});
    ASSERT_EQ(chmod(dir.path().c_str(), c.directory), 0);
    // Another owner, where this test may give one.
    const bool other_owner = geteuid() == 0 && chown(dir.path().c_str(), 4321, 4322) == 0;
    const std::string lock = dir.File("player.daX");
    Holder holder(dir.File("player.dat"), dir.File("released"), Holder::kAsThisProgram);
    ASSERT_TRUE(holder.Holds());
    {
      LockWait probe(::tusk::platform::PosixFiles(), lock, ::tusk::test_support::KernelClock());
      ASSERT_TRUE(probe.WakeupDue(IdentityOf(::tusk::platform::PosixFiles(), lock)));
      struct stat st;
      ASSERT_EQ(lstat(WakeupFileName(lock).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, c.file);
      EXPECT_EQ(st.st_uid, other_owner ? 4321u : geteuid());
      if (other_owner) {
        EXPECT_EQ(st.st_gid, 4322u);
      }
    }
    EXPECT_TRUE(holder.Ended());
    EXPECT_TRUE(shared.Names().empty());
  }
}

// A node alone pays nothing for the others: its holds make no shared file,
// and its release finds none to wake.
TEST(LockWakeupTest, ANodeAloneMakesNoSharedFile) {
  TempDir dir, shared;
  WithSettings settings({shared.path(), milliseconds(10)});
  for (int hold = 0; hold < 2; ++hold) {
    const HeldLock held = LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"),
                                   {::tusk::test_support::KernelClock()});
    EXPECT_TRUE(shared.Names().empty());
    EXPECT_TRUE(UnlockIfMine(held));
    EXPECT_TRUE(shared.Names().empty());
  }
}

// A wait that ends without the lock (given up, or its caller hung up)
// leaves no shared file behind either.
TEST(LockWakeupTest, AWaitThatEndsWithoutTheLockLeavesNoSharedFile) {
  TempDir dir, shared;
  WithSettings settings({shared.path(), milliseconds(10)});
  ASSERT_EQ(mkdir(dir.File("player.daX").c_str(), 0755), 0);  // never to be had
  EXPECT_THROW(LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"),
                        {::tusk::test_support::KernelClock()}, milliseconds(100)),
               LockStuck);
  EXPECT_TRUE(shared.Names().empty());
  EXPECT_THROW(LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"),
                        {::tusk::test_support::KernelClock(), [] { throw platform::RunEnd{0}; }}),
               platform::RunEnd);
  EXPECT_TRUE(shared.Names().empty());
}

}  // namespace
}  // namespace tusk::lord
