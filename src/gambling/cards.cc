#include "gambling/cards.h"

#include "terminal/text.h"

namespace tusk::gambling {

namespace {

constexpr std::array<const char*, 14> kRankTexts = {
    "", "`%A", "`%2", "`%3", "`%4", "`%5", "`%6", "`%7", "`%8", "`%9", "`%10", "`%J", "`%Q", "`%K",
};

// Suit colour codes and CP437 glyphs, by suit index.
constexpr std::array<const char*, 5> kSuitTexts = {
    "", "`$\x04", "`0\x05", "`@\x03", "`7\x06",
};

constexpr int kShufflePasses = 6;

}  // namespace

int CardRank(int card) {
  while (card > 13) card -= 13;
  return card;
}

int CardSuit(int card) { return (card - 1) / 13 + 1; }

int CardOf(int rank, int suit) { return (suit - 1) * 13 + rank; }

std::string CardText(int card) {
  if (card < 1 || card > kCards) return "";
  return std::string(kRankTexts[CardRank(card)]) + kSuitTexts[CardSuit(card)];
}

void FillDeck(CardDeck& deck) {
  deck.cards[0] = 0;
  deck.held = {};
  for (int n = 1; n <= kCards; ++n) deck.cards[n] = static_cast<uint8_t>(n);
}

namespace {

// Puts back every card that no hand in play holds. Were every card held
// (no game of the table comes near it), the whole deck comes back, so that
// a draw still ends.
void Refill(CardDeck& deck) {
  bool any = false;
  for (int n = 1; n <= kCards; ++n) {
    if (deck.held[n]) continue;
    deck.cards[n] = static_cast<uint8_t>(n);
    any = true;
  }
  if (!any) FillDeck(deck);
}

}  // namespace

int DrawCard(visit::Visit& visit, CardDeck& deck, bool announce) {
  int misses = 0;
  for (;;) {
    if (misses == kCards) {
      if (announce) terminal::WriteCodedLine(visit.term, "`$Shuffling Deck...");
      Refill(deck);
      misses = 0;
    }
    ++misses;
    int card = visit.random.Next(kCards) + 1;
    if (deck.cards[card] != 0) {
      deck.cards[card] = 0;
      deck.held[card] = true;
      return card;
    }
  }
}

void ReleaseCard(CardDeck& deck, int card) {
  if (card >= 1 && card <= kCards) deck.held[card] = false;
}

void ShuffleScreen(visit::Visit& visit, CardDeck& deck, SeatNames& seats,
                   const RegularNames& regulars) {
  for (int pass = 0; pass < kShufflePasses; ++pass) {
    visit.term.ClearScreen();
    terminal::WriteCodedLine(visit.term, "`$Shuffling...");
    FillDeck(deck);
    for (int r = 0; r < kRegulars; ++r) seats[r + 1] = regulars[r];
  }
  seats[0] = CallerName(visit);
}

std::string JoinedTexts(std::span<const std::string> texts) {
  std::string out;
  for (const std::string& text : texts) out += text;
  return out;
}

std::string CallerName(visit::Visit& visit) {
  return terminal::ShownText(visit.Caller().Name.substr(0, kNameWidth));
}

}  // namespace tusk::gambling
