#include "lord/lock_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "doubles/test_clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/tools.h"

namespace tusk::lord {
namespace {

using test_support::FileLock;
using test_support::ReadBytes;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::UnlockFile;
using test_support::WriteBytes;
using test_support::WriteFile;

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
  LockFile(::tusk::platform::PosixFiles(), data, {::tusk::test_support::KernelClock()});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
  UnlockFile(::tusk::platform::PosixFiles(), data);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(LockFileTest, FileLockIsReleasedWhenAnExceptionLeavesItsScope) {
  TempDir dir;
  const std::string data = dir.File("player.dat");
  try {
    FileLock lock(::tusk::platform::PosixFiles(), data, {::tusk::test_support::KernelClock()});
    ASSERT_TRUE(platform::FileExists(::tusk::platform::PosixFiles(), LockFileName(data)));
    throw std::runtime_error("disk on fire");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(dir.Names().empty());
}

// Another node holds the lock and lets go of it while we wait: at our
// third look, well inside the stale time. Its lock may be spelled in either
// case: LORD's own files are often upper case.
TEST(LockFileTest, WaitsUntilTheOwnerRemovesItsLock) {
  for (const std::string owner_lock : {"player.daX", "PLAYER.DAX"}) {
    TempDir dir;
    WriteBytes(dir.File(owner_lock), {});
    platform::TestClock clock;
    int looks = 0;
    bool released = false;
    const LockWatch watch{clock, [&] {
                            if (++looks != 3) return;
                            released = true;
                            std::remove(dir.File(owner_lock).c_str());
                          }};
    LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"), watch);
    EXPECT_TRUE(released) << owner_lock << ": returned while the lock was held";
    EXPECT_LT(clock.Elapsed(), std::chrono::milliseconds(450)) << owner_lock;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"}) << owner_lock;
    UnlockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"));
  }
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A process of the test's own, for a lock to name: asleep, or stopped as
// by SIGSTOP; or one that has ended, reaped or not yet (a zombie).
class Child {
 public:
  enum State { kAsleep, kStopped, kZombie, kReaped };

  explicit Child(State state) {
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) pause();
    }
    if (pid_ < 0) return;
    holder_ = RunningProcess(::tusk::platform::PosixFiles(), pid_);
    if (state == kStopped) {
      kill(pid_, SIGSTOP);
      waitpid(pid_, nullptr, WUNTRACED);
    } else if (state != kAsleep) {
      kill(pid_, SIGKILL);
      if (state == kReaped) {
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
      } else {
        while (RunningProcess(::tusk::platform::PosixFiles(), pid_))
          std::this_thread::sleep_for(milliseconds(1));
      }
    }
  }
  ~Child() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The child as it ran, for the lock's line.
  const LockHolder& Holder() const { return *holder_; }
  bool Started() const { return holder_.has_value(); }

 private:
  pid_t pid_ = -1;
  std::optional<LockHolder> holder_;
  bool reaped_ = false;
};

TEST(LockFileTest, TheHoldersLineIsReadBackAndNothingElseNamesAHolder) {
  const LockHolder holder{4321, 987654321, "bbs.example"};
  EXPECT_EQ(HolderText(holder), "tuskden 4321 987654321 bbs.example\n");
  EXPECT_EQ(ParseHolder(HolderText(holder)), holder);
  for (const char* other :
       {"", "4321\n", "tuskden 4321 987654321 bbs.example", "tuskden 4321 bbs.example\n",
        "tuskden 0 5 bbs.example\n", "tuskden -4 5 bbs.example\n", "tuskden 4321 987654321 \n",
        "tuskden 4321 987654321 bbs.example\nmore\n", "TUSKDEN 4321 987654321 bbs.example\n"}) {
    EXPECT_FALSE(ParseHolder(other).has_value()) << "\"" << other << "\"";
  }
  const std::optional<LockHolder> me = ThisProcess(::tusk::platform::PosixFiles());
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->pid, getpid());
}

// A lock that stays the same file for about 450 ms, and names no holder
// that is alive, is the leftover of a node that died: LORD's empty lock,
// another program's, a dangling link by the lock's name, or a lock of this
// program whose holder is gone, a process that got its pid since, one of
// another host (which this node cannot look at), or this process itself
// (which takes one lock at a time).
TEST(LockFileTest, StaleLockIsRemovedAfterAbout450Ms) {
  Child asleep(Child::kAsleep);
  Child zombie(Child::kZombie);
  Child reaped(Child::kReaped);
  ASSERT_TRUE(asleep.Started() && zombie.Started() && reaped.Started());
  LockHolder pid_reused = asleep.Holder();
  ++pid_reused.started;
  LockHolder elsewhere = asleep.Holder();
  elsewhere.host = "elsewhere.example";
  struct Case {
    const char* name;
    std::string bytes;  // empty: a dangling link when `link`
    bool link = false;
  };
  const Case cases[] = {
      {"LORD's empty lock", ""},
      {"another program's", "old"},
      {"a dangling link", "", true},
      {"a holder that is gone", HolderText(reaped.Holder())},
      {"a holder that died, not yet reaped", HolderText(zombie.Holder())},
      {"a pid in use by a later process", HolderText(pid_reused)},
      {"a holder of another host", HolderText(elsewhere)},
      {"this process", HolderText(*ThisProcess(::tusk::platform::PosixFiles()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string lock = dir.File("player.daX");
    if (c.link) {
      ASSERT_EQ(symlink(dir.File("nowhere").c_str(), lock.c_str()), 0);
    } else {
      WriteFile(lock, c.bytes);
    }
    platform::TestClock clock;
    LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"), {clock}, milliseconds(5000));
    EXPECT_GE(clock.Elapsed(), milliseconds(450));
    EXPECT_LT(clock.Elapsed(), milliseconds(461));  // a step of at most 10 ms
    // The stale lock is gone, and ours, naming this process, in its place.
    EXPECT_EQ(ParseHolder(ReadFile(lock)), ThisProcess(::tusk::platform::PosixFiles()));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
    UnlockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"));
  }
}

// A lock whose holder is alive, running or stopped, is the holder's however
// long it stands: the wait goes on, watching the caller, until the holder
// lets go or the give-up time is over.
TEST(LockFileTest, ALockOfALiveHolderIsWaitedFor) {
  constexpr auto kGiveUp = milliseconds(1500);  // more than three stale times
  for (const Child::State state : {Child::kAsleep, Child::kStopped}) {
    for (const bool released : {false, true}) {
      SCOPED_TRACE(std::string(state == Child::kStopped ? "stopped" : "running") +
                   (released ? ", lets go after 800 ms" : ", stays"));
      Child holder(state);
      ASSERT_TRUE(holder.Started());
      TempDir dir;
      const std::string lock = dir.File("player.daX");
      WriteFile(lock, HolderText(holder.Holder()));
      const ino_t inode = InodeOf(lock);
      // The holder lets go 800 ms into the wait, on the test clock.
      platform::TestClock clock;
      bool let_go = false;
      int watched = 0;
      try {
        LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"),
                 {clock,
                  [&] {
                    ++watched;
                    if (!released || let_go || clock.Elapsed() < milliseconds(800)) return;
                    let_go = true;
                    unlink(lock.c_str());
                  }},
                 kGiveUp);
        EXPECT_TRUE(released && let_go) << "a live holder's lock was taken";
        EXPECT_EQ(ParseHolder(ReadFile(lock)), ThisProcess(::tusk::platform::PosixFiles()));
        UnlockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"));
      } catch (const LockStuck& stuck) {
        EXPECT_FALSE(released) << "gave up on a lock that was let go";
        EXPECT_EQ(stuck.number, platform::kFileAccessDenied);
        EXPECT_EQ(stuck.path, lock);
        // Untouched: the same file, still naming its holder.
        EXPECT_EQ(InodeOf(lock), inode);
        EXPECT_EQ(ParseHolder(ReadFile(lock)), holder.Holder());
      }
      EXPECT_GT(watched, 10);
      EXPECT_EQ(dir.Names().size(), released ? 0u : 1u);
    }
  }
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
  // Each holder's turn ends kHold after it began, on the test clock.
  platform::TestClock clock;
  bool all_released = false;
  int broken = 0;
  int holder = 0;
  ino_t mine = InodeOf(lock);
  LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"),
           {clock, [&] {
              if (all_released || clock.Elapsed() < kHold * (holder + 1)) return;
              if (InodeOf(lock) != mine) ++broken;
              if (++holder < kHolders) {
                // The next holder's lock takes the place of this one in one step.
                WriteBytes(dir.File("next"), {});
                std::rename(dir.File("next").c_str(), lock.c_str());
                mine = InodeOf(lock);
              } else {
                all_released = true;
                std::remove(lock.c_str());
              }
            }});
  EXPECT_TRUE(all_released) << "returned while a live lock was held";
  EXPECT_EQ(broken, 0) << "a live lock was deleted";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
  UnlockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"));
}

// A directory by the lock's name can be neither created nor removed: the
// wait watches the caller at every step and gives up in the end.
TEST(LockFileTest, ALockThatCannotBeRemovedEndsTheWait) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("player.daX").c_str(), 0755), 0);
  int watched = 0;
  platform::TestClock clock;
  try {
    LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"), {clock, [&] { ++watched; }},
             milliseconds(600));
    FAIL() << "the lock was taken";
  } catch (const LockStuck& stuck) {
    EXPECT_EQ(stuck.number, platform::kFileAccessDenied);
    EXPECT_EQ(stuck.path, dir.File("player.daX"));
  }
  EXPECT_GT(watched, 10);  // steps of a few milliseconds
  EXPECT_GE(clock.Elapsed(), milliseconds(600));

  // A caller who hangs up ends the wait at once, through the watch.
  int calls = 0;
  EXPECT_THROW(LockFile(::tusk::platform::PosixFiles(), dir.File("player.dat"),
                        {clock,
                         [&] {
                           if (++calls == 3) throw platform::RunEnd{0};
                         }}),
               platform::RunEnd);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.daX"});
}

// No lock can be made at all: an error, never a write without the lock.
TEST(LockFileTest, ALockThatCannotBeCreatedIsAnError) {
  TempDir dir;
  try {
    LockFile(::tusk::platform::PosixFiles(), dir.File("nowhere/player.dat"),
             {::tusk::test_support::KernelClock()});
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.number, platform::kPathNotFound);
  }
  if (geteuid() != 0) {  // permissions do not hold back root
    const std::string read_only = dir.MakeSubdir("ro");
    ASSERT_EQ(chmod(read_only.c_str(), 0555), 0);
    try {
      LockFile(::tusk::platform::PosixFiles(), read_only + "/player.dat",
               {::tusk::test_support::KernelClock()});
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
        LockFile(::tusk::platform::PosixFiles(), data, {::tusk::test_support::KernelClock()});
        int value = ReadCounter(counter);
        std::this_thread::yield();  // widen the window a missing lock would leave
        if (value < 0 || !WriteCounter(counter, value + 1)) status = 1;
        UnlockFile(::tusk::platform::PosixFiles(), data);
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

namespace tusk::lord {
namespace {

// strace attached to running processes, holding back each of their
// renames, links and unlinks on the way in: a node that has judged a lock
// stale is slow to act on it, as a busy host makes it. Detaches when it
// goes.
class HeldBack {
 public:
  HeldBack(const std::string& strace, const std::vector<pid_t>& pids) {
    const std::string calls = "unlink,unlinkat,rename,renameat,renameat2,link,linkat";
    std::vector<std::string> args = {strace, "-qq",
                                     "-o",   "/dev/null",
                                     "-e",   "trace=" + calls,
                                     "-e",   "inject=" + calls + ":delay_enter=5000"};
    for (pid_t pid : pids) {
      args.push_back("-p");
      args.push_back(std::to_string(pid));
    }
    tracer_ = fork();
    if (tracer_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~HeldBack() {
    if (tracer_ <= 0) return;
    kill(tracer_, SIGTERM);
    waitpid(tracer_, nullptr, 0);
  }

  // Whether strace has every process in hand.
  static bool Traced(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
      const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
      const size_t at = status.find("TracerPid:");
      if (at == std::string::npos || std::stoi(status.substr(at + 10)) == 0) return false;
    }
    return true;
  }

 private:
  pid_t tracer_ = -1;
};

// The kernel's clock run kSpeed times as fast: its waits really wait, for
// that much less time, and a holder that lets go wakes them. A lock's stale
// time passes in milliseconds, while a node waiting for a live holder still
// sleeps and leaves the processor to it.
class FastClock final : public platform::Clock {
 public:
  static constexpr int kSpeed = 50;

  TimePoint Now() override { return start_ + (real_.Now() - start_) * kSpeed; }
  WallTime WallNow() override { return real_.WallNow(); }
  int PollUntil(pollfd* fds, size_t count, TimePoint deadline) override {
    return real_.PollUntil(fds, count, Real(deadline));
  }
  void WaitOnWord(uint32_t* word, uint32_t seen, TimePoint deadline) override {
    real_.WaitOnWord(word, seen, Real(deadline));
  }

 private:
  TimePoint Real(TimePoint deadline) const {
    return deadline == kNever ? kNever : start_ + (deadline - start_) / kSpeed;
  }

  platform::RealClock real_;
  const TimePoint start_ = real_.Now();
};

// Several nodes that all find one stale lock and break it at once, each
// slow between its judgement and its act: one of them wins it, the others
// wait for the winner. Each holder makes a marker file that only one
// process can make at a time, so two holders at once show as a marker
// that cannot be made.
TEST(LockFileTest, OneOfManyBreakersWinsAStaleLock) {
  const std::string strace = test_support::OnPath("strace");
  if (strace.empty()) return test_support::SkipOrFailWithout("strace", "to slow the breakers down");
  constexpr int kChildren = 8;
  constexpr int kRounds = 6;
  TempDir dir;
  const std::string data = dir.File("player.dat");
  const std::string lock = dir.File("player.daX");
  const std::string marker = dir.File("holder");
  int start[2], done[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(done), 0);

  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      close(done[0]);
      int two_holders = 0;
      char go;
      // The stale time passes on a fast clock, in milliseconds: the race is
      // in the acts strace holds back, not in the wait before them. The
      // give-up is 8 s of the kernel's time.
      FastClock clock;
      for (int round = 0; round < kRounds && read(start[0], &go, 1) == 1; ++round) {
        try {
          const HeldLock held = LockFile(::tusk::platform::PosixFiles(), data, {clock},
                                         milliseconds(8000) * FastClock::kSpeed);
          const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          if (fd < 0) {
            ++two_holders;
          } else {
            close(fd);
            std::this_thread::sleep_for(milliseconds(1));
            unlink(marker.c_str());
          }
          UnlockIfMine(held);
        } catch (const platform::IoError&) {
          two_holders += 100;  // a round that never ended
        }
        const char one = 1;
        if (write(done[1], &one, 1) != 1) break;
      }
      _exit(two_holders > 125 ? 125 : two_holders);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(done[1]);

  {
    HeldBack held_back(strace, children);
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (!HeldBack::Traced(children) && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(HeldBack::Traced(children));
    for (int round = 0; round < kRounds; ++round) {
      WriteBytes(lock, {});  // left by a node that died
      const std::string go(kChildren, 'g');
      ASSERT_EQ(write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
      for (int c = 0; c < kChildren; ++c) {
        char one;
        ASSERT_EQ(read(done[0], &one, 1), 1) << "round " << round;
      }
      EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "round " << round;
    }
  }
  close(start[1]);
  close(done[0]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds with two holders at once (100: stuck)";
  }
}

}  // namespace
}  // namespace tusk::lord
