#include "gambling/five_card_draw.h"

#include <algorithm>

#include "gambling/game_steps.h"
#include "terminal/text.h"
#include "visit/safe_answers.h"

namespace tusk::gambling {

namespace {

using terminal::BlankLine;
using terminal::kBlankLine;
using terminal::WaitMore;
using terminal::WriteCoded;
using terminal::WriteCodedLine;

constexpr RegularNames kRegularNames = {"Zezirod", "Zav", "ZURavaroz", "Tabula", "Bat", "Slunk"};

constexpr ScreenLines kRules = {
    "`0Five Card Draw is a game of luck and skill.  You are dealt",
    "five cards at the beginning of each game.  You are given a",
    "chance to discard from 0 to 5 cards once in the game.  The",
    "goal is to get the highest hand possible.",
    kBlankLine,
    "However, at Tuskgrave's Bar, the rules are slightly",
    "modified.  Nobody likes to be a loser - the last time Zav",
    "lost, he shot and killed 4 people.  So, if you get at least",
    "three of a kind, it doesn't matter what card you have,",
    "everyone with three of a kind will win.  However, if you",
    "have a two pair or lower, the highest wins!",
    kBlankLine,
};

// By category, 1..10.
constexpr std::array<const char*, kHighCard + 1> kCategoryTexts = {
    "",
    "`%Royal Flush",
    "`%Straight Flush",
    "`%Four of a Kind",
    "`%Full House",
    "`%Flush",
    "`%Straight",
    "`%Three of a Kind",
    "`%Two Pair",
    "`%Pair",
    "`%High Card",
};

constexpr int kCaller = 0;
// Used only for comparing hands, where it puts the ace above the king's 13; a PokerCard keeps its
// ace as rank 1.
constexpr int kAceHigh = 14;

struct Table {
  SeatNames names;
  std::array<PokerHand, kSeats> hands;  // in dealt order, places 1..5
  std::array<std::array<std::string, kHandSize>, kSeats> texts;
  CardDeck deck{};
};

// The regulars' cards are shown run together, split by slashes.
std::string RegularCardText(int place, int card) {
  return (place == 0 ? "" : "`2/`0") + CardText(card);
}

// The caller's cards stand under the numbers of the hand block's header.
std::string CallerCardText(int place, int card) {
  if (place == 0) return CardText(card);
  // A ten's rank is two digits wide, so it gets one leading space instead of two, which keeps the
  // cards after it in their columns.
  return (CardRank(card) == 10 ? " " : "  ") + CardText(card);
}

// Places count from 0 here. Hands and texts are written nowhere else, so the screen and the
// scoring agree; the deck is not told about the card overwritten, which is left to ReplaceCard.
void PutCard(Table& t, int seat, int place, int card) {
  t.hands[seat][place] = {CardRank(card), CardSuit(card)};
  t.texts[seat][place] =
      seat == kCaller ? CallerCardText(place, card) : RegularCardText(place, card);
}

void WriteCallerHand(visit::Visit& visit, const Table& t) {
  WriteCodedLine(visit.term, "`2  1   2   3   4   5");
  WriteCodedLine(visit.term, "`0 --- --- --- --- ---");
  WriteCodedLine(visit.term, "`% " + JoinedTexts(t.texts[kCaller]));
}

void Deal(visit::Visit& visit, Table& t) {
  visit.term.ClearScreen();
  WriteCodedLine(visit.term, "`%Five Card Draw...");
  BlankLine(visit.term);
  for (int seat = 1; seat < kSeats; ++seat) {
    for (int place = 0; place < kHandSize; ++place) {
      PutCard(t, seat, place, DrawCard(visit, t.deck, false));
    }
    WriteCodedLine(visit.term, "`#" + t.names[seat] + "`!: ");
    WriteCodedLine(visit.term, "`3Covered Cards");
  }
  BlankLine(visit.term);
  WriteCodedLine(visit.term, "`%" + t.names[kCaller] + "`!: ");
  for (int place = 0; place < kHandSize; ++place) {
    PutCard(t, kCaller, place, DrawCard(visit, t.deck, true));
  }
  WriteCallerHand(visit, t);
}

// A digit key from `low` to 5, the prompt repeated on a new line until then;
// 0 when the question is declined after a cut.
int AskDigit(visit::Visit& visit, const char* prompt, char low, bool white, visit::Prompt safe) {
  WriteCoded(visit.term, prompt);
  if (white) visit.term.SetColour(15);
  for (;;) {
    int key = visit.term.ReadKey(visit::SafeKey(safe));
    if (key == terminal::kNoAnswer) return 0;
    if (key >= low && key <= '5') {
      WriteCoded(visit.term, "`5" + terminal::KeyEcho(key));
      return key - '0';
    }
    BlankLine(visit.term);
    WriteCoded(visit.term, prompt);
  }
}

// The card in a place is thrown away for a new one; the deck may put the
// old one back at a refill only once the new one is dealt, so a discard is
// never drawn straight back into its own place.
void ReplaceCard(visit::Visit& visit, Table& t, int seat, int place) {
  // Copied before PutCard writes over the place. The table keeps no card numbers, so CardOf works
  // the old one out again from its rank and suit.
  const PokerCard old = t.hands[seat][place];
  // The seven hands hold 35 cards, the old one among them, so a refill during this draw brings
  // back the other 17.
  PutCard(t, seat, place, DrawCard(visit, t.deck, false));
  ReleaseCard(t.deck, CardOf(old.rank, old.suit));
}

void CallerDiscards(visit::Visit& visit, Table& t) {
  BlankLine(visit.term);
  int count =
      AskDigit(visit, "`2Discard How Many Cards? ", '0', false, visit::Prompt::kDiscardCount);
  BlankLine(visit.term);
  for (int i = 0; i < count; ++i) {
    BlankLine(visit.term);
    int place = AskDigit(visit, "`2Enter the number of the card you want to discard: ", '1', true,
                         visit::Prompt::kDiscardCard);
    if (place == 0) return;  // the discards not yet named are not made
    ReplaceCard(visit, t, kCaller, place - 1);
  }
}

void RegularsDiscard(visit::Visit& visit, Table& t) {
  visit.term.ClearScreen();
  for (int seat = 1; seat < kSeats; ++seat) {
    // Chosen once from the dealt hand, so the cards drawn below do not change the choice. 9 9 4 13
    // 2 throws away the last three; a dealt straight has no matching ranks and goes back whole.
    std::array<bool, kHandSize> thrown = UnmatchedCards(t.hands[seat]);
    int taken = 0;
    for (int place = 0; place < kHandSize; ++place) {
      if (!thrown[place]) continue;
      ReplaceCard(visit, t, seat, place);
      ++taken;
    }
    BlankLine(visit.term);
    WriteCodedLine(visit.term,
                   "`0" + t.names[seat] + " `2takes `%" + std::to_string(taken) + " `2cards.");
    WaitMore(visit.term);
  }
}

std::string ResultText(const Showdown& showdown, int seat) {
  return showdown.winners[seat] ? std::string("`#") + kCategoryTexts[showdown.category]
                                : std::string("`#Loser!");
}

void FinalStandings(visit::Visit& visit, const Table& t, const Showdown& showdown) {
  visit.term.ClearScreen();
  WriteCodedLine(visit.term, "`%Final Standings...");
  BlankLine(visit.term);
  for (int seat = 1; seat < kSeats; ++seat) {
    WriteCoded(visit.term, "`9" + t.names[seat] + "`!:  ");
    WriteCodedLine(visit.term, ResultText(showdown, seat));
    WriteCodedLine(visit.term, "`0" + JoinedTexts(t.texts[seat]));
  }
  BlankLine(visit.term);
  WriteCoded(visit.term, "`!" + t.names[kCaller] + "`0: ");
  WriteCodedLine(visit.term, ResultText(showdown, kCaller));
  WriteCallerHand(visit, t);
  BlankLine(visit.term);
  BlankLine(visit.term);
}

void PlayOneGame(visit::Visit& visit, int32_t bet) {
  Table t;
  visit.random.Reseed();
  ShuffleScreen(visit, t.deck, t.names, kRegularNames);
  Deal(visit, t);
  // The caller goes first, while the dealt hand is still on the screen, which RegularsDiscard
  // clears. The caller's new cards are first shown by FinalStandings.
  CallerDiscards(visit, t);
  RegularsDiscard(visit, t);
  Showdown showdown = FindWinners(t.hands);
  FinalStandings(visit, t, showdown);
  // Starts past the caller's entry, as PaySharedWin takes the number of regulars alone.
  int regulars =
      static_cast<int>(std::count(showdown.winners.begin() + 1, showdown.winners.end(), true));
  PaySharedWin(visit, bet, showdown.winners[kCaller], regulars);
}

// How many cards of the hand share each card's rank, itself included.
std::array<int, kHandSize> RankCounts(const PokerHand& hand) {
  std::array<int, kHandSize> counts{};
  for (int i = 0; i < kHandSize; ++i) {
    for (const PokerCard& other : hand) counts[i] += other.rank == hand[i].rank;
  }
  return counts;
}

// Counts the cards that have a match and halves them: four cards give 2 pairs, two give 1. Three
// of a kind also gives 3 / 2 = 1 and a full house 5 / 2 = 2, so the result means pairs only once
// the better categories are ruled out.
int PairCount(const PokerHand& hand) {
  std::array<int, kHandSize> counts = RankCounts(hand);
  return static_cast<int>(
             std::count_if(counts.begin(), counts.end(), [](int c) { return c > 1; })) /
         2;
}

// Pairs are compared by the ranks of their paired cards (aces high); the
// odd cards do not count.
int PairedSum(const PokerHand& hand) {
  std::array<int, kHandSize> counts = RankCounts(hand);
  int sum = 0;
  for (int i = 0; i < kHandSize; ++i) {
    // Both cards of a pair are added: 9 9 4 4 13 gives 9 + 9 + 4 + 4 = 26, and a pair of aces
    // gives 28.
    if (counts[i] > 1) sum += hand[i].rank == 1 ? kAceHigh : hand[i].rank;
  }
  return sum;
}

// A high card hand counts only its top card, an ace as 14.
int TopCard(const PokerHand& sorted) {
  // Needs a sorted hand, where an ace lies last and not first: 13 9 6 4 1 gives 14, 13 9 6 4 2
  // gives 13.
  return sorted[kHandSize - 1].rank == 1 ? kAceHigh : sorted[0].rank;
}

}  // namespace

// Sorts a copy, so the caller's hand keeps its dealt order. 1 9 13 4 9 becomes 13 9 9 4 1, with
// equal ranks side by side as HoldsCategory needs them.
PokerHand SortedHand(const PokerHand& hand) {
  PokerHand sorted = hand;
  auto key = [](const PokerCard& c) { return c.rank == 1 ? 0 : c.rank; };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const PokerCard& a, const PokerCard& b) { return key(a) > key(b); });
  return sorted;
}

// Tells nothing about better categories: four of a kind also passes as three of a kind. The tests
// compare neighbouring cards, so an unsorted hand would be misjudged.
bool HoldsCategory(const PokerHand& sorted, HandCategory category) {
  const int r1 = sorted[0].rank, r2 = sorted[1].rank, r3 = sorted[2].rank, r4 = sorted[3].rank,
            r5 = sorted[4].rank;
  const bool suited = std::all_of(sorted.begin(), sorted.end(),
                                  [&](const PokerCard& c) { return c.suit == sorted[0].suit; });
  // The ace, sorted last, is the low end of a run: 5 4 3 2 1 passes. 13 12 11 10 1 does not, so
  // the royal flush checks its ranks by itself.
  const bool run = r2 == r1 - 1 && r3 == r1 - 2 && r4 == r1 - 3 && r5 == r1 - 4;
  switch (category) {
    case kRoyalFlush:
      return suited && r1 == 13 && r2 == 12 && r3 == 11 && r4 == 10 && r5 == 1;
    case kStraightFlush:
      return suited && run;
    case kFourOfAKind:
      return (r1 == r2 && r2 == r3 && r3 == r4) || (r2 == r3 && r3 == r4 && r4 == r5);
    case kFullHouse:
      // The three may be the higher or the lower rank, as in 9 9 9 4 4 and 9 9 4 4 4.
      return (r1 == r2 && r2 == r3 && r4 == r5) || (r1 == r2 && r3 == r4 && r4 == r5);
    case kFlush:
      return suited;
    case kStraight:
      return run;
    case kThreeOfAKind:
      return (r1 == r2 && r2 == r3) || (r2 == r3 && r3 == r4) || (r3 == r4 && r4 == r5);
    case kTwoPair:
      return PairCount(sorted) == 2;
    case kPair:
      return PairCount(sorted) == 1;
    case kHighCard:
      return true;
  }
  return false;
}

Showdown FindWinners(const std::array<PokerHand, kSeats>& hands) {
  std::array<PokerHand, kSeats> sorted;
  for (int seat = 0; seat < kSeats; ++seat) sorted[seat] = SortedHand(hands[seat]);
  Showdown result;
  // Better categories have smaller numbers. The last one, kHighCard, fits any hand, so the loop
  // ends with at least one winner.
  for (int c = kRoyalFlush; c <= kHighCard; ++c) {
    result.category = static_cast<HandCategory>(c);
    bool any = false;
    for (int seat = 0; seat < kSeats; ++seat) {
      result.winners[seat] = HoldsCategory(sorted[seat], result.category);
      any = any || result.winners[seat];
    }
    if (any) break;
  }
  // Up to here strength within the category is not looked at: three 4s share the win with three
  // kings.
  if (result.category < kTwoPair) return result;
  // Within two pair, pair and high card only the highest hands win.
  std::array<int, kSeats> scores{};
  int best = 0;
  for (int seat = 0; seat < kSeats; ++seat) {
    if (!result.winners[seat]) continue;
    // Equal scores share the win. With pairs of 8s (16), queens (24) and queens (24), best ends at
    // 24 and both seats with queens stay winners.
    scores[seat] = result.category == kHighCard ? TopCard(sorted[seat]) : PairedSum(sorted[seat]);
    best = std::max(best, scores[seat]);
  }
  for (int seat = 0; seat < kSeats; ++seat) {
    result.winners[seat] = result.winners[seat] && scores[seat] == best;
  }
  return result;
}

std::array<bool, kHandSize> UnmatchedCards(const PokerHand& hand) {
  std::array<int, kHandSize> counts = RankCounts(hand);
  std::array<bool, kHandSize> unmatched{};
  // The flags keep the places of the hand passed in, so a regular's dealt hand must go in unsorted
  // for the right cards to be replaced.
  for (int i = 0; i < kHandSize; ++i) unmatched[i] = counts[i] == 1;
  return unmatched;
}

void PlayFiveCardDraw(visit::Visit& visit) {
  PlayGames(visit, "Five Card Draw", kRules, kSharedWinBetLines, PlayOneGame);
}

}  // namespace tusk::gambling
