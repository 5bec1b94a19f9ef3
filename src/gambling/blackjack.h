// Blackjack against six regulars who each hit below a threshold of their
// own; the caller is paid by how many regulars share the win.
#pragma once

#include <array>
#include <string>

#include "gambling/cards.h"
#include "visit/visit.h"

namespace tusk::gambling {

inline constexpr int kBlackjackPlaces = 5;

// One seat's cards at the Blackjack table.
struct BlackjackHand {
  std::array<std::string, kBlackjackPlaces> texts;  // as shown; empty: no card
  std::array<int, kBlackjackPlaces> values{};       // 0: no card; ace 1, faces 10
  bool out = false;                                 // stayed, went over 21 or holds a natural
};

// The table of one game.
struct BlackjackTable {
  SeatNames names;
  std::array<BlackjackHand, kSeats> hands;  // index 0 the caller
  CardDeck deck{};
  int32_t bet = 0;
  bool charlie = false;  // a regular made a Five Card Charlie
};

enum class PassesEnd { kAllOut, kRegularCharlie, kCallerCharlie };

// The turns after the caller's first choice, until every seat is out or a
// Five Card Charlie ends the game (the caller's is paid at once).
PassesEnd PlayPasses(visit::Visit& visit, BlackjackTable& t);

// Ace 1, pip cards their number, jack, queen and king 10.
int BlackjackValue(int card);

// The sum of the hand with every ace as 1; how the regulars are judged.
int RawTotal(const BlackjackHand& hand);

// The raw total with an ace as 11 wherever that stays at 21 or below.
int CallerFinalTotal(const BlackjackHand& hand);

// An ace and a ten-valued card as the first two cards.
bool IsNatural(const BlackjackHand& hand);

// The caller's first two cards' sum as shown after the deal: "(8 or 18)".
std::string SumText(int value_1, int value_2);

// Plays Blackjack games one after another until the caller bets 0, says no
// to another game or has no games left.
void PlayBlackjack(visit::Visit& visit);

}  // namespace tusk::gambling
