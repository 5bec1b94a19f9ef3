// Five Card Draw with the house rule: from three of a kind upwards every
// holder of the best category at the table wins; from two pair downwards
// the highest hand in the category wins.
#pragma once

#include <array>
#include <string>

#include "gambling/cards.h"
#include "visit/visit.h"

namespace tusk::gambling {

inline constexpr int kHandSize = 5;

struct PokerCard {
  int rank = 0;  // 1 ace .. 13 king
  int suit = 0;  // 1..4
};
using PokerHand = std::array<PokerCard, kHandSize>;

enum HandCategory {
  kRoyalFlush = 1,
  kStraightFlush,
  kFourOfAKind,
  kFullHouse,
  kFlush,
  kStraight,
  kThreeOfAKind,
  kTwoPair,
  kPair,
  kHighCard,
};

// The hand ordered by rank from high to low with the aces last.
PokerHand SortedHand(const PokerHand& hand);

// Whether a sorted hand holds the category; every hand holds kHighCard.
bool HoldsCategory(const PokerHand& sorted, HandCategory category);

// The best category any seat holds and the seats that win with it.
struct Showdown {
  HandCategory category = kHighCard;
  std::array<bool, kSeats> winners{};
};
Showdown FindWinners(const std::array<PokerHand, kSeats>& hands);

// The places a regular throws away: every card no other card of the dealt
// hand matches in rank.
std::array<bool, kHandSize> UnmatchedCards(const PokerHand& hand);

// Plays Five Card Draw games one after another until the caller bets 0,
// says no to another game or has no games left.
void PlayFiveCardDraw(visit::Visit& visit);

}  // namespace tusk::gambling
