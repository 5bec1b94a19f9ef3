/*
 * Checks Elimination from its scoring rules up to whole games played on scripted keys and cards.
 * The rule tests call the scoring functions directly, while the game tests load a TableVisit with
 * keys and cards, run PlayElimination and then look at the screens, the balance and what is left
 * of the script. In these scripts the regulars draw in seat order before the caller, and one dealt
 * a two or an ace trades it at once. The card lists follow that order, so adding or dropping one
 * card shifts every later draw.
 */
#include "gambling/elimination.h"

#include <gtest/gtest.h>

#include "gambling/table_fixture.h"
#include "platform/errors.h"

namespace tusk::gambling {
namespace {

using namespace testing;

// Seat 0 is the caller and seats 1 to 6 are the regulars in the order of kNames, so the sevens at
// indexes 0 and 2 belong to the caller and Dalton. Aces are stored as rank 1 but compare above a
// king, which is why the king loses in the second case and the three in the third.
TEST(Elimination, TheLowestCardLosesAndTheAceIsHigh) {
  struct Case {
    const char* what;
    std::array<int, kSeats> ranks;
    std::array<int, kSeats> points;
    std::array<bool, kSeats> losers;
    // Points each loser gives up: the rank itself for number cards, but 10 for a king or an ace,
    // so it can differ from the lowest rank.
    int loss;
  };
  const std::array<int, kSeats> all_in = {13, 13, 13, 13, 13, 13, 13};
  const Case cases[] = {
      {"the caller's and Dalton's sevens",
       {7, 9, 7, 12, 8, 10, 13},
       all_in,
       {true, false, true, false, false, false, false},
       7},
      {"a king lowest costs 10",
       {13, 13, 1, 1, 1, 1, 1},
       all_in,
       {true, true, false, false, false, false, false},
       10},
      {"an ace is high",
       {1, 3, 4, 5, 6, 7, 8},
       all_in,
       {false, true, false, false, false, false, false},
       3},
      {"all aces all lose 10",
       {1, 1, 1, 1, 1, 1, 1},
       all_in,
       {true, true, true, true, true, true, true},
       10},
      {"the last seat alone",
       {9, 9, 9, 9, 9, 9, 2},
       all_in,
       {false, false, false, false, false, false, true},
       2},
      {"seats that are out keep an old card and never lose",
       {6, 2, 6, 2, 9, 9, 9},
       {13, 0, 13, -3, 13, 13, 13},
       {true, false, true, false, false, false, false},
       6},
  };
  for (const Case& c : cases) {
    std::array<EliminationSeat, kSeats> seats;
    // A seat is filled with points first and rank second, the reverse of the order in which Case
    // lists them.
    for (int s = 0; s < kSeats; ++s) seats[s] = {c.points[s], c.ranks[s]};
    std::array<bool, kSeats> losers = LowestCardHolders(seats);
    EXPECT_EQ(losers, c.losers) << c.what;
    int low = 0;
    for (int s = 0; s < kSeats; ++s) {
      // Tied losers hold the same rank, so it does not matter which of them sets low last.
      if (losers[s]) low = seats[s].rank;
    }
    EXPECT_EQ(LossOf(low), c.loss) << c.what;
  }
}

TEST(Elimination, LosersAndPrizes) {
  EXPECT_EQ(LosersText({"Barak"}), "Barak");
  EXPECT_EQ(LosersText({"Barak", "Dalton"}), "Barak, and Dalton");
  EXPECT_EQ(LosersText({"Barak", "Dalton", "Ultra Z"}), "Barak, Dalton, and Ultra Z");
  // Half coins are dropped: second place on a bet of 11 is 16.5, paid as 16. Index 0 is only a
  // filler so that the place can be the index.
  const int32_t prizes[] = {0, 22, 16, 11, 0, 0, 0, 0};  // by place, for a bet of 11
  for (int place = 1; place <= 7; ++place) EXPECT_EQ(PlacePrize(11, place), prizes[place]);
  // A bet of 9,999,999 checks that large prizes stay exact; its second prize of 14,999,998.5 is
  // again rounded down.
  EXPECT_EQ(PlacePrize(9'999'999, 1), 19'999'998);
  EXPECT_EQ(PlacePrize(9'999'999, 2), 14'999'998);
}

const std::array<std::string, 6> kNames = {
    "Ultra Z", "Dalton", "Grim Reaper", "Laser Lady", "Bowling Ball Head", "Lord Zoziviv"};

// Builds the screen before the caller's choice: the regulars' cards stay covered and only the
// caller's is shown. A regular with 0 points or fewer gets no line. The card passed must be the
// one first dealt, not the one a trade brings.
std::string Deal(const std::array<int, 6>& points, int caller_points, int caller_card) {
  std::string out = "\f`0Elimination...\n \n";
  for (int r = 0; r < 6; ++r) {
    if (points[r] <= 0) continue;
    out += "`#" + kNames[r] + "`!:  `2(`0" + std::to_string(points[r]) + "`2)\n`3Covered Card\n";
  }
  return out + " \n`0Barak`!:  `2(`0" + std::to_string(caller_points) + "`2)\n`$" +
         CardText(caller_card) + "\n \n";
}

// Builds the screen with the cards turned over, so it takes the cards held after the trades.
// Unlike Deal it has no test for points and lists all six regulars, which fits the game below,
// where none of them goes out.
std::string RoundStandings(const std::array<int, 6>& cards, int caller_card) {
  std::string out = "\f`%Final Standings this round:\n \n";
  for (int r = 0; r < 6; ++r) out += "`0" + kNames[r] + "`!: `2" + CardText(cards[r]) + "\n";
  return out + " \n`%Barak`!: `0" + CardText(caller_card) + "\n \n \n";
}

constexpr char kTradePrompt[] = "`2[`0T`2]`!rade `%or `2[`0K`2]`!eep`%? ";

TEST(Elimination, AWholeGameScreenByScreen) {
  // Round 1: Ultra Z trades a two and Grim Reaper an ace, Dalton keeps his
  // seven; the caller trades a three for a seven. Round 2: the caller's jack
  // is lowest and ends the game.
  const std::vector<int> cards = {Dia(2), Dia(K), Dia(7), Dia(A), Dia(Q), Dia(9), Dia(10),
                                  Dia(J), Spa(3), Spa(7), Clu(Q), Clu(K), Hea(Q), Hea(K),
                                  Clu(A), Hea(A), Spa(A), Spa(K), Spa(J)};
  // The keys in order: y and x for the rules and their pause, 10 and Enter for the bet, t to
  // trade, x for the pause. In round 2 q is no valid answer, so the prompt comes again and k keeps
  // the jack; two pauses and n end the game.
  TableVisit v("yx10\rtxqkxxn", cards);
  PlayElimination(v.visit);
  EXPECT_EQ(v.term.keys_read, 12);
  EXPECT_FALSE(v.term.keys_ran_out);
  EXPECT_EQ(v.random.CardsLeft(), 0u);
  EXPECT_EQ(v.random.reseeds, 2) << "once a round";
  // The bet of 10 is gone and seventh place pays nothing: 100 - 10 + 0 = 90.
  EXPECT_EQ(v.visit.CoinBalance, 90);
  EXPECT_EQ(v.caller().TableGamesLeft, 4);

  std::string want = " \n`2You need rules? `![`2Y`0/`2N`!] \f" +
                     Lines({"`2Elimination is a game of luck and skill.  You start",
                            "with 13 points, when you reach 0, you lose. You get",
                            "a card each round. You are given the choice of keeping",
                            "it or trading it. If you trade it, you will either get",
                            "a card from the deck, or from the person beside you.", "",
                            "Once everyone has their cards, the cards are flipped",
                            "over. The people with the lowest card(s) lose the",
                            "number of the card from their score. More than one",
                            "person can get points deducted each round.", ""}) +
                     kMore;
  want +=
      "\f" +
      Lines({"`0Betting is as follows!", "          `21st Place `9- `0200% of Bet",
             "          `22nd Place `9- `0150% of Bet", "          `23rd Place `9- `0100% of Bet",
             "          `2Below...  You lose all!", "", "`2You have `%100 `2in BarCoins."}) +
      "`2Your Bet? `0(`%0 `2to quit`0) `%`%10\n";
  want += ShuffleText();
  want += Deal({13, 13, 13, 13, 13, 13}, 13, Spa(3)) + kTradePrompt;
  want += RoundStandings({Dia(K), Dia(7), Dia(Q), Dia(9), Dia(10), Dia(J)}, Spa(7));
  want += std::string("`0Barak, and Dalton`2 lost `%7 `2points.\n") + kMore;
  // Dalton and the caller both stand at 13 - 7 = 6. The prompt appears twice because of the q.
  want += Deal({13, 6, 13, 13, 13, 13}, 6, Spa(J)) + kTradePrompt + kTradePrompt;
  // Two regulars traded this round: Bowling Ball Head an ace for another ace, which he had to
  // keep, and Lord Zoziviv an ace for a king.
  want += RoundStandings({Clu(Q), Clu(K), Hea(Q), Hea(K), Hea(A), Spa(K)}, Spa(J));
  want += std::string("`0Barak`2 lost `%10 `2points.\n`0Barak `2was eliminated!\n") + kMore;
  want += std::string(" \n`0You win `%0 `0BarCoins!\n") + kMore;
  want += " \n`2Wanna play again? `0[`2Y`0/`2N`0] \n";
  EXPECT_EQ(v.term.output, want);
}

// Four regulars lose 10 on tens, then 3 on threes (drawn after a two).
std::vector<int> FirstTwoRounds() {
  // Round 1 takes seven cards, one a seat. Round 2 takes eleven, as each of the four twos is
  // followed by the three it is traded for. The four end on 13 - 10 - 3 = 0, which is enough to be
  // out; the other two and the caller still have 13.
  return {Dia(10), Clu(10), Hea(10), Spa(10), Dia(J), Clu(J), Spa(K), Dia(2), Dia(3),
          Clu(2),  Clu(3),  Hea(2),  Hea(3),  Spa(2), Spa(3), Hea(J), Spa(J), Dia(K)};
}

// Then the other two lose 6 and 7, and the caller is first.
std::vector<int> CallerOutlastsAllSix() {
  std::vector<int> cards = FirstTwoRounds();
  // Seats that are out draw nothing, so each of these rounds takes three cards: the two regulars',
  // then the caller's king. The regulars end on 13 - 6 - 7 = 0.
  cards.insert(cards.end(), {Dia(6), Clu(6), Clu(K), Dia(7), Clu(7), Hea(K)});
  return cards;
}

TEST(Elimination, APrizeAtTheLargestBalanceShowsWhatWasCredited) {
  // 15 coins below the bound after the bet: of the 20 won, 15 are paid.
  TableVisit v("n10\rkxkxkxkxxn", CallerOutlastsAllSix(), 2'147'483'642);
  PlayElimination(v.visit);
  EXPECT_FALSE(v.term.keys_ran_out);
  // The bet leaves 2,147,483,632, and adding the full 20 would overflow int32_t.
  EXPECT_EQ(v.visit.CoinBalance, 2'147'483'647);
  EXPECT_NE(v.term.output.find("`0You win `%15 `0BarCoins!\n"), std::string::npos);
}

// The caller's place is one more than the number of regulars still in after the round that ends
// the game. With none left it is first, even if the caller went out too; with three left it is
// fourth, which pays 0.
TEST(Elimination, TheCallersPlaceIsThePlayersLeft) {
  struct Case {
    const char* what;
    std::vector<int> cards;
    std::string keys;  // after the rules offer and the bet of 10
    int32_t coins_after;
    std::vector<std::string> fragments;
  };
  const std::vector<int> outlasts = CallerOutlastsAllSix();
  std::vector<int> out_together = FirstTwoRounds();
  out_together.insert(out_together.end(), {Dia(6), Clu(6), Spa(6), Dia(7), Clu(7), Spa(7)});
  const Case cases[] = {
      {"the caller outlasts all six: bet x 2",
       outlasts,
       "kxkxkxkxxn",
       110,
       {"`0Ultra Z, Dalton, Grim Reaper, and Laser Lady`2 lost `%10 `2points.\n",
        "`0Ultra Z, Dalton, Grim Reaper, and Laser Lady`2 lost `%3 `2points.\n"
        "`0Ultra Z `2was eliminated!\n`0Dalton `2was eliminated!\n"
        "`0Grim Reaper `2was eliminated!\n`0Laser Lady `2was eliminated!\n",
        "`0Bowling Ball Head, and Lord Zoziviv`2 lost `%6 `2points.\n",
        "`0Bowling Ball Head `2was eliminated!\n`0Lord Zoziviv `2was eliminated!\n",
        "`0You win `%20 `0BarCoins!\n"}},
      {"out in the same round as the last two: still first",
       out_together,
       "kxkxkxkxxn",
       110,
       {"`0Barak, Bowling Ball Head, and Lord Zoziviv`2 lost `%7 `2points.\n"
        "`0Barak `2was eliminated!\n`0Bowling Ball Head `2was eliminated!\n"
        "`0Lord Zoziviv `2was eliminated!\n",
        "`0You win `%20 `0BarCoins!\n"}},
      {"from 3 points out with three regulars in: fourth, a win of 0",
       {Dia(10), Clu(10), Hea(10), Dia(J), Clu(J), Hea(J), Spa(10), Dia(2), Dia(3), Clu(2), Clu(3),
        Hea(2), Hea(3), Dia(Q), Clu(Q), Hea(Q), Spa(3)},
       "kxkxxn",
       90,
       {"`0Barak, Ultra Z, Dalton, and Grim Reaper`2 lost `%10 `2points.\n",
        "`0Barak `2was eliminated!\n`0Ultra Z `2was eliminated!\n", "`0You win `%0 `0BarCoins!\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string keys = "n10\r" + c.keys;
    TableVisit v(keys, c.cards);
    PlayElimination(v.visit);
    // Equal counts show that no pause or prompt was skipped, which a search for fragments alone
    // would not reveal.
    EXPECT_EQ(v.term.keys_read, static_cast<int>(keys.size()));
    EXPECT_EQ(v.random.CardsLeft(), 0u);
    EXPECT_EQ(v.visit.CoinBalance, c.coins_after);
    std::string out = v.term.output;
    size_t at = 0;
    for (const std::string& fragment : c.fragments) {
      size_t found = out.find(fragment, at);
      EXPECT_NE(found, std::string::npos) << fragment << "\nin\n" << out.substr(at);
      // Searching on from the end of the last match makes the fragments appear in order. A missing
      // one leaves the position alone, so the later ones are still checked.
      if (found != std::string::npos) at = found + fragment.size();
    }
  }
}

TEST(Elimination, OnlyTheCallersDrawsAnnounceARefill) {
  // Dalton's and the caller's draws each hit the dealt king 52 times; the
  // refills leave that king out, as Ultra Z holds it, so the next pick of
  // it misses too and each draw goes on to another card.
  std::vector<int> cards = {Dia(K)};
  // Of the 53 kings, 52 misses bring on the refill and the last is the miss after it. No two or
  // ace is dealt in this round, so no regular's trade uses up a card.
  cards.insert(cards.end(), 53, Dia(K));
  cards.insert(cards.end(), {Clu(K), Dia(Q), Clu(Q), Hea(Q), Spa(Q)});
  cards.insert(cards.end(), 53, Dia(K));
  cards.push_back(Spa(J));
  TableVisit v("n10\rk", cards);
  PlayElimination(v.visit);  // cut at the pause, then played out
  EXPECT_TRUE(v.term.Cut());
  EXPECT_EQ(v.random.CardsLeft(), 0u);
  const std::string& out = v.term.output;
  const std::string announced =
      "`0Barak`!:  `2(`013`2)\n`$Shuffling Deck...\n`$" + CardText(Spa(J)) + "\n";
  EXPECT_NE(out.find(announced), std::string::npos) << out;
  // The first and last match are the same, so Dalton's refill, which came earlier, left no text.
  EXPECT_EQ(out.find("Shuffling Deck"), out.rfind("Shuffling Deck")) << "once";
  EXPECT_NE(
      out.find("`0Ultra Z`!: `2" + CardText(Dia(K)) + "\n`0Dalton`!: `2" + CardText(Clu(K)) + "\n"),
      std::string::npos);
  EXPECT_NE(out.find("`0Barak`2 lost `%10 `2points."), std::string::npos);
}

}  // namespace
}  // namespace tusk::gambling
