// Elimination: every round each player still in holds one card, the
// holders of the lowest card lose points, and the caller is paid by the
// place in which they leave the game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gambling/cards.h"
#include "visit/visit.h"

namespace tusk::gambling {

inline constexpr int kStartingPoints = 13;

// One round's seats as the scoring sees them.
struct EliminationSeat {
  int points = kStartingPoints;  // 0 or below: out of the game
  int rank = 0;                  // this round's card; an ace counts as 14
};

// Flags the seats still in that hold the lowest rank (an ace is high). The
// ranks of the seats are turned from 1 to 14 for aces on the way.
std::array<bool, kSeats> LowestCardHolders(std::array<EliminationSeat, kSeats>& seats);

// The points the lowest card costs: its rank, 10 for a face card or an ace.
int LossOf(int low_rank);

// "A", "A, and B", "A, B, and C" for the losers in seat order.
std::string LosersText(const std::vector<std::string>& names);

// The caller's prize for a final place: 200%, 150% or 100% of the bet for
// the first three places, nothing below.
int32_t PlacePrize(int32_t bet, int place);

// Plays Elimination games one after another until the caller bets 0, says
// no to another game or has no games left.
void PlayElimination(visit::Visit& visit);

}  // namespace tusk::gambling
