/*
 * Checks how the numbers 1 to 52 map to suits and ranks, and how cards are drawn from the deck and
 * put back. In the deck, place n holds n while the card is there and 0 once it is dealt. DrawCard
 * picks places until it meets a card, and after 52 misses it refills the deck and goes on; the
 * scripted picks steer it to either side of that limit.
 */
#include "gambling/cards.h"

#include <gtest/gtest.h>

#include "gambling/table_fixture.h"

namespace tusk::gambling {
namespace {

using testing::TableVisit;

TEST(CardText, RankInWhiteThenTheSuitGlyphAsOneByte) {
  struct Case {
    int card;
    std::string text;
  };
  const Case cases[] = {
      {1, "`%A`$\x04"},   {13, "`%K`$\x04"},  {14, "`%A`0\x05"}, {23, "`%10`0\x05"},
      {27, "`%A`@\x03"},  {36, "`%10`@\x03"}, {40, "`%A`7\x06"}, {52, "`%K`7\x06"},
      {10, "`%10`$\x04"}, {49, "`%10`7\x06"}, {2, "`%2`$\x04"},  {37, "`%J`@\x03"},
      {51, "`%Q`7\x06"},
  };
  for (const Case& c : cases) EXPECT_EQ(CardText(c.card), c.text) << c.card;
}

TEST(CardRank, CountsFromTheAceInEverySuit) {
  struct Case {
    int card, rank, suit;
  };
  // The first and last card of each suit, where an error of one would show: card = 13 * (suit - 1)
  // + rank, so 26 is rank 13 of suit 2 and 27 starts suit 3.
  const Case cases[] = {{1, 1, 1},  {13, 13, 1}, {14, 1, 2}, {26, 13, 2},
                        {27, 1, 3}, {39, 13, 3}, {40, 1, 4}, {52, 13, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(CardRank(c.card), c.rank) << c.card;
    EXPECT_EQ(CardSuit(c.card), c.suit) << c.card;
    EXPECT_EQ(CardOf(c.rank, c.suit), c.card) << c.card;
  }
}

// A deck with only card 30 left.
CardDeck DeckWithOnly(int card) {
  CardDeck deck{};
  deck[card] = static_cast<uint8_t>(card);
  return deck;
}

TEST(DrawCard, FindsTheLastCardWithinFiftyTwoPicks) {
  std::vector<int> picks(51, 5);  // card 5, dealt: 51 misses
  // The 52nd pick finds the card; one more miss would have brought a refill.
  picks.push_back(30);
  TableVisit v("", picks);
  CardDeck deck = DeckWithOnly(30);
  EXPECT_EQ(DrawCard(v.visit, deck, true), 30);
  EXPECT_EQ(deck[30], 0);
  EXPECT_EQ(deck[5], 0) << "no refill";
  EXPECT_EQ(v.term.output, "");
}

TEST(DrawCard, FiftyTwoMissesRefillTheWholeDeckAnnouncedOrSilent) {
  for (bool announce : {true, false}) {
    std::vector<int> picks(52, 5);  // 52 misses on dealt card 5
    picks.push_back(5);             // after the refill card 5 is there again
    TableVisit v("", picks);
    CardDeck deck = DeckWithOnly(30);
    EXPECT_EQ(DrawCard(v.visit, deck, announce), 5) << announce;
    EXPECT_EQ(v.term.output, announce ? "`$Shuffling Deck...\n" : "") << announce;
    // No card is marked as held in this deck, so the refill restores all 52 places and the next
    // pick then empties place 5.
    for (int n = 1; n <= kCards; ++n) {
      if (n != 5) {
        EXPECT_EQ(deck[n], n) << n;
      }
    }
    EXPECT_EQ(v.random.CardsLeft(), 0u);
  }
}

TEST(DrawCard, NeverDealsACardTwiceBeforeARefill) {
  TableVisit v("", {});  // the sweep: every pick in turn
  CardDeck deck;
  FillDeck(deck);
  std::vector<bool> seen(kCards + 1, false);
  for (int i = 0; i < kCards; ++i) {
    int card = DrawCard(v.visit, deck, true);
    // These checks stop the test before a bad number is used as an index into seen.
    ASSERT_GE(card, 1);
    ASSERT_LE(card, kCards);
    EXPECT_FALSE(seen[card]) << card;
    seen[card] = true;
  }
  EXPECT_EQ(v.term.output, "");
  DrawCard(v.visit, deck, true);  // the deck is empty: refilled
  EXPECT_EQ(v.term.output, "`$Shuffling Deck...\n");
}

TEST(ShuffleScreen, SixPassesThenTheCallerTakesSeatOne) {
  TableVisit v("", {});
  v.caller().Name = "Bad\x1b[2JName";
  CardDeck deck{};
  SeatNames seats;
  ShuffleScreen(v.visit, deck, seats, {"a", "b", "c", "d", "e", "f"});
  EXPECT_EQ(v.term.output, testing::ShuffleText());
  // The escape byte in the caller's name comes out as a dot.
  EXPECT_EQ(seats, (SeatNames{"Bad.[2JName", "a", "b", "c", "d", "e", "f"}));
  for (int n = 1; n <= kCards; ++n) EXPECT_EQ(deck[n], n);
}

}  // namespace
}  // namespace tusk::gambling
