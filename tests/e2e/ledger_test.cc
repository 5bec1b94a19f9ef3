// The sysop's ledger adds up like a bank's: many visits on six nodes at
// once, each ending its own way (leaving, a hang-up, SIGTERM, or SIGKILL at
// a key wait, also after a spell or a name change wrote the caller's
// record), and for every player the change of gold and bank on disk is the
// figure the report reads from the log.
#include <signal.h>

#include <future>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "report/ledger.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/screens.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

constexpr int kNodes = 6;
constexpr int kRounds = 8;
const char* const kNames[kNodes] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};

enum class End { kLeave, kHangUp, kSigterm, kSigkill };

struct Step {
  std::string wait;  // plain text
  std::string keys;
  bool game = false;  // a game at the table, answered as it comes, after the keys
};

// One visit's steps: the door, then what the plan buys, casts and plays,
// then the way out.
std::vector<Step> VisitSteps(std::mt19937& random, int node, const std::string& name,
                             const std::vector<std::string>& names, int round) {
  const std::string bar = "Your Move, " + name + " > ";
  const int coins = std::uniform_int_distribution<int>(0, 1200)(random);
  std::vector<Step> steps = {
      {kMorePrompt, "\r"}, {"pal? ", std::to_string(coins) + "\r"}, {kMorePrompt, "\r"}};
  std::string at_bar = bar;
  // A curse on another player, 100 BarCoins at level 1, in odd rounds; a
  // name change in even ones, so that no victim is renamed under its spell.
  if (round % 2 == 1 && coins >= 100 && random() % 2 == 0) {
    const std::string& victim = names[static_cast<size_t>((node + random() % 5) % kNodes)];
    steps.push_back({at_bar, "o"});
    steps.push_back({"(L)eave!", "c"});
    steps.push_back({"Will you do it? [Y/n] ", "y"});
    steps.push_back({"Partial Name? ", victim.substr(1) + "\r"});
    steps.push_back({victim + " [Y] ", "y"});
    steps.push_back({"That was a wicked thing... !", "\r"});
    steps.push_back({"(L)eave!", "l"});
    at_bar = bar;
  }
  // A name change, 5 BarCoins at level 1.
  std::string new_name = name;
  if (round % 2 == 0 && coins >= 110 && random() % 2 == 0) {
    new_name = std::string(kNames[node - 1]) + std::to_string(round);
    steps.push_back({at_bar, "b"});
    steps.push_back({"inquiringly: ", "l"});
    steps.push_back({"expectantly.", "n"});
    steps.push_back({"change it to? ", new_name + "\r"});
    steps.push_back({"Done!", "\r"});
    steps.push_back({"expectantly.", "r"});
    at_bar = "Your Move, " + new_name + " > ";
  }
  if (coins >= 120 && random() % 2 == 0) {
    steps.push_back({at_bar, "h"});
    steps.push_back({"Wanna Play? [Y/N] ", "y"});
    steps.push_back({"You need rules? [Y/N] ", "n"});
    steps.push_back({"Your Bet? (0 to quit) ", "3\r"});
    steps.push_back({"Covered", "", true});
  }
  steps.push_back({at_bar, "l"});
  steps.push_back({"exchange woman", ""});
  steps.push_back({kMorePrompt, "\r"});
  return steps;
}

// Drives one visit to its end: at step `end_at` the call ends as `end`
// says, else the visit leaves.
testing::AssertionResult DriveVisit(const LordWorld& world, int node,
                                    const std::vector<Step>& steps, End end, size_t end_at) {
  std::unique_ptr<PtySession> session = world.Start(node);
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (!session->WaitForPlain(step.wait, milliseconds(30000))) {
      return testing::AssertionFailure()
             << "node " << node << ": no " << step.wait << " in "
             << Printable(StripAnsi(session->Output().substr(session->Mark())));
    }
    if (end != End::kLeave && i == end_at) {
      switch (end) {
        case End::kHangUp:
          session->HangUp();
          break;
        case End::kSigterm:
          kill(session->pid(), SIGTERM);
          break;
        case End::kSigkill:
          kill(session->pid(), SIGKILL);
          break;
        case End::kLeave:
          break;
      }
      session->WaitExit(milliseconds(30000));
      return testing::AssertionSuccess();
    }
    session->Send(step.keys);
    if (step.game && !PlayUntil(*session, GameReplies(3), "  You have ")) {
      return testing::AssertionFailure() << "node " << node << ": the game did not end";
    }
  }
  if (session->WaitExit(milliseconds(30000)) != 0) {
    return testing::AssertionFailure() << "node " << node << " left with an error";
  }
  return testing::AssertionSuccess();
}

int64_t GoldOf(const lord::PlayerRecord& record) { return int64_t{record.Gold} + record.Bank; }

TEST(LedgerTest, GoldOnDiskIsTheReportsFigureHoweverVisitsEnd) {
  VisitWorld world;
  world.config.Line(2) = "L*5";  // a name change
  for (const char* name : kNames) {
    lord::PlayerRecord player = WealthyCaller(name);
    player.Gold = 20000;
    player.Bank = 3000;
    player.ForestFights = 50;
    world.players.push_back(player);
  }
  world.WriteFiles();
  std::vector<int64_t> gold_before;
  for (const lord::PlayerRecord& player : world.players) gold_before.push_back(GoldOf(player));
  // Every name each record has gone by.
  std::vector<std::vector<std::string>> names_of(kNodes);
  for (int i = 0; i < kNodes; ++i) names_of[static_cast<size_t>(i)].push_back(kNames[i]);

  std::mt19937 random(20270104);
  int kills = 0;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> names;
    const std::string file = world.PlayerFile();
    for (int i = 0; i < kNodes; ++i) {
      names.push_back(RecordAt(file, static_cast<size_t>(i)).Name);
      world.WriteNode(i + 1, names.back());
    }
    std::vector<std::future<testing::AssertionResult>> visits;
    for (int node = 1; node <= kNodes; ++node) {
      const std::vector<Step> steps =
          VisitSteps(random, node, names[static_cast<size_t>(node - 1)], names, round);
      const End end = static_cast<End>(random() % 4);
      const size_t end_at = random() % steps.size();
      if (end == End::kSigkill) ++kills;
      visits.push_back(std::async(std::launch::async, [&world, node, steps, end, end_at] {
        return DriveVisit(world, node, steps, end, end_at);
      }));
    }
    for (auto& visit : visits) ASSERT_TRUE(visit.get());
    // A kill leaves the node's files as the BBS wrote them: the next round
    // writes them again; the lock is never left (no kill lands in a write).
    EXPECT_FALSE(Exists(world.Lord("player.daX")));
    const std::string after = world.PlayerFile();
    for (int i = 0; i < kNodes; ++i) {
      const std::string name = RecordAt(after, static_cast<size_t>(i)).Name;
      std::vector<std::string>& had = names_of[static_cast<size_t>(i)];
      if (name != had.back()) had.push_back(name);
    }
  }
  EXPECT_GT(kills, 0);

  const report::Ledger ledger = report::ReadLedger(platform::PosixFiles(), world.module, "");
  EXPECT_EQ(ledger.unread_lines, 0);
  const std::string file = world.PlayerFile();
  for (int i = 0; i < kNodes; ++i) {
    int64_t reported = 0;
    for (const std::string& name : names_of[static_cast<size_t>(i)]) {
      const auto found = ledger.players.find(name);
      if (found != ledger.players.end()) reported += found->second.gold;
    }
    EXPECT_EQ(GoldOf(RecordAt(file, static_cast<size_t>(i))) - gold_before[static_cast<size_t>(i)],
              reported)
        << kNames[i] << "\n"
        << ReadFile(world.module + "/tuskden.log");
  }
}

}  // namespace
}  // namespace tusk::test_support
