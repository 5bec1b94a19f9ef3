// The player file's lock on the real program: a lock that can never be had
// ends the wait, and many nodes with another program following LORD's
// convention never break a lock that is in use.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using tusk::lord::PlayerRecord;

constexpr milliseconds kGiveUpWait{40000};  // the node gives up after about 10 s

// A directory by the lock's name can be neither created nor removed. The
// node's give-up is 10 s of the kernel's time: a slow test (RealTime...,
// `make test-slow`); the give-up on the test clock is
// tests/lord/lock_clock_test.cc.
TEST(RealTimeLockWait, ALockThatIsADirectory) {
  enum class Then { kNothing, kHangUp, kSigterm };
  struct Case {
    const char* name;
    Then then;
    int exit_code;
  };
  const Case cases[] = {
      {"the node gives up", Then::kNothing, 5},
      {"a hang-up ends the wait", Then::kHangUp, 0},
      {"SIGTERM ends the wait", Then::kSigterm, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisitWorld world(TUSKDEN_BINARY);
    world.players = {PlainCaller()};
    world.WriteFiles();
    world.WriteNode(1, kWorldCaller);
    const std::string lock = world.lord + "/player.daX";
    ASSERT_EQ(mkdir(lock.c_str(), 0755), 0);
    const TreeSnapshot before = SnapshotTree(world.root.path());
    std::unique_ptr<PtySession> session = world.Start();
    const termios initial = session->InitialModes();

    if (c.then != Then::kNothing) {
      ASSERT_TRUE(WaitUntilAtTheLock(session->pid(), lock));
      if (c.then == Then::kHangUp) {
        session->HangUp();
      } else {
        kill(session->pid(), SIGTERM);
      }
    }
    std::optional<int> code = session->TryWaitExit(kGiveUpWait);
    ASSERT_TRUE(code.has_value()) << "still waiting";
    EXPECT_EQ(*code, c.exit_code);
    const std::string& local = session->Stderr();
    if (c.then == Then::kNothing) {
      const std::string message =
          "Please tell your sysop that the lock " + lock + " cannot be cleared!";
      EXPECT_NE(StripAnsi(session->Output()).find(message), std::string::npos)
          << Printable(session->Output());
      EXPECT_TRUE(
          ContainsInOrder(local, {message, "Runtime error 5: File access denied (" + lock + ")"}))
          << Printable(local);
      EXPECT_TRUE(SameLineDiscipline(initial, session->SlaveModes()));
    } else {
      EXPECT_NE(local.find("Carrier Dropped, returning to BBS."), std::string::npos)
          << Printable(local);
    }
    EXPECT_EQ(StripAnsi(session->Output()).find("You stumble"), std::string::npos);
    EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
  }
}

// A lock whose holder is alive (here: this test) is never taken for stale,
// however long it stands: the node gives up after about 10 s, as it does at
// a lock it cannot remove. A slow test, as above.
TEST(RealTimeLockWait, ALockWhoseHolderStaysAlive) {
  VisitWorld world(TUSKDEN_BINARY);
  world.players = {PlainCaller()};
  world.WriteFiles();
  world.WriteNode(1, kWorldCaller);
  const std::string lock = world.lord + "/player.daX";
  const std::optional<lord::LockHolder> me = lord::ThisProcess(::tusk::platform::PosixFiles());
  ASSERT_TRUE(me.has_value());
  WriteFile(lock, lord::HolderText(*me));
  const TreeSnapshot before = SnapshotTree(world.root.path());
  std::unique_ptr<PtySession> session = world.Start();

  std::optional<int> code = session->TryWaitExit(kGiveUpWait);
  ASSERT_TRUE(code.has_value()) << "still waiting";
  EXPECT_EQ(*code, 5);
  const std::string message =
      "Please tell your sysop that the lock " + lock + " cannot be cleared!";
  EXPECT_NE(StripAnsi(session->Output()).find(message), std::string::npos)
      << Printable(session->Output());
  EXPECT_TRUE(ContainsInOrder(session->Stderr(),
                              {message, "Runtime error 5: File access denied (" + lock + ")"}))
      << Printable(session->Stderr());
  EXPECT_EQ(DescribeChanges(before, SnapshotTree(world.root.path())), "");
}

// Another program that follows LORD's lock convention: it takes the lock
// again and again, holds it well under the stale time, and checks before it
// lets go that the lock file is still the one it made.
class LockSpy {
 public:
  explicit LockSpy(std::string lock) : lock_(std::move(lock)), thread_([this] { Run(); }) {}
  ~LockSpy() { Stop(); }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int holds() const { return holds_; }
  int broken() const { return broken_; }

 private:
  static ino_t InodeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  void Run() {
    while (!stop_) {
      int fd = open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        std::this_thread::sleep_for(milliseconds(1));
        continue;
      }
      struct stat st;
      fstat(fd, &st);
      close(fd);
      // A third of the stale time, on the kernel's clock as the nodes judge
      // it: a hold much shorter would not catch a stale time cut short.
      std::this_thread::sleep_for(milliseconds(150));
      if (InodeOf(lock_) == st.st_ino) {
        unlink(lock_.c_str());
      } else {
        ++broken_;  // someone deleted our live lock
      }
      ++holds_;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  std::string lock_;
  std::atomic<bool> stop_{false};
  std::atomic<int> holds_{0};
  std::atomic<int> broken_{0};
  std::thread thread_;
};

TEST(LockWaitTest, FiftyNodesAndASpyOnTheLock) {
  constexpr int kNodes = 50;
  VisitWorld world(TUSKDEN_BINARY);
  for (int i = 1; i <= kNodes; ++i) {
    world.players.push_back(MakePlayer("Player " + std::to_string(i), 3, 100 + i, 10, 3));
  }
  world.WriteFiles();
  for (int i = 1; i <= kNodes; ++i) world.WriteNode(i, world.players[i - 1].Name);

  LockSpy spy(world.lord + "/player.daX");
  std::vector<std::unique_ptr<PtySession>> nodes;
  for (int i = 1; i <= kNodes; ++i) nodes.push_back(world.Start(i));

  // Each step on every node before the next, so the nodes load together
  // and save together.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {kMorePrompt, "\r"}, {kCoinsPrompt, "5\r"},  {kMorePrompt, "\r"},
      {" > ", "l"},        {"exchange woman", ""}, {kMorePrompt, ""},
  };
  for (const auto& [wait_for, send] : steps) {
    for (auto& node : nodes) {
      ASSERT_TRUE(node->WaitForPlain(wait_for, milliseconds(60000)))
          << wait_for << ": " << Printable(StripAnsi(node->Output())) << Printable(node->Stderr());
      if (!send.empty()) node->Send(send);
    }
  }
  for (auto& node : nodes) node->Send("\r");
  for (auto& node : nodes) EXPECT_EQ(node->WaitExit(milliseconds(60000)), 0) << node->Stderr();
  spy.Stop();

  EXPECT_EQ(spy.broken(), 0) << "of " << spy.holds() << " live locks of the spy";
  EXPECT_GT(spy.holds(), 0);
  for (int i = 1; i <= kNodes; ++i) {
    const PlayerRecord caller = world.RecordOnDisk(static_cast<size_t>(i - 1));
    EXPECT_EQ(caller.Name, "Player " + std::to_string(i));
    EXPECT_EQ(caller.Gold, 0) << i;
    EXPECT_EQ(caller.Bank, 110 + i) << i;
    EXPECT_EQ(caller.ForestFights, 2) << i;
  }
  EXPECT_FALSE(Exists(world.lord + "/player.daX"));
}

}  // namespace
}  // namespace tusk::test_support
