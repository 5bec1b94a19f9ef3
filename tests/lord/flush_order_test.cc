// The flush of the player file comes after its lock is released, and a
// flush that fails there still ends the write with error 101. A child
// process has the kernel trap its fsync calls (seccomp): the trap looks for
// the lock file at that moment and makes the call fail.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

#include "lord/player_file.h"
#include "lord/victim_record.h"
#include "platform/errors.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

#if defined(__x86_64__)

using test_support::Exists;
using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::TempDir;
using test_support::WritePlayerFile;

// What the trap saw, for the child's exit status.
const char* g_lock_path = nullptr;
volatile sig_atomic_t g_flushes = 0;
volatile sig_atomic_t g_flushes_under_lock = 0;

void OnFsync(int, siginfo_t*, void* context) {
  g_flushes = g_flushes + 1;
  if (access(g_lock_path, F_OK) == 0) g_flushes_under_lock = 1;
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -EIO;
}

// From here on every fsync of this process raises SIGSYS instead.
bool TrapFsync() {
  struct sigaction action {};
  action.sa_sigaction = OnFsync;
  action.sa_flags = SA_SIGINFO;
  if (sigaction(SIGSYS, &action, nullptr) != 0) return false;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Exit codes of the child.
enum Outcome { kAsExpected = 0, kNoTrap, kNoError, kWrongError, kNoFlush, kFlushUnderLock };

// Runs `write` in a child with its fsync trapped; it must fail with 101 on
// the player file, having flushed only once the lock was gone.
int RunTrapped(const TempDir& dir, const std::function<void()>& write) {
  const std::string lock = dir.File("player.daX");
  const pid_t pid = fork();
  if (pid == 0) {
    g_lock_path = lock.c_str();
    if (!TrapFsync()) _exit(kNoTrap);
    int outcome = kNoError;
    try {
      write();
    } catch (const platform::IoError& e) {
      outcome = e.number == platform::kDiskWriteError && e.path == dir.Slash() + "player.dat"
                    ? kAsExpected
                    : kWrongError;
    }
    if (g_flushes == 0) outcome = kNoFlush;
    if (g_flushes_under_lock != 0) outcome = kFlushUnderLock;
    _exit(outcome);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(FlushOrderTest, TheFlushFollowsTheReleaseAndItsFailureIsError101) {
  struct Case {
    const char* label;
    std::function<void(const std::string& lord)> write;
    int entry;      // the record written, 0-based
    int16_t level;  // its level after the write
    int32_t gold;   // its gold after the write
  };
  const Case cases[] = {
      {"the caller's save",
       [](const std::string& lord) {
         const PlayerRecord alice = MakePlayer("Alice", 1, 10, 0, 0);
         PlayerRecord changed = alice;
         changed.Gold = 4321;
         SavePlayerRecord(::tusk::platform::PosixFiles(), lord, alice, changed, 1);
       },
       0, 1, 4321},
      {"an Abandonment",
       [](const std::string& lord) {
         CastOnVictim(::tusk::platform::PosixFiles(), lord, VictimSpell{.name_as_read = "Bob",
                                        .entry_hint = 2,
                                        .raise_level = true,
                                        .mail = {"  A letter."}});
       },
       1, 9, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WritePlayerFile(dir.path(),
                    {MakePlayer("Alice", 1, 10, 0, 0), MakePlayer("Bob", 7, 20, 0, 0)});
    const int outcome = RunTrapped(dir, [&] { c.write(dir.Slash()); });
    if (outcome == kNoTrap) GTEST_SKIP() << "seccomp is not to be had here";
    EXPECT_EQ(outcome, kAsExpected);
    // The write itself stands: other nodes read it from the page cache.
    const PlayerRecord written = RecordAt(ReadFile(dir.File("player.dat")), c.entry);
    EXPECT_EQ(written.Level, c.level);
    EXPECT_EQ(written.Gold, c.gold);
    EXPECT_FALSE(Exists(dir.File("player.daX")));
  }
}

#endif  // __x86_64__

}  // namespace
}  // namespace tusk::lord
