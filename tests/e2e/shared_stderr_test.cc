// Standard error the caller's line itself, as inetd, `telnetd -E` or a BBS
// that hands the connection over as all three descriptors leave it: on one
// pseudo-terminal and on one TCP socket, every message of the local screen
// reaches the caller once, not once as the caller's and again as the local
// screen's.
#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/tcp_caller.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

constexpr char kTimeLimit[] = "(*** Time limit exceeded ***)";
constexpr char kCarrier[] = "Carrier Dropped, returning to BBS.";
constexpr char kLogFailure[] = "tuskden: the log ";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A remote caller whose log cannot be written (a directory in its place),
// and, with `no_minutes`, whose time is up before the first key.
struct SharedWorld : PlainWorld {
  explicit SharedWorld(bool no_minutes) {
    if (no_minutes) info[4] = "0";
    WriteFiles();
    mkdir((module + "/tuskden.log").c_str(), 0755);
  }
};

// How the run ends: the time limit at the first key wait, or SIGHUP at the
// bar menu (a signal, so the caller is still there to read the words).
enum class End { kTimeLimit, kHangUpSignal };

void ExpectEachOnce(const std::string& seen, End end) {
  EXPECT_EQ(Count(seen, kTimeLimit), end == End::kTimeLimit ? 1u : 0u) << Printable(seen);
  EXPECT_EQ(Count(seen, kCarrier), end == End::kHangUpSignal ? 1u : 0u) << Printable(seen);
  EXPECT_EQ(Count(seen, kLogFailure), 1u) << Printable(seen);
}

TEST(SharedStderrTest, OnePseudoTerminal) {
  for (End end : {End::kTimeLimit, End::kHangUpSignal}) {
    SCOPED_TRACE(end == End::kTimeLimit ? "time limit" : "SIGHUP");
    SharedWorld world(end == End::kTimeLimit);
    PtyOptions options = world.Options(1);
    options.stderr_to_pipe = false;  // standard error is the pty too
    std::unique_ptr<PtySession> session = world.Start(options);
    if (end == End::kHangUpSignal) {
      ASSERT_TRUE(WalkToTheMenu(*session)) << Printable(session->Output());
      kill(session->pid(), SIGHUP);
    }
    EXPECT_EQ(session->WaitExit(), 0);
    ExpectEachOnce(session->Output(), end);
  }
}

TEST(SharedStderrTest, OneSocket) {
  for (End end : {End::kTimeLimit, End::kHangUpSignal}) {
    SCOPED_TRACE(end == End::kTimeLimit ? "time limit" : "SIGHUP");
    SharedWorld world(end == End::kTimeLimit);
    TcpCaller caller(TuskdenProgram(), {world.module, "/n1", "1"}, world.lord, false, true);
    ASSERT_TRUE(caller.started());
    if (end == End::kHangUpSignal) {
      caller.Send("\r3\r\r");
      ASSERT_TRUE(caller.WaitForPlain(kWorldMenuPrompt)) << Printable(caller.got());
      ASSERT_TRUE(caller.pid() > 0);
      kill(caller.pid(), SIGHUP);
    }
    caller.ReadToEnd();
    EXPECT_EQ(caller.WaitExit(), 0);
    ExpectEachOnce(caller.got(), end);
  }
}

}  // namespace
}  // namespace tusk::test_support
