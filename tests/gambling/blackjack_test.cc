/*
 * Checks the Blackjack hand arithmetic, then plays games against scripted keys and cards and
 * compares the screen, the coins and the games left. Cards are listed in dealing order: two for
 * each regular from Razor to Bolus, two for the caller, then the draws in the order they are
 * taken. The tables of deals go through PlayDeals, which looks for chosen lines in order, while
 * one game is compared byte for byte with a screen built up by the helpers. Hands hold card
 * values, with zero for an empty place, and seat 0 is the caller.
 */
#include "gambling/blackjack.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gambling/table_fixture.h"

namespace tusk::gambling {
namespace {

using namespace testing;

// The places left over must count as empty, so this relies on a new BlackjackHand starting at
// zero. The list must not be longer than the hand.
BlackjackHand HandOf(std::vector<int> values) {
  BlackjackHand hand;
  for (size_t i = 0; i < values.size(); ++i) hand.values[i] = values[i];
  return hand;
}

TEST(Blackjack, TotalsCountOneAceAsElevenWhenItFits) {
  struct Case {
    std::vector<int> values;
    int raw, final_total;
  };
  // The raw total counts each ace as 1; the final total adds 10 once if that stays within 21. So
  // 1+2+1+3+2 is 9 and becomes 19, while 10+5+1+5 stays at 21 because 31 would bust.
  const Case cases[] = {
      {{1, 6}, 7, 17},          {{1, 6, 10}, 17, 17},    {{1, 1}, 2, 12},
      {{1, 10}, 11, 21},        {{1, 1, 9}, 11, 21},     {{10, 10, 2}, 22, 22},
      {{1, 2, 1, 3, 2}, 9, 19}, {{10, 5, 1, 5}, 21, 21}, {{9, 8}, 17, 17},
  };
  for (const Case& c : cases) {
    BlackjackHand hand = HandOf(c.values);
    EXPECT_EQ(RawTotal(hand), c.raw) << ::testing::PrintToString(c.values);
    EXPECT_EQ(CallerFinalTotal(hand), c.final_total) << ::testing::PrintToString(c.values);
  }
}

TEST(Blackjack, SumTextAndNaturals) {
  // The 0 right after a backquote is a colour code, so 08 and 018 in this text read as 8 and 18,
  // the two totals of an ace and a seven.
  EXPECT_EQ(SumText(1, 7), "`2(`08`2 or `018`2)");
  EXPECT_EQ(SumText(6, 1), "`2(`07`2 or `017`2)");
  // Two aces list 22 as well, although that total is over 21.
  EXPECT_EQ(SumText(1, 1), "`2(`02`2 or `012`2 or `022`2)");
  EXPECT_EQ(SumText(10, 9), "`2(`019`2)");
  EXPECT_TRUE(IsNatural(HandOf({1, 10})));
  EXPECT_TRUE(IsNatural(HandOf({10, 1})));
  EXPECT_FALSE(IsNatural(HandOf({1, 1})));
  EXPECT_FALSE(IsNatural(HandOf({10, 10})));
  EXPECT_EQ(BlackjackValue(Spa(K)), 10);
  EXPECT_EQ(BlackjackValue(Hea(J)), 10);
  EXPECT_EQ(BlackjackValue(Clu(A)), 1);
  EXPECT_EQ(BlackjackValue(Dia(9)), 9);
}

constexpr char kRulesOffer[] = " \n`2You need rules? `![`2Y`0/`2N`!] ";
constexpr char kHitPrompt[] = "`2[`0H`2]`!it `%or `2[`0S`2]`!tay`%? ";
constexpr char kPlayAgain[] = " \n`2Wanna play again? `0[`2Y`0/`2N`0] \n";
const std::array<std::string, 6> kNames = {"Razor",     "Marcia", "Nicki",
                                           "Seth Able", "Todd",   "Bolus"};

std::string BetAsk(int coins, const std::string& typed) {
  return " \n`2You have `%" + std::to_string(coins) + " `2in BarCoins.\n" +
         "`2Your Bet? `0(`%0 `2to quit`0) `%`%" + typed + "\n";
}

// The cards of each seat as shown, by place; index 0 is the caller.
using Shown = std::array<std::vector<std::string>, 7>;

// A start of 1 leaves out the first text, which is how a regular's covered card is kept off the
// standings.
std::string Join(const std::vector<std::string>& texts, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < texts.size(); ++i) out += texts[i];
  return out;
}

std::string Standings(const Shown& shown) {
  std::string out = "\f`%Standings...\n \n";
  for (int r = 0; r < 6; ++r) {
    out += "`%" + kNames[r] + "`!: \n`3Covered" + Join(shown[r + 1], 1) + "\n";
  }
  return out + " \n`!Barak`0: \n`$" + Join(shown[0]) + "\n";
}

// Ends in the MORE prompt, so each such message uses up one key of the script.
std::string Regular(const std::string& name, const char* what) {
  return " \n`0" + name + "`2 " + what + "\n" + kMore;
}

TEST(Blackjack, AWholeGameScreenByScreen) {
  // Razor and the others stay at once; Marcia (16, below 17) hits a two and
  // stays on 18. The caller hits a three onto ace and six: 20, alone on top.
  const std::vector<int> cards = {Dia(K), Dia(6), Clu(K), Clu(6), Dia(10), Dia(9), Dia(Q), Dia(8),
                                  Dia(J), Dia(7), Clu(9), Hea(9), Spa(A),  Spa(6), Spa(3), Hea(2)};
  // The keys in order: y and x for the rules, the bets abc and 101 (both refused, the second being
  // over 100 coins) and 10, a q ignored at the hit prompt, h, x past Razor, s, seven x, another
  // ignored q, and n. That makes 26.
  TableVisit v("yxabc\r101\r10\rqhxsxxxxxxxqn", cards);
  PlayBlackjack(v.visit);
  EXPECT_EQ(v.term.keys_read, 26);
  EXPECT_FALSE(v.term.keys_ran_out);
  EXPECT_EQ(v.random.CardsLeft(), 0u);
  // 100 - 10 for the bet + 70 won = 160.
  EXPECT_EQ(v.visit.CoinBalance, 160);
  EXPECT_EQ(v.visit.GamesLeft, 4);
  EXPECT_EQ(v.caller().TableGamesLeft, 4);

  std::string want = kRulesOffer;
  want +=
      "\f" +
      Lines({"`2Blackjack is a game of luck.  You are dealt 2 cards at the",
             "beginning of each game.  Your oponents are also dealt 2",
             "cards each, and you can see the 2nd card dealt to all.", "",
             "Each player decides whether they will take another card,",
             "or \"stay\".  When everyone has stopped, the winner is the",
             "player with the hand closest to 21.  If there is a tie,", "the earnings are split.",
             "", "If a player receives an ace and a face card (or a 10),",
             "on the first deal, they automatically win.  Same if a",
             "player is still 21 or below with 5 cards.", "",
             "Aces can be worth 1 or 11, Face Cards are worth 10.", ""}) +
      kMore;
  want +=
      "\f`%        Bet whatever you want.  If you win, you get it times 6 back.\n"
      "`%        If you tie, you'll split the winnings.\n";
  want += BetAsk(100, "abc") + BetAsk(100, "101") + BetAsk(100, "10");
  want += ShuffleText();

  Shown shown;
  for (int seat = 1; seat < 7; ++seat) {
    // Seat 1 takes cards 0 and 1, seat 6 cards 10 and 11. The slash and the colour are stored with
    // the card, so Join needs no separator.
    shown[seat] = {CardText(cards[2 * seat - 2]), "`2/`0" + CardText(cards[2 * seat - 1])};
  }
  shown[0] = {CardText(Spa(A)), "`2/`$" + CardText(Spa(6))};
  want += "\f`%Blackjack...\n \n";
  for (int r = 0; r < 6; ++r) {
    want += "`#" + kNames[r] + "`!: \n`3Covered Card" + shown[r + 1][1] + "\n";
  }
  want += " \n`%Barak`!: \n`$" + Join(shown[0]) + "  `2(`07`2 or `017`2)\n \n";
  // Twice, because the q is not accepted and the prompt comes again before the h.
  want += std::string(kHitPrompt) + kHitPrompt;
  shown[0].push_back("`2/`$" + CardText(Spa(3)));

  want += "\f";
  // The caller, having hit, is asked again right after Razor's turn, not after a whole round.
  want += Standings(shown) + Regular("Razor", "stays!") + kHitPrompt;
  want += Standings(shown) + Regular("Marcia", "hits!");
  // Added after the hit message, because the standings above that message do not show the new card
  // yet.
  shown[2].push_back("`2/`0" + CardText(Hea(2)));
  for (int r = 2; r < 6; ++r) want += Standings(shown) + Regular(kNames[r], "stays!");
  want += Standings(shown) + Standings(shown);  // turn 1, then Razor who is out
  want += Standings(shown) + Regular("Marcia", "stays!");

  want += "\f`%Final Standings...\n \n";
  const int totals[] = {16, 18, 19, 18, 17, 18};
  for (int r = 0; r < 6; ++r) {
    want += "`%" + kNames[r] + "`!:  `0" + Join(shown[r + 1]) + "\n`2Total: `#" +
            std::to_string(totals[r]) + "\n";
  }
  want += " \n`!Barak`0: \n`$Total: `020\n \n \n";
  want += std::string("`0You win `%70 `0BarCoins!\n") + kMore;
  // The repeated question after the q lacks the blank line that opens the first one.
  want += std::string(kPlayAgain) + "`2Wanna play again? `0[`2Y`0/`2N`0] \n";
  EXPECT_EQ(v.term.output, want);
}

// Two cards each for Razor .. Bolus, then the caller's two, then the draws.
struct Deal {
  const char* what;
  std::vector<int> cards;
  std::string keys;  // after the rules offer and the bet
  int32_t bet;
  int32_t coins_after;             // from 100
  std::vector<std::string> lines;  // whole lines of the output, in order
};

// Each deal must use up its keys and cards exactly, so a turn too many or too few fails even when
// the wanted lines are found. The leading n declines the rules.
void PlayDeals(const std::vector<Deal>& deals) {
  for (const Deal& d : deals) {
    SCOPED_TRACE(d.what);
    std::string keys = "n" + std::to_string(d.bet) + "\r" + d.keys;
    TableVisit v(keys, d.cards);
    PlayBlackjack(v.visit);
    EXPECT_EQ(v.term.keys_read, static_cast<int>(keys.size()));
    EXPECT_FALSE(v.term.keys_ran_out);
    EXPECT_EQ(v.random.CardsLeft(), 0u);
    EXPECT_EQ(v.visit.CoinBalance, d.coins_after);
    EXPECT_EQ(v.caller().TableGamesLeft, 4);
    std::vector<std::string> want;
    // The line breaks on both sides make the text match a whole line, not part of a longer one.
    for (const std::string& line : d.lines) want.push_back("\n" + line + "\n");
    // A cleared screen starts a line too.
    std::string out = "\n" + v.term.output;
    std::replace(out.begin(), out.end(), '\f', '\n');
    size_t at = 0;
    for (const std::string& line : want) {
      size_t found = out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\nin\n" << out.substr(at);
      // Steps back by one to keep the closing line break, which also opens the next line; without
      // this, two adjacent lines could not both match. After a miss the position stays, so later
      // lines are still looked for.
      if (found != std::string::npos) at = found + line.size() - 1;
    }
  }
}

// Regulars who all stay at once: Razor and Marcia on 20, Nicki 19, Seth
// Able 18, Todd 17, Bolus 18.
std::vector<int> StayingRegulars(int caller_1, int caller_2) {
  return {Dia(K), Dia(Q),  Clu(K), Clu(Q), Dia(10), Dia(9),   Clu(10),
          Dia(8), Hea(10), Dia(7), Clu(9), Hea(9),  caller_1, caller_2};
}

const std::string kStays6 = "xxxxxx";

// A natural ends the game before anyone is asked for a card, so low hands such as Razor's 5 draw
// nothing. Shared with one regular, the win drops from seven bets to three.
TEST(Blackjack, NaturalsWinAtOnce) {
  PlayDeals({
      {"the caller's alone: bet x 7",
       {Dia(2), Dia(3), Dia(4), Dia(5), Dia(6), Dia(7), Dia(8), Dia(9), Clu(2), Clu(3), Clu(4),
        Clu(5), Spa(K), Spa(A)},
       "xxn",
       10,
       160,
       {"`0`0Barak `2got Blackjack!", "`2<`0MORE`2> ", "`0You win `%70 `0BarCoins!"}},
      {"the caller's and Marcia's: bet x 3",
       {Dia(2), Dia(3), Clu(A), Clu(10), Dia(4), Dia(5), Dia(6), Dia(7), Dia(8), Dia(9), Clu(2),
        Clu(3), Spa(A), Spa(J)},
       "xxn",
       10,
       120,
       {"`0`0Barak`2 and `0Marcia `2got Blackjack!", "`0You win `%30 `0BarCoins!"}},
      {"Razor's and Bolus's only",
       {Dia(A), Dia(K), Dia(3), Dia(4), Dia(5), Dia(6), Dia(7), Dia(8), Dia(9), Dia(10), Clu(Q),
        Clu(A), Spa(2), Spa(3)},
       "xxn",
       10,
       90,
       {"`0`0Razor`2 and `0Bolus `2got Blackjack!", "`0You won nothing!"}},
  });
}

std::vector<int> Plus(std::vector<int> cards, std::initializer_list<int> more) {
  cards.insert(cards.end(), more);
  return cards;
}

// The more regulars share the top total, the smaller the win: for a bet of 10 it is 70 alone, 20
// with two and 0 with four. The odd bet of 11 shows the integer division: 22 - 11 div 2 = 22 - 5 =
// 17, so 100 - 11 + 17 = 106 coins.
TEST(Blackjack, PayoutByTheRegularsSharingTheWin) {
  std::vector<int> four_share = {Dia(K),  Dia(Q),  Clu(K), Clu(Q), Hea(K), Hea(Q), Dia(J),
                                 Dia(10), Clu(10), Dia(7), Clu(9), Hea(9), Spa(K), Spa(Q)};
  std::vector<int> three_share = four_share;
  // Index 7 is the second card of seat 4, so the hand becomes 10 + 8.
  three_share[7] = Dia(8);  // Seth Able on 18
  std::vector<int> alone = StayingRegulars(Spa(K), Spa(Q));
  alone[1] = Dia(9);  // Razor on 19
  alone[3] = Clu(8);  // Marcia on 18
  PlayDeals({
      {"alone on 20: bet x 7",
       alone,
       "s" + kStays6 + "xn",
       10,
       160,
       {"`0You win `%70 `0BarCoins!"}},
      {"20 with two regulars: bet x 2",
       StayingRegulars(Spa(K), Spa(Q)),
       "s" + kStays6 + "xn",
       10,
       110,
       {"`$Total: `020", "`0You win `%20 `0BarCoins!"}},
      {"three regulars: 2 x bet - bet div 2",
       three_share,
       "s" + kStays6 + "xn",
       11,
       106,
       {"`0You win `%17 `0BarCoins!"}},
      {"four regulars: a win of 0",
       four_share,
       "s" + kStays6 + "xn",
       10,
       90,
       {"`0You win `%0 `0BarCoins!"}},
      {"the caller's ace counts 11: 20 with Razor and Marcia",
       StayingRegulars(Spa(A), Spa(9)),
       "s" + kStays6 + "xn",
       10,
       110,
       {"`$Total: `020", "`0You win `%20 `0BarCoins!"}},
      {"Nicki's 19 beats the caller's 17",
       StayingRegulars(Spa(A), Spa(6)),
       "s" + kStays6 + "xn",
       10,
       90,
       {"`$Total: `017", "`0You won nothing!"}},
      {"a busted caller",
       Plus(StayingRegulars(Spa(10), Spa(6)), {Spa(K)}),
       "h" + kStays6 + "xn",
       10,
       90,
       {"`$Total: `0Busted!", "`0You won nothing!"}},
  });
}

// The caller stays on 17 and loses to Marcia's 16 + 5 = 21. Her second turn is why seven keys pass
// the regulars' messages, not six.
TEST(Blackjack, EachRegularHitsBelowItsOwnThreshold) {
  // Everyone on 16: only Marcia (below 17) hits; she then stays on 21.
  PlayDeals({{"sixteen all round",
              {Dia(K), Dia(6), Clu(K), Clu(6), Dia(Q), Hea(6), Clu(Q), Spa(6), Dia(9), Dia(7),
               Clu(9), Clu(7), Spa(10), Spa(7), Hea(5)},
              "s" + std::string("xxxxxxx") + "xn",
              10,
              90,
              {"`0Razor`2 stays!", "`0Marcia`2 hits!", "`0Nicki`2 stays!", "`0Seth Able`2 stays!",
               "`0Todd`2 stays!", "`0Bolus`2 stays!", "`0Marcia`2 stays!", "`2Total: `#16",
               "`2Total: `#21", "`0You won nothing!"}}});
}

// Razor's ace counts as 1 when deciding to hit: four cards make 6, not 16, a total on which Razor
// stays in the test above. The caller's Charlie pays six bets, one less than a win alone on top:
// 100 - 10 + 60 = 150.
TEST(Blackjack, FiveCardCharlies) {
  PlayDeals({
      // Razor hits from 3 to 9 in five cards and ends the game at once.
      {"by a regular",
       {Dia(A), Dia(2), Clu(K), Clu(Q), Hea(K), Hea(Q), Spa(K), Spa(Q), Dia(J), Dia(10), Clu(J),
        Clu(10), Spa(9), Spa(8), Clu(A), Clu(2), Dia(3)},
       "sxxxxxxxxxxn",
       10,
       90,
       {"`0Razor `2got a Five Card Charlie!", "`2<`0MORE`2> ", "`%Final Standings...",
        "`2Total: `#Loser to Five Card", "`$Total: `0Loser to Five Card", "`0You won nothing!"}},
      // The caller's fifth card on 20: bet x 6 at once, no final standings.
      {"by the caller",
       Plus(StayingRegulars(Spa(2), Spa(3)), {Spa(4), Spa(5), Spa(6)}),
       "hxhxhn",
       10,
       150,
       {std::string(kHitPrompt) + "`0Barak `2got a Five Card Charlie!", " ", "`0You win `$60`0!",
        " ", "`2Wanna play again? `0[`2Y`0/`2N`0] "}},
  });
}

TEST(Blackjack, ACharlieAtTheLargestBalanceShowsWhatWasCredited) {
  // 15 coins below the bound after the bet: of the 60 won, 15 are paid.
  TableVisit v("n10\rhxhxhn", Plus(StayingRegulars(Spa(2), Spa(3)), {Spa(4), Spa(5), Spa(6)}),
               2'147'483'642);
  PlayBlackjack(v.visit);
  EXPECT_FALSE(v.term.keys_ran_out);
  // The largest signed 32-bit value. The bet leaves 2147483632, and adding the full 60 would go
  // past it.
  EXPECT_EQ(v.visit.CoinBalance, 2'147'483'647);
  EXPECT_NE(v.term.output.find("\n`0You win `$15`0!\n"), std::string::npos) << v.term.output;
}

// Calls PlayPasses directly, so no bet is taken off: the coins stay at 100 unless the caller's
// Charlie pays 60 within the passes.
TEST(Blackjack, ACallerOfTheLastHitIsAskedAgainWhenNoRegularIsIn) {
  struct Case {
    const char* keys;
    PassesEnd end;
    int cards;
    int32_t coins;
  };
  const Case cases[] = {
      {"hs", PassesEnd::kAllOut, 4, 100},
      {"hh", PassesEnd::kCallerCharlie, 5, 160},
      {"s", PassesEnd::kAllOut, 3, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TableVisit v(c.keys, {Spa(4), Spa(5)});
    BlackjackTable t;
    t.bet = 10;
    t.names = {"Barak", "Razor", "Marcia", "Nicki", "Seth Able", "Todd", "Bolus"};
    FillDeck(t.deck);
    for (int seat = 1; seat < 7; ++seat) {
      t.hands[seat].values = {10, 9, 0, 0, 0};
      t.hands[seat].out = true;
    }
    // Three cards to start with, so one hit makes four and a second makes the fifth, a Charlie on
    // 2+3+2+4+5 = 16.
    t.hands[0].values = {2, 3, 2, 0, 0};
    EXPECT_EQ(PlayPasses(v.visit, t), c.end);
    EXPECT_EQ(v.term.keys_read, static_cast<int>(std::string(c.keys).size()));
    EXPECT_FALSE(v.term.keys_ran_out);
    int cards = 0;
    for (int value : t.hands[0].values) cards += value != 0;
    EXPECT_EQ(cards, c.cards);
    EXPECT_EQ(v.visit.CoinBalance, c.coins);
  }
}

// No play-again question follows: the script ends with the bet, and the keys do not run out.
TEST(Blackjack, ABetOfZeroLeavesWithoutUsingAGame) {
  TableVisit v("n0\r", {}, 0);
  PlayBlackjack(v.visit);
  EXPECT_FALSE(v.term.keys_ran_out);
  EXPECT_EQ(v.caller().TableGamesLeft, 5);
  EXPECT_EQ(v.visit.CoinBalance, 0);
  EXPECT_EQ(v.random.reseeds, 0) << "no deal";
}

}  // namespace
}  // namespace tusk::gambling
