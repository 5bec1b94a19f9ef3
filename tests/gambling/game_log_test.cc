// The sysop's log line of one game at the table.
#include <gtest/gtest.h>

#include "gambling/game_steps.h"

namespace tusk::gambling {
namespace {

TEST(GameLog, TheKindTheBetWhatItPaidAndTheBalance) {
  EXPECT_EQ(GameEvent("Blackjack", 10, 60, 150),
            "Blackjack: bet 10, paid 60, balance 150 BarCoins");
  EXPECT_EQ(GameEvent("Five Card Draw", 3, 0, 97),
            "Five Card Draw: bet 3, lost, balance 97 BarCoins");
  EXPECT_EQ(GameEvent("Elimination", 5, 5, 100),
            "Elimination: bet 5, paid 5, balance 100 BarCoins");
}

}  // namespace
}  // namespace tusk::gambling
