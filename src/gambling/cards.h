// The 52 cards the table's games share: their numbers, their text on the
// screen, the deck with its refill after 52 misses, and the opening screen
// that fills the deck and seats the regulars.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "visit/visit.h"

namespace tusk::gambling {

inline constexpr int kCards = 52;
inline constexpr int kSeats = 7;     // seat 1 (index 0) is the caller
inline constexpr int kRegulars = 6;  // seats 2..7 (indexes 1..6)
inline constexpr size_t kNameWidth = 20;

// Card numbers 1..52: diamonds 1..13, clubs 14..26, hearts 27..39,
// spades 40..52, each suit from the ace up to the king.
enum Suit { kDiamonds = 1, kClubs = 2, kHearts = 3, kSpades = 4 };

// 1 ace, 2..10 the pip cards, 11 jack, 12 queen, 13 king.
int CardRank(int card);
// The suit index 1..4.
int CardSuit(int card);
// The card number of a rank and suit.
int CardOf(int rank, int suit);

// The rank in white, then the suit glyph (CP437 bytes 3..6) in its colour.
std::string CardText(int card);

// Entry n (1..52) holds n while card n is in the deck and 0 once it is dealt.
using CardDeck = std::array<uint8_t, kCards + 1>;

void FillDeck(CardDeck& deck);

// A random card still in the deck. After 52 picks in a row that hit dealt
// cards the whole deck is filled again, also with the cards players hold,
// and the refill is announced when `announce` is set.
int DrawCard(visit::Visit& visit, CardDeck& deck, bool announce);

// The seats' names: index 0 the caller, 1..6 the regulars.
using SeatNames = std::array<std::string, kSeats>;
using RegularNames = std::array<const char*, kRegulars>;

// The opening screen of a game: six passes of a cleared screen with the
// shuffling line, the deck filled and the regulars seated; then the
// caller's name (as it may be shown) takes seat 1.
void ShuffleScreen(visit::Visit& visit, CardDeck& deck, SeatNames& seats,
                   const RegularNames& regulars);

// The caller's record name as it may be shown at the table.
std::string CallerName(visit::Visit& visit);

}  // namespace tusk::gambling
