// The 52 cards the table's games share: their numbers, their text on the
// screen, the deck with its refill after 52 misses (which leaves out the
// cards still held), and the opening screen that fills the deck and seats
// the regulars.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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

// The deck of one game. Entry n (1..52) holds n while card n is in the deck
// and 0 once it is dealt; `held` marks the dealt cards that are still in a
// hand in play, which a refill leaves out.
struct CardDeck {
  std::array<uint8_t, kCards + 1> cards{};
  std::array<bool, kCards + 1> held{};

  uint8_t& operator[](size_t n) { return cards[n]; }
  uint8_t operator[](size_t n) const { return cards[n]; }
};

// Every card in the deck, none held.
void FillDeck(CardDeck& deck);

// A random card still in the deck; it is held from now on. After 52 picks
// in a row that hit dealt cards the deck is filled again with every card
// that is not held (announced when `announce` is set), so a card never
// stands in two hands at once. Only if every card were held would the
// whole deck come back.
int DrawCard(visit::Visit& visit, CardDeck& deck, bool announce);

// The game tells the deck that `card` has left the hand that held it (a
// discard, a card traded away, the last round's card): a refill may put it
// back. Any other number is ignored.
void ReleaseCard(CardDeck& deck, int card);

// The seats' names: index 0 the caller, 1..6 the regulars.
using SeatNames = std::array<std::string, kSeats>;
using RegularNames = std::array<const char*, kRegulars>;

// The opening screen of a game: six passes of a cleared screen with the
// shuffling line, the deck filled and the regulars seated; then the
// caller's name (as it may be shown) takes seat 1.
void ShuffleScreen(visit::Visit& visit, CardDeck& deck, SeatNames& seats,
                   const RegularNames& regulars);

// A hand's card texts one after another, as a row of the table shows them.
std::string JoinedTexts(std::span<const std::string> texts);

// The caller's record name as it may be shown at the table.
std::string CallerName(visit::Visit& visit);

}  // namespace tusk::gambling
