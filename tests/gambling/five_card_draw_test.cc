/*
 * Tests Five Card Draw: ranking hands, choosing the winners, what the regulars throw away, and
 * whole games. The rule tests turn card numbers into a PokerHand through HandOf and call the
 * game's functions directly. The game tests run PlayFiveCardDraw on a TableVisit with typed keys
 * and a card list, then check the output, the balance and that keys and cards are used up. The
 * card list must follow the game's drawing order: five cards for each regular, five for the
 * caller, the caller's replacements, then those of the regulars in seat order.
 */
#include "gambling/five_card_draw.h"

#include <gtest/gtest.h>

#include "gambling/table_fixture.h"

namespace tusk::gambling {
namespace {

using namespace testing;

// The cards keep their given order, because the discard test below depends on positions; sorting
// is left to the code that needs it.
PokerHand HandOf(std::array<int, kHandSize> cards) {
  PokerHand hand;
  for (int i = 0; i < kHandSize; ++i) hand[i] = {CardRank(cards[i]), CardSuit(cards[i])};
  return hand;
}

// Category values run from the best down, so the first one that holds is the hand's best, whatever
// weaker ones would hold too. HoldsCategory is given the sorted hand, and high card is the
// fallback when nothing else matches.
HandCategory BestCategory(const PokerHand& hand) {
  PokerHand sorted = SortedHand(hand);
  for (int c = kRoyalFlush; c < kHighCard; ++c) {
    if (HoldsCategory(sorted, static_cast<HandCategory>(c))) return static_cast<HandCategory>(c);
  }
  return kHighCard;
}

TEST(FiveCardDraw, TheTenCategories) {
  struct Case {
    const char* what;
    std::array<int, kHandSize> cards;
    HandCategory category;
  };
  // Many hands are given out of order so that the result depends on sorting. Aces get rows of
  // their own because an ace can count low: A-2-3-4-5 is a straight here, whereas A-K-Q-J-10 in
  // mixed suits is only a high card, though the same ranks in one suit make a royal flush.
  const Case cases[] = {
      {"royal flush", {Spa(A), Spa(K), Spa(Q), Spa(J), Spa(10)}, kRoyalFlush},
      {"straight flush", {Hea(5), Hea(9), Hea(7), Hea(8), Hea(6)}, kStraightFlush},
      {"ace-low straight flush", {Clu(3), Clu(A), Clu(5), Clu(2), Clu(4)}, kStraightFlush},
      {"four of a kind", {Dia(7), Clu(7), Hea(7), Spa(7), Dia(K)}, kFourOfAKind},
      {"four aces", {Dia(A), Clu(A), Hea(K), Hea(A), Spa(A)}, kFourOfAKind},
      {"full house, three high", {Dia(K), Clu(K), Hea(K), Spa(2), Dia(2)}, kFullHouse},
      {"full house, three aces", {Dia(2), Clu(A), Hea(A), Spa(2), Dia(A)}, kFullHouse},
      {"flush", {Dia(2), Dia(5), Dia(9), Dia(J), Dia(K)}, kFlush},
      {"straight", {Dia(5), Clu(6), Hea(7), Spa(8), Dia(9)}, kStraight},
      {"ace-low straight", {Dia(A), Clu(2), Hea(3), Spa(4), Dia(5)}, kStraight},
      {"ace-high is no straight", {Dia(A), Clu(K), Hea(Q), Spa(J), Dia(10)}, kHighCard},
      {"no wrapping round", {Dia(Q), Clu(K), Hea(A), Spa(2), Dia(3)}, kHighCard},
      {"three of a kind", {Dia(7), Clu(7), Hea(7), Spa(K), Dia(2)}, kThreeOfAKind},
      {"three aces", {Dia(A), Clu(A), Hea(A), Spa(K), Dia(Q)}, kThreeOfAKind},
      {"three in the middle", {Dia(9), Clu(8), Hea(8), Spa(8), Dia(2)}, kThreeOfAKind},
      {"two pair", {Dia(K), Clu(K), Hea(2), Spa(2), Dia(Q)}, kTwoPair},
      {"pair", {Dia(7), Clu(7), Hea(K), Spa(Q), Dia(2)}, kPair},
      {"high card", {Dia(3), Clu(7), Hea(K), Spa(Q), Dia(2)}, kHighCard},
  };
  for (const Case& c : cases) EXPECT_EQ(BestCategory(HandOf(c.cards)), c.category) << c.what;
}

// A hand below every other: nine high, no pair, mixed suits.
const std::array<int, kHandSize> kLow = {Dia(2), Clu(4), Hea(6), Spa(8), Dia(9)};

// From three of a kind up, all holders of the best category win together, whatever their ranks.
// From two pair down, the paired cards or the top card decide, and equal values still share the
// win.
TEST(FiveCardDraw, TheHouseRuleAboveTwoPairTheHighestBelow) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::array<int, kHandSize>>> hands;  // seat index, cards
    HandCategory category;
    std::array<bool, kSeats> winners;
  };
  // The numbers in the descriptions add up the paired cards with an ace as 14: queens and jacks
  // give 12 + 12 + 11 + 11 = 46, kings and twos 13 + 13 + 2 + 2 = 30. The unpaired cards are left
  // out, so two pairs of sevens tie at 14 despite a king beside one and a queen beside the other.
  const Case cases[] = {
      {"a regular's flush beats the caller's three of a kind",
       {{0, {Dia(7), Clu(7), Hea(7), Spa(K), Dia(2)}},
        {1, {Clu(2), Clu(5), Clu(9), Clu(J), Clu(K)}}},
       kFlush,
       {false, true, false, false, false, false, false}},
      {"three twos and three aces both win",
       {{0, {Dia(2), Clu(2), Hea(2), Spa(K), Dia(5)}},
        {2, {Dia(A), Clu(A), Hea(A), Spa(3), Dia(4)}}},
       kThreeOfAKind,
       {true, false, true, false, false, false, false}},
      {"queens and jacks (46) beat kings and twos (30)",
       {{0, {Dia(K), Clu(K), Hea(2), Spa(2), Dia(5)}},
        {4, {Dia(Q), Clu(Q), Hea(J), Spa(J), Dia(3)}}},
       kTwoPair,
       {false, false, false, false, true, false, false}},
      {"kickers do not count",
       {{0, {Dia(7), Clu(7), Hea(K), Spa(3), Dia(5)}},
        {5, {Hea(7), Spa(7), Clu(Q), Spa(4), Clu(5)}}},
       kPair,
       {true, false, false, false, false, true, false}},
      {"a pair of aces (28) beats a pair of kings (26)",
       {{0, {Dia(K), Clu(K), Hea(3), Spa(4), Dia(6)}},
        {3, {Dia(A), Clu(A), Hea(5), Spa(7), Clu(9)}}},
       kPair,
       {false, false, false, true, false, false, false}},
      {"high card: only the top card counts, an ace as 14",
       {{0, {Dia(A), Clu(K), Hea(Q), Spa(J), Dia(10)}},
        {1, {Hea(A), Spa(9), Clu(7), Spa(5), Clu(3)}},
        {2, {Hea(K), Spa(Q), Clu(J), Spa(10), Clu(8)}}},
       kHighCard,
       {true, true, false, false, false, false, false}},
      {"only Slunk holds the best category",
       {{6, {Dia(J), Clu(J), Hea(4), Spa(7), Dia(8)}}},
       kPair,
       {false, false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    std::array<PokerHand, kSeats> hands;
    // Each seat gets a full hand first, since FindWinners looks at all seven; the case then
    // replaces only the seats it names.
    for (PokerHand& hand : hands) hand = HandOf(kLow);
    for (const auto& [seat, cards] : c.hands) hands[seat] = HandOf(cards);
    Showdown showdown = FindWinners(hands);
    EXPECT_EQ(showdown.category, c.category) << c.what;
    EXPECT_EQ(showdown.winners, c.winners) << c.what;
  }
}

TEST(FiveCardDraw, TheRegularsThrowAwayEveryUnmatchedCard) {
  struct Case {
    const char* what;
    std::array<int, kHandSize> cards;
    int taken;
  };
  // Only equal ranks save a card. A flush or a straight has none, so all five of its cards go,
  // while a full house keeps everything and four of a kind loses just the odd card.
  const Case cases[] = {
      {"no pair", {Dia(3), Clu(7), Hea(K), Spa(Q), Dia(2)}, 5},
      {"one pair", {Dia(7), Clu(3), Hea(K), Spa(7), Dia(2)}, 3},
      {"two pair", {Dia(K), Clu(2), Hea(2), Spa(K), Dia(Q)}, 1},
      {"three of a kind", {Dia(9), Clu(9), Hea(9), Spa(K), Dia(2)}, 2},
      {"full house", {Dia(K), Clu(2), Hea(K), Spa(2), Dia(K)}, 0},
      {"four of a kind", {Dia(7), Clu(7), Hea(7), Spa(7), Dia(K)}, 1},
      {"a flush", {Dia(2), Dia(5), Dia(9), Dia(J), Dia(K)}, 5},
      {"a straight", {Dia(5), Clu(6), Hea(7), Spa(8), Dia(9)}, 5},
  };
  for (const Case& c : cases) {
    std::array<bool, kHandSize> thrown = UnmatchedCards(HandOf(c.cards));
    EXPECT_EQ(std::count(thrown.begin(), thrown.end(), true), c.taken) << c.what;
  }
  // The count alone would not show which cards go. In 7, 3, K, 7, 2 the sevens at indexes 0 and 3
  // stay, which also shows that the flags follow the hand as dealt and not a sorted copy.
  EXPECT_EQ(UnmatchedCards(HandOf({Dia(7), Clu(3), Hea(K), Spa(7), Dia(2)})),
            (std::array<bool, kHandSize>{false, true, true, false, true}));
}

// In seat order: entry r belongs to seat r + 1, so Slunk, at index 5 here, is seat 6 in the winner
// flags.
const std::array<std::string, 6> kNames = {"Zezirod", "Zav", "ZURavaroz", "Tabula", "Bat", "Slunk"};

std::string RegularsTexts(const std::vector<int>& cards) {
  std::string out;
  for (size_t i = 0; i < cards.size(); ++i) out += (i == 0 ? "" : "`2/`0") + CardText(cards[i]);
  return out;
}

std::string CallerTexts(const std::vector<int>& cards) {
  std::string out;
  for (size_t i = 0; i < cards.size(); ++i) {
    // A ten is one character wider than the other ranks, so it gets one space less before it and
    // the cards stay under their place numbers.
    if (i > 0) out += CardRank(cards[i]) == 10 ? " " : "  ";
    out += CardText(cards[i]);
  }
  return out;
}

std::string HandBlock(const std::vector<int>& cards) {
  return "`2  1   2   3   4   5\n`0 --- --- --- --- ---\n`% " + CallerTexts(cards) + "\n";
}

TEST(FiveCardDraw, AWholeGameScreenByScreen) {
  // Slunk keeps four eights and wins alone; the caller trades the card in
  // place 3 twice and ends with a pair of tens.
  const std::vector<std::vector<int>> dealt = {
      {Dia(K), Clu(K), Dia(5), Clu(7), Hea(9)}, {Dia(A), Clu(A), Hea(A), Dia(4), Clu(4)},
      {Dia(2), Clu(3), Hea(6), Spa(7), Dia(J)}, {Dia(Q), Clu(Q), Clu(J), Hea(J), Clu(2)},
      {Dia(9), Clu(9), Spa(9), Dia(3), Clu(6)}, {Dia(8), Clu(8), Hea(8), Spa(8), Clu(5)},
      {Dia(7), Spa(10), Hea(7), Hea(K), Spa(2)}};
  std::vector<int> cards;
  for (const auto& hand : dealt) cards.insert(cards.end(), hand.begin(), hand.end());
  // A discarded card is replaced at once, so choosing place 3 twice throws away the new card as
  // well: the seven of hearts becomes the queen and then the ten.
  cards.insert(cards.end(), {Hea(Q), Hea(10)});                         // the caller's
  cards.insert(cards.end(), {Hea(3), Hea(4), Hea(5)});                  // Zezirod
  cards.insert(cards.end(), {Hea(2), Spa(3), Spa(4), Spa(5), Spa(6)});  // ZURavaroz
  cards.insert(cards.end(), {Dia(6), Spa(Q), Spa(K), Spa(J)});          // Tabula, Bat, Slunk
  // New cards land in the places of the discarded ones. Bat, for example, keeps three nines and
  // gets the queen and king of spades in the last two places.
  const std::vector<std::vector<int>> final_hands = {
      {Dia(K), Clu(K), Hea(3), Hea(4), Hea(5)},  dealt[1],
      {Hea(2), Spa(3), Spa(4), Spa(5), Spa(6)},  {Dia(Q), Clu(Q), Clu(J), Hea(J), Dia(6)},
      {Dia(9), Clu(9), Spa(9), Spa(Q), Spa(K)},  {Dia(8), Clu(8), Hea(8), Spa(8), Spa(J)},
      {Dia(7), Spa(10), Hea(10), Hea(K), Spa(2)}};

  // 7 is refused as a number of cards and 9 as a place, so each is asked again. After the two
  // valid threes come six pauses for the regulars and one for the payout, then n to stop.
  TableVisit v(
      "yx10\r7293"
      "3xxxxxxxn",
      cards);
  PlayFiveCardDraw(v.visit);
  EXPECT_EQ(v.term.keys_read, 18);
  EXPECT_FALSE(v.term.keys_ran_out);
  EXPECT_EQ(v.random.CardsLeft(), 0u);
  EXPECT_EQ(v.visit.CoinBalance, 90);
  EXPECT_EQ(v.caller().TableGamesLeft, 4);

  std::string want = " \n`2You need rules? `![`2Y`0/`2N`!] \f" +
                     Lines({"`0Five Card Draw is a game of luck and skill.  You are dealt",
                            "five cards at the beginning of each game.  You are given a",
                            "chance to discard from 0 to 5 cards once in the game.  The",
                            "goal is to get the highest hand possible.", "",
                            "However, at Tuskgrave's Bar, the rules are slightly",
                            "modified.  Nobody likes to be a loser - the last time Zav",
                            "lost, he shot and killed 4 people.  So, if you get at least",
                            "three of a kind, it doesn't matter what card you have,",
                            "everyone with three of a kind will win.  However, if you",
                            "have a two pair or lower, the highest wins!", ""}) +
                     kMore;
  want += "\f" +
          Lines({"`%        Bet whatever you want.  If you win, you get it times 6 back.",
                 "`%        If you tie, you'll split the winnings.", "",
                 "`2You have `%100 `2in BarCoins."}) +
          "`2Your Bet? `0(`%0 `2to quit`0) `%`%10\n";
  want += ShuffleText();
  want += "\f`%Five Card Draw...\n \n";
  for (const std::string& name : kNames) want += "`#" + name + "`!: \n`3Covered Cards\n";
  want += " \n`%Barak`!: \n" + HandBlock(dealt[6]);
  const std::string discard = " \n`2Discard How Many Cards? ";
  const std::string place = " \n`2Enter the number of the card you want to discard: ";
  want += discard + discard + "`52 \n";
  // The colour code after the prompt is written once for each discard. It therefore stands before
  // the repeated prompt here, and directly before the echoed 3 in the next line.
  want += place + "`%" + place + "`53";
  want += place + "`%`53";
  want += "\f";
  // These follow from the dealt hands: three cards beside Zezirod's kings, none from Zav's full
  // house, all five of ZURavaroz's. They add up to the twelve cards listed for the regulars'
  // draws.
  const int taken[] = {3, 0, 5, 1, 2, 1};
  for (int r = 0; r < 6; ++r) {
    // A regular who takes 0 cards still gets a line and a pause.
    want += " \n`0" + kNames[r] + " `2takes `%" + std::to_string(taken[r]) + " `2cards.\n" + kMore;
  }
  want += "\f`%Final Standings...\n \n";
  for (int r = 0; r < 6; ++r) {
    // Only winners have their category shown. Zav's full house and Bat's three nines are plain
    // losers, because the rule that all holders win applies within the best category alone.
    want += "`9" + kNames[r] + "`!:  `#" + (r == 5 ? "`%Four of a Kind" : "Loser!") + "\n`0" +
            RegularsTexts(final_hands[r]) + "\n";
  }
  want += " \n`!Barak`0: `#Loser!\n" + HandBlock(final_hands[6]) + " \n \n";
  want += std::string("`0You won nothing!\n") + kMore;
  want += " \n`2Wanna play again? `0[`2Y`0/`2N`0] \n";
  EXPECT_EQ(v.term.output, want);
}

TEST(FiveCardDraw, AWinSharedWithOneRegularPaysThreeTimesTheBet) {
  // The caller's three twos and Zav's three aces; every other regular keeps
  // two pair.
  const std::vector<int> cards = {Dia(K), Clu(K),  Dia(Q),  Clu(Q), Clu(3), Dia(A), Clu(A), Hea(A),
                                  Dia(J), Dia(10), Hea(K),  Spa(K), Hea(Q), Spa(Q), Hea(3), Clu(J),
                                  Hea(J), Clu(10), Hea(10), Spa(3), Dia(9), Clu(9), Dia(8), Clu(8),
                                  Dia(5), Dia(7),  Clu(7),  Clu(6), Hea(6), Clu(5), Dia(2), Clu(2),
                                  Hea(2), Spa(5),  Spa(9),  // the caller's
                                  Clu(4), Dia(3),  Dia(4),  Hea(4), Spa(4), Dia(6), Hea(8)};
  TableVisit v("n10\r0xxxxxxxn", cards);
  PlayFiveCardDraw(v.visit);
  EXPECT_EQ(v.term.keys_read, 13);
  EXPECT_EQ(v.random.CardsLeft(), 0u);
  // 100 coins less the bet of 10, plus 30 for a win shared with one regular.
  EXPECT_EQ(v.visit.CoinBalance, 120);
  const std::string& out = v.term.output;
  EXPECT_NE(out.find("`50 \n"), std::string::npos) << "no place is asked for";
  EXPECT_EQ(out.find("Enter the number"), std::string::npos);
  // Tabula's two pair counts as a loss here, as a better category is on the table.
  for (const char* line : {"`0Zezirod `2takes `%1 `2cards.\n", "`0Zav `2takes `%2 `2cards.\n",
                           "`9Zav`!:  `#`%Three of a Kind\n", "`9Tabula`!:  `#Loser!\n",
                           "`!Barak`0: `#`%Three of a Kind\n", "`0You win `%30 `0BarCoins!\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tusk::gambling
