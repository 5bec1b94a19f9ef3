#include "gambling/game_steps.h"

#include <gtest/gtest.h>

#include "gambling/table_fixture.h"
#include "platform/errors.h"
#include "support/lord_fixture.h"

namespace tusk::gambling {
namespace {

using namespace testing;

// Leading blanks, a sign and $ for hexadecimal are accepted, so "$1F" gives 1 * 16 + 15 = 31. A
// trailing blank, a prefix without digits or a value too big for int32_t gives nullopt, which
// differs from a bet of 0.
TEST(GameSteps, BetsAreNumbersByTheNumberRule) {
  struct Case {
    const char* text;
    std::optional<int32_t> bet;
  };
  const Case cases[] = {
      {"0", 0},
      {"  0", 0},
      {"-0", 0},
      {"$0", 0},
      {"000", 0},
      {"12", 12},
      {" 12", 12},
      {"$1F", 31},
      {"-5", -5},
      {"+7", 7},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"abc", std::nullopt},
      {"12 ", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BetOf(c.text), c.bet) << '"' << c.text << '"';
}

TEST(GameSteps, TheBetIsAskedForUntilItFits) {
  struct Case {
    const char* what;
    int32_t coins;
    std::string keys;
    int32_t bet;
    // Each entry ended by Enter costs one prompt, an empty one too: abc, nothing, -1, 51 and 7
    // make 5.
    int asks;
  };
  // The upper limit is the smaller of the balance and 9,999,999, yet 0 is accepted even when the
  // balance is -5.
  const Case cases[] = {
      {"the whole balance", 50, "50\r", 50, 1},
      {"not numbers, below 0 and above the balance", 50, "abc\r\r-1\r51\r7\r", 7, 5},
      {"9,999,999 is the most", 20'000'000, "10000000\r9999999\r", 9'999'999, 2},
      {"0 with nothing", 0, "1\r0\r", 0, 2},
      {"0 with a balance below 0", -5, "-5\r0\r", 0, 2},
  };
  for (const Case& c : cases) {
    TableVisit v(c.keys, {}, c.coins);
    EXPECT_EQ(AskForBet(v.visit, kSharedWinBetLines), c.bet) << c.what;
    EXPECT_FALSE(v.term.keys_ran_out) << c.what;
    size_t asks = 0;
    // Counts the prompts by searching on from one past the last match.
    for (size_t at = v.term.output.find("Your Bet?"); at != std::string::npos;
         at = v.term.output.find("Your Bet?", at + 1)) {
      ++asks;
    }
    EXPECT_EQ(asks, static_cast<size_t>(c.asks)) << c.what;
    EXPECT_EQ(v.visit.CoinBalance, c.coins) << "taken by the game, not here";
  }
}

TEST(GameSteps, SharedWinPrizes) {
  // The factors are 7, 3, 2 and 1.5, then nothing from 4 on; 11 * 1.5 = 16.5 is expected as 17, so
  // the half goes up.
  const int32_t prizes[] = {77, 33, 22, 17, 0, 0, 0};  // a bet of 11
  for (int c = 0; c <= 6; ++c) EXPECT_EQ(SharedWinPrize(11, c), prizes[c]) << c;
  EXPECT_EQ(SharedWinPrize(9'999'999, 0), 69'999'993);
}

TEST(GameSteps, PrizesStopAtTheLargestBalanceAndSayWhatWasPaid) {
  struct Case {
    int32_t coins;
    int32_t bet;
    const char* line;
  };
  // A bet of 10 wins 70, but from 2,147,483,600 only 47 fit below the int32_t limit, and the line
  // must name those 47.
  const Case cases[] = {
      {2'147'000'000, 9'999'999, "`0You win `%483647 `0BarCoins!\n"},
      {2'147'483'600, 10, "`0You win `%47 `0BarCoins!\n"},
      {2'147'483'647, 10, "`0You win `%0 `0BarCoins!\n"},
      {2'147'483'577, 10, "`0You win `%70 `0BarCoins!\n"},  // just fits
  };
  for (const Case& c : cases) {
    TableVisit v("x", {}, c.coins);
    PaySharedWin(v.visit, c.bet, true, 0);
    EXPECT_EQ(v.visit.CoinBalance, 2'147'483'647) << c.coins;
    EXPECT_EQ(v.term.output, std::string(c.line) + kMore) << c.coins;
  }
}

TEST(GameSteps, PlayAgainAsksUntilYesOrNo) {
  // Neither x nor Enter counts as an answer here, so the question appears three times before y
  // ends it.
  TableVisit v("x\ry", {});
  v.visit.GamesLeft = 2;
  EXPECT_TRUE(PlayAgain(v.visit));
  EXPECT_EQ(v.term.output,
            " \n"
            "`2Wanna play again? `0[`2Y`0/`2N`0] \n"
            "`2Wanna play again? `0[`2Y`0/`2N`0] \n"
            "`2Wanna play again? `0[`2Y`0/`2N`0] \n");
  EXPECT_EQ(v.visit.GamesLeft, 1);  // the finished game counted
  EXPECT_EQ(v.caller().TableGamesLeft, 1);
  TableVisit no("n", {});
  no.visit.GamesLeft = 2;
  EXPECT_FALSE(PlayAgain(no.visit));
  // Declining another game still uses up the one just finished.
  EXPECT_EQ(no.visit.GamesLeft, 1);
}

// A game cut in play, which goes on to its end with the safe answers and
// pays `prize`.
template <int32_t prize>
void CutInPlay(visit::Visit& visit, int32_t) {
  // The cut does not leave the function, so the prize below is still added after the hang-up.
  visit.term.CutBy(platform::RunEnd{0, platform::EndReason::kHangUp});
  visit.CoinBalance += prize;
}

TEST(GameSteps, AGameCutInPlayIsPlayedOutPaidByItsCardsAndCountedOnce) {
  const struct {
    const char* name;
    OneGame play;
    int32_t balance;
    const char* logged;
  } cases[] = {
      {"lost", CutInPlay<0>, 97,
       "Blackjack: bet 3, lost, balance 97 BarCoins, played out after a hang-up\n"},
      {"won", CutInPlay<6>, 103,
       "Blackjack: bet 3, paid 6, balance 103 BarCoins, played out after a hang-up\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the visit, so the directory outlives it while its log path points inside.
    test_support::TempDir dir;
    // The n declines the rules, then 3 and Enter place the bet.
    TableVisit v("n3\r", {}, 100);
    v.visit.GamesLeft = 5;
    v.caller().TableGamesLeft = 5;
    v.visit.Log = {.path = dir.File("tuskden.log"), .node = "1", .caller = "Barak"};
    // The play-out answers "Wanna play again?" with N: one game, once.
    PlayGames(v.visit, "Blackjack", {}, {}, c.play);
    EXPECT_EQ(v.visit.CoinBalance, c.balance);
    EXPECT_EQ(v.visit.GamesLeft, 4);
    EXPECT_EQ(v.caller().TableGamesLeft, 4);
    const std::string log = test_support::ReadFile(dir.File("tuskden.log"));
    // Only the end is compared; whatever precedes the game's text in the log is left open.
    EXPECT_TRUE(log.ends_with(c.logged)) << log;
  }
}

TEST(GameSteps, RulesOnlyOnY) {
  // Unlike the play-again question, any of these keys counts as no and is not asked about twice.
  for (const char* key : {"n", "\r", "x"}) {
    TableVisit v(key, {});
    OfferRules(v.visit, {"`2Rule one", terminal::kBlankLine, "rule two"});
    EXPECT_EQ(v.term.output, " \n`2You need rules? `![`2Y`0/`2N`!] ") << key;
  }
  // The y opens the rules on a cleared screen, and x answers the MORE prompt after them.
  TableVisit v("yx", {});
  OfferRules(v.visit, {"`2Rule one", terminal::kBlankLine, "rule two"});
  EXPECT_EQ(v.term.output,
            " \n`2You need rules? `![`2Y`0/`2N`!] \f`2Rule one\n \nrule two\n`2<`0MORE`2> \n");
}

}  // namespace
}  // namespace tusk::gambling
