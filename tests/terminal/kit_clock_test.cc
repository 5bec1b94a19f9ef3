// The kit's time-outs on the test clock: the time limit, the idle time-out
// and the grace of a stop request, each after exactly its time, in a moment
// of real time and in every build. The kit runs in a child process on a
// pseudo-terminal (its signal handlers and standard descriptors are the
// process's); the child tells how its run ended through a pipe.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "doubles/test_clock.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/run_end.h"
#include "support/lord_fixture.h"
#include "terminal/door_kit.h"

namespace tusk::terminal {
namespace {

namespace ts = tusk::test_support;
using std::chrono::milliseconds;

constexpr char kTimeoutWords[] = "fed up with you";

// In the child: the caller's side of its pseudo-terminal, where a scene
// types.
int g_caller_side = -1;

// What the child found: the how of its end (the RunEnd's reason, or what
// the scene said), how far the test clock moved, and what the caller saw.
struct KitRun {
  std::string end;
  long long moved_ms = -1;
  std::string caller;
};

// A local run of node 1 with `minutes` left and STATUS ON, started on a
// test clock; `scene` runs on the started kit and says how it went. No
// status line (/V): its redraws, one a second of the test clock, would
// fill the pseudo-terminal faster than a busy machine drains it, and a
// write that waits passes its whole patience on the test clock at once.
using Scene = std::function<std::string(DoorKit&, platform::TestClock&)>;

KitRun RunKit(int minutes, const Scene& scene) {
  ts::TempDir dir;
  ts::WriteNodeInfo(dir.path(), "1", ts::NodeInfoLines("Barak", minutes, true));
  ts::WriteControlFile(dir.path(), "1");
  KitRun run;
  int master = -1;
  int slave = -1;
  int told[2];
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(told) != 0) {
    ADD_FAILURE() << "openpty or pipe";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    g_caller_side = master;
    close(told[0]);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    platform::TestClock clock;
    std::string end;
    {
      DoorKit kit(clock);
      kit.SetTimeoutMessage(kTimeoutWords);
      try {
        kit.StartDoor(platform::PosixFiles(), dir.File("node1.dat"), {dir.path(), "/n1", "1", "/V"},
                      dir.Slash());
        end = scene(kit, clock);
      } catch (const platform::RunEnd& ended) {
        end = platform::RowOf(ended.reason).words;
      }
    }
    end += " " + std::to_string(std::chrono::duration_cast<milliseconds>(clock.Elapsed()).count());
    [[maybe_unused]] const ssize_t n = write(told[1], end.data(), end.size());
    _exit(0);
  }
  close(slave);
  close(told[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child and its descriptors are gone
    run.caller.append(buf, static_cast<size_t>(n));
  }
  std::string told_text;
  for (;;) {
    const ssize_t n = read(told[0], buf, sizeof buf);
    if (n <= 0) break;
    told_text.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(master);
  close(told[0]);
  const size_t space = told_text.rfind(' ');
  if (space == std::string::npos) {
    ADD_FAILURE() << "the child told nothing";
    return run;
  }
  run.end = told_text.substr(0, space);
  run.moved_ms = std::stoll(told_text.substr(space + 1));
  return run;
}

// A key wait that no key answers.
std::string WaitForAKey(DoorKit& kit, platform::TestClock&) {
  kit.ReadKey('q');
  return kit.Cut() ? std::string(platform::RowOf(kit.Cut()->reason).words) : "a key came";
}

TEST(KitClock, TheTimeLimitEndsTheRunWhenTheCallersMinutesAreUsed) {
  for (int minutes : {1, 2, 4}) {  // under the idle time-out
    SCOPED_TRACE(minutes);
    const KitRun run = RunKit(minutes, WaitForAKey);
    EXPECT_EQ(run.end, "time limit");
    EXPECT_GE(run.moved_ms, minutes * 60000LL);
    EXPECT_LT(run.moved_ms, minutes * 60000LL + 1000);
    EXPECT_NE(run.caller.find("Time limit exceeded"), std::string::npos);
  }
}

TEST(KitClock, ACallerWithNoMinuteLeftIsTurnedAwayAtTheStart) {
  const KitRun run = RunKit(0, [](DoorKit&, platform::TestClock&) { return "started"; });
  EXPECT_EQ(run.end, "time limit");
  EXPECT_EQ(run.moved_ms, 0);
}

TEST(KitClock, AnIdleCallerIsLetGoAfterFiveMinutes) {
  const KitRun run = RunKit(30, WaitForAKey);
  EXPECT_EQ(run.end, "idle time-out");
  EXPECT_GE(run.moved_ms, 300000);
  EXPECT_LT(run.moved_ms, 301000);
  EXPECT_NE(run.caller.find(kTimeoutWords), std::string::npos);
}

TEST(KitClock, TheIdleTimeCountsFromTheKeyWaitsStart) {
  // Four minutes gone before the wait, and a key there: it is read; the
  // next wait then lasts its five minutes.
  const KitRun run = RunKit(30, [](DoorKit& kit, platform::TestClock& clock) {
    clock.Advance(std::chrono::minutes(4));
    if (write(g_caller_side, "k", 1) != 1) return std::string("no key typed");
    const int key = kit.ReadKey('q');
    if (key != 'k') return "key " + std::to_string(key);
    const auto after_key = clock.Elapsed();
    kit.ReadKey('q');
    const auto idle = std::chrono::duration_cast<milliseconds>(clock.Elapsed() - after_key);
    return (kit.Cut() ? std::string(platform::RowOf(kit.Cut()->reason).words)
                      : std::string("no cut")) +
           " after " + std::to_string(idle.count() / 1000) + " s";
  });
  EXPECT_EQ(run.end, "idle time-out after 300 s");
}

TEST(KitClock, AStopRequestLetsTheSaveGoOnForThreeSeconds) {
  const KitRun run = RunKit(30, [](DoorKit& kit, platform::TestClock&) {
    if (kit.StopRequestOverdue()) return "overdue before any request";
    raise(SIGTERM);
    kit.WatchCaller();  // the kit's look after the signal: the run is cut
    return "not cut";
  });
  EXPECT_EQ(run.end, "stop request");

  const KitRun grace = RunKit(30, [](DoorKit& kit, platform::TestClock& clock) {
    raise(SIGTERM);
    kit.CutBy({0, platform::EndReason::kStopRequest});  // the visit is played out, then saved
    std::string seen;
    for (const int step_ms : {0, 2999, 1}) {
      clock.Advance(milliseconds(step_ms));
      seen += kit.StopRequestOverdue() ? "overdue;" : "not yet;";
    }
    return seen;
  });
  EXPECT_EQ(grace.end, "not yet;not yet;overdue;");
  EXPECT_EQ(grace.moved_ms, 3000);
}

TEST(KitClock, AHangUpIsNoStopRequestAndHasNoGrace) {
  const KitRun run = RunKit(30, [](DoorKit& kit, platform::TestClock& clock) {
    raise(SIGHUP);
    kit.CutBy({0, platform::EndReason::kHangUp});
    clock.Advance(std::chrono::minutes(1));
    return kit.StopRequestOverdue() ? "overdue" : "not overdue";
  });
  EXPECT_EQ(run.end, "not overdue");
}

}  // namespace
}  // namespace tusk::terminal
