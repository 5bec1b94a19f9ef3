// The sysop's log line of one game at the table.
#include <optional>

#include <gtest/gtest.h>

#include <string>

#include "gambling/game_steps.h"
#include "gambling/table_fixture.h"
#include "support/lord_fixture.h"

namespace tusk::gambling {
namespace {

using testing::TableVisit;

// Calls LogGame directly, without playing a game. The paid amount is the whole payout and not the
// gain, so a bet of 5 that pays 5 reads "paid 5", and only 0 reads "lost".
TEST(GameLog, TheKindTheBetWhatItPaidAndTheBalance) {
  const struct {
    const char* game;
    int32_t bet;
    int64_t paid;
    int32_t balance;
    // Empty for a game that was not cut; the line then ends at the balance, with no "played out
    // after" part.
    std::optional<platform::EndReason> cut_by;  // the reason of a cut during the game
    const char* logged;
  } cases[] = {
      {"Blackjack", 10, 60, 150, std::nullopt, "Blackjack: bet 10, paid 60, balance 150 BarCoins"},
      {"Five Card Draw", 3, 0, 97, std::nullopt,
       "Five Card Draw: bet 3, lost, balance 97 BarCoins"},
      {"Elimination", 5, 5, 100, std::nullopt, "Elimination: bet 5, paid 5, balance 100 BarCoins"},
      {"Blackjack", 3, 0, 97, platform::EndReason::kHangUp,
       "Blackjack: bet 3, lost, balance 97 BarCoins, played out after a hang-up"},
      {"Blackjack", 3, 6, 103, platform::EndReason::kTimeLimit,
       "Blackjack: bet 3, paid 6, balance 103 BarCoins, played out after the time limit"},
      {"Elimination", 3, 6, 103, platform::EndReason::kStopRequest,
       "Elimination: bet 3, paid 6, balance 103 BarCoins, played out after a stop request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    test_support::TempDir dir;
    // The balance is given as it stands after the payout, as in 100 - 10 + 60 = 150, and is logged
    // unchanged.
    TableVisit v("", {}, c.balance);
    v.visit.Log = {.path = dir.File("tuskden.log"), .node = "1", .caller = "Barak"};
    // The cut must be in place before LogGame runs, since its arguments carry no reason.
    if (c.cut_by) v.term.CutBy(platform::RunEnd{0, *c.cut_by});
    LogGame(v.visit, c.game, c.bet, c.paid);
    const std::string log = test_support::ReadFile(dir.File("tuskden.log"));
    // Only the end of the log is compared, so whatever precedes the node number is left open.
    EXPECT_TRUE(log.ends_with(" node 1 \"Barak\": " + std::string(c.logged) + "\n")) << log;
  }
}

}  // namespace
}  // namespace tusk::gambling
