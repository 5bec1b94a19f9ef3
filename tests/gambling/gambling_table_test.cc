#include "gambling/gambling_table.h"

#include <gtest/gtest.h>

#include "gambling/table_fixture.h"
#include "platform/errors.h"

namespace tusk::gambling {
namespace {

using namespace testing;

constexpr char kTableLines[] =
    "\f`2You walk up to the gambling table.  The regulars look\n"
    "at you expectantly. They do this day in, day out, and\n"
    "desparately want new competition. Currently the game is\n";

constexpr char kRulesOffer[] = " \n`2You need rules? `![`2Y`0/`2N`!] ";

TEST(GamblingTable, NamesTheGameOfTheMomentAndEchoesTheAnswer) {
  struct Case {
    int game;  // the Random(3) value
    std::string keys;
    std::string name;
    std::string echo;
  };
  const Case cases[] = {
      {0, "n", "Elimination", "N"},
      {1, "x", "Blackjack", "X"},
      {2, "\r", "Five Card Draw", "."},  // Enter shows as a dot
      {0, "\x1b", "Elimination", "."},
  };
  for (const Case& c : cases) {
    TableVisit v(c.keys, {}, 100, {c.game});
    v.visit.GamesLeft = 3;
    v.caller().TableGamesLeft = 0x1234;
    GamblingTable(v.visit);
    EXPECT_EQ(v.term.output, std::string(kTableLines) + "`#" + c.name + "\n \n" +
                                 "`2Wanna Play? `![`2Y`0/`2N`!] `2" + c.echo)
        << c.name;
    EXPECT_EQ(v.caller().TableGamesLeft, 3) << "the counter is mirrored on every visit";
    EXPECT_EQ(v.visit.CoinBalance, 100);
    EXPECT_EQ(v.random.reseeds, 2);
    EXPECT_FALSE(v.term.keys_ran_out);
  }
}

TEST(GamblingTable, YesInEitherCaseStartsTheGame) {
  for (const char* keys : {"y", "Y"}) {
    TableVisit v(keys, {}, 100, {2});
    GamblingTable(v.visit);  // cut at the rules offer
    EXPECT_TRUE(v.term.Cut());
    EXPECT_EQ(v.OutputFrom("`2Wanna"),
              std::string("`2Wanna Play? `![`2Y`0/`2N`!] `2Y \n") + kRulesOffer);
  }
}

// The caller's natural (A, K) and no other: no hit prompt.
const std::vector<int> kBlackjackNatural = {Dia(2), Dia(3), Dia(4), Dia(5), Dia(6), Dia(7), Dia(8),
                                            Dia(9), Clu(2), Clu(3), Clu(4), Clu(5), Spa(A), Spa(K)};
constexpr char kBlackjackKeys[] = "10\rxx";
// The caller's jack, then ten, are lowest: 13 - 10 - 10, out in two rounds.
const std::vector<int> kEliminationTwoRounds = {
    Dia(Q), Clu(Q), Hea(Q), Spa(Q), Dia(K), Clu(K), Dia(J),            // round 1
    Clu(J), Hea(J), Spa(J), Hea(K), Spa(K), Dia(A), Clu(A), Dia(10)};  // round 2
constexpr char kEliminationKeys[] = "10\rkxkxx";
// Five Card Draw takes the sweep's cards: no discard, six regulars' pauses
// and the payout's.
constexpr char kFiveCardDrawKeys[] = "10\r0xxxxxxx";

constexpr char kTired[] =
    "\f`2The gambling group is tired of you winning all the time.\n"
    " \n"
    "`2Maybe you should come back later.\n"
    "`2<`0MORE`2> \n";

TEST(GamblingTable, FiveFinishedGamesOfAnyKindAreTheLimit) {
  // The games of the moment of the six walks to the table.
  TableVisit v("", {}, 100, {1, 0, 0, 2, 1, 2});
  struct Walk {
    const char* what;
    std::string keys;  // from the answer at the table on
    std::vector<int> cards;
    int games_left_after;
  };
  std::vector<int> two_naturals = kBlackjackNatural;
  two_naturals.insert(two_naturals.end(), kBlackjackNatural.begin(), kBlackjackNatural.end());
  const Walk walks[] = {
      {"two games of Blackjack", std::string("yn") + kBlackjackKeys + "y" + kBlackjackKeys + "n",
       two_naturals, 3},
      {"a bet of 0 uses none up", "yn0\r", {}, 3},
      {"Elimination", std::string("yy") + "x" + kEliminationKeys + "n", kEliminationTwoRounds, 2},
      {"Five Card Draw", std::string("yn") + kFiveCardDrawKeys + "n", {}, 1},
      {"the fifth, then the limit", std::string("yn") + kBlackjackKeys + "yx", kBlackjackNatural,
       0},
  };
  int keys_given = 0;
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.what);
    v.term.AddKeys(walk.keys);
    keys_given += static_cast<int>(walk.keys.size());
    v.random.Deal(walk.cards);
    v.term.output.clear();
    GamblingTable(v.visit);
    EXPECT_EQ(v.term.keys_read, keys_given) << "each walk takes exactly its keys";
    EXPECT_EQ(v.random.CardsLeft(), 0u);
    EXPECT_EQ(v.visit.GamesLeft, walk.games_left_after);
    EXPECT_EQ(v.caller().TableGamesLeft, walk.games_left_after);
  }
  EXPECT_TRUE(
      v.term.output.ends_with(std::string("`2Wanna play again? `0[`2Y`0/`2N`0] \n") + kTired))
      << v.term.output;

  // The table still opens and names a game; the game refuses after its
  // rules offer.
  v.term.AddKeys("ynx");
  v.term.output.clear();
  GamblingTable(v.visit);
  EXPECT_FALSE(v.term.keys_ran_out);
  EXPECT_EQ(v.term.output, std::string(kTableLines) + "`#Five Card Draw\n \n" +
                               "`2Wanna Play? `![`2Y`0/`2N`!] `2Y \n" + kRulesOffer + kTired);
  EXPECT_EQ(v.caller().TableGamesLeft, 0);
}

}  // namespace
}  // namespace tusk::gambling
