// A dropped line is no undo. Twin visits on twin LORD directories do the
// same, then one leaves the bar and the other is cut off at that point (the
// line dropped, SIGHUP, SIGTERM): both leave the same player file and the
// same mail files. And the ends that come without a caller's word: the
// time limit, the idle time-out, a signal just after the last key.
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

const std::string kBarPrompt = std::string("  Your Move, ") + kWorldCaller + " > ";

// A point in a visit: the keys from the walk's first screen there, and
// the texts that show on the way, the last the bar prompt at the point.
struct Point {
  const char* label;
  std::string keys;
  std::vector<std::string> shows;
};

const Point kPoints[] = {
    {"at the bar menu", kKeysToBar, {kBarPrompt}},
    {"after a black-market purchase",
     std::string(kKeysToBar) + "bch4\r\rr",
     {kBarPrompt, "Sold!", kBarPrompt}},
    {"after a name change",
     std::string(kKeysToBar) + "blnZed\r\rr",
     {kBarPrompt, "Done!", "  Your Move, Zed > "}},
    {"after a curse",
     std::string(kKeysToBar) + "ocygriz\ry\rl",
     {kBarPrompt, "wicked thing", kBarPrompt}},
    {"after an Abandonment",
     std::string(kKeysToBar) + "oaybarak\ry\rl",
     {kBarPrompt, "wicked thing", kBarPrompt}},
};

// Starts the visit of a fresh CallerWorld and leads it to `point`.
std::unique_ptr<PtySession> VisitTo(CallerWorld& world, const Point& point) {
  world.WriteFiles();
  std::unique_ptr<PtySession> session = world.Start();
  EXPECT_TRUE(session->WaitForPlain("a woman pops out of nowhere."));
  session->Send(point.keys);
  for (const std::string& text : point.shows) {
    EXPECT_TRUE(session->WaitForPlain(text)) << Printable(Tail(Seen(*session)));
  }
  return session;
}

TEST(CutVisitTest, ACutVisitLeavesWhatLeavingAtThatPointLeaves) {
  CallerWorld pristine;
  pristine.WriteFiles();
  const std::string players_before = pristine.PlayerFile();
  for (const Point& point : kPoints) {
    SCOPED_TRACE(point.label);
    CallerWorld left;
    std::unique_ptr<PtySession> leaving = VisitTo(left, point);
    leaving->Send(kKeysToLeave);
    ASSERT_EQ(leaving->WaitExit(), 0) << Printable(leaving->Stderr());
    const std::map<std::string, std::string> saved = RecordsAndMail(left.lord);
    ASSERT_NE(saved.at("player.dat"), players_before);
    for (Ending ending : {Ending::kHangUp, Ending::kSighup, Ending::kSigterm}) {
      SCOPED_TRACE(NameOf(ending));
      CallerWorld cut;
      std::unique_ptr<PtySession> session = VisitTo(cut, point);
      EndCall(*session, ending);
      EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
      EXPECT_EQ(RecordsAndMail(cut.lord), saved);
      EXPECT_FALSE(Exists(cut.Lord("dorinfo1.def")));
      EXPECT_EQ(cut.root.Names(), (std::vector<std::string>{"bar", "lord"}));
    }
  }
}

// What leaving after the black-market purchase saves, from a twin visit.
std::map<std::string, std::string> SavedByLeavingAfterAPurchase() {
  CallerWorld left;
  std::unique_ptr<PtySession> leaving = VisitTo(left, kPoints[1]);
  leaving->Send(kKeysToLeave);
  EXPECT_EQ(leaving->WaitExit(), 0) << Printable(leaving->Stderr());
  return RecordsAndMail(left.lord);
}

// The caller leaves and hangs up at once: the SIGHUP comes with the last
// key or just after it, and either way the visit is saved.
TEST(CutVisitTest, ASighupJustAfterTheLastKeyStillSaves) {
  const std::map<std::string, std::string> saved = SavedByLeavingAfterAPurchase();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    CallerWorld world;
    std::unique_ptr<PtySession> session = VisitTo(world, kPoints[1]);
    session->Send(kKeysToLeave);
    kill(session->pid(), SIGHUP);
    EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
    EXPECT_EQ(RecordsAndMail(world.lord), saved);
  }
}

// The caller's last minute runs out at the bar menu: the kit's words, and
// the visit saved, on the kernel's clock over a real pseudo-terminal. A
// minute of waiting: among the slow tests (a suite named RealTime...), not
// in `make test`; the kit's time-outs on the test clock are there
// (tests/terminal/kit_clock_test.cc).
TEST(RealTimeCutVisit, TheTimeLimitSavesTheVisit) {
  const std::map<std::string, std::string> saved = SavedByLeavingAfterAPurchase();
  CallerWorld world;
  world.info[4] = "1";
  std::unique_ptr<PtySession> session = VisitTo(world, kPoints[1]);
  EXPECT_TRUE(session->WaitForPlain("(*** Time limit exceeded ***)", milliseconds(75000)));
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());
  EXPECT_EQ(RecordsAndMail(world.lord), saved);
  EXPECT_TRUE(ContainsInOrder(ReadFile(world.module + "/tuskden.log"),
                              {"visit ends, saved after the time limit: "}));
}

}  // namespace
}  // namespace tusk::test_support
