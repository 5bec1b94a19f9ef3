#include "gambling/elimination.h"

#include <algorithm>

#include "gambling/game_steps.h"
#include "terminal/text.h"
#include "visit/money.h"
#include "visit/safe_answers.h"

namespace tusk::gambling {

namespace {

using terminal::BlankLine;
using terminal::kBlankLine;
using terminal::WaitMore;
using terminal::WriteCoded;
using terminal::WriteCodedLine;

constexpr RegularNames kRegularNames = {
    "Ultra Z", "Dalton", "Grim Reaper", "Laser Lady", "Bowling Ball Head", "Lord Zoziviv"};

constexpr ScreenLines kRules = {
    "`2Elimination is a game of luck and skill.  You start",
    "with 13 points, when you reach 0, you lose. You get",
    "a card each round. You are given the choice of keeping",
    "it or trading it. If you trade it, you will either get",
    "a card from the deck, or from the person beside you.",
    kBlankLine,
    "Once everyone has their cards, the cards are flipped",
    "over. The people with the lowest card(s) lose the",
    "number of the card from their score. More than one",
    "person can get points deducted each round.",
    kBlankLine,
};

constexpr ScreenLines kBetLines = {
    "`0Betting is as follows!",
    "          `21st Place `9- `0200% of Bet",
    "          `22nd Place `9- `0150% of Bet",
    "          `23rd Place `9- `0100% of Bet",
    "          `2Below...  You lose all!",
};

constexpr int kCaller = 0;
// A regular trades a card of this rank or lower (an ace counts 1 here).
constexpr int kRegularTradesUpTo = 5;

struct Table {
  SeatNames names;
  std::array<EliminationSeat, kSeats> seats;
  std::array<std::string, kSeats> card_texts;
  std::array<int, kSeats> cards{};  // each seat's card of this round; 0: none yet
  CardDeck deck{};
  int players_left = kSeats;  // 1 + the regulars still in: the caller's place
};

// Points can drop below 0, as when a seat with 3 points loses 10 and stands at -7, so the test is
// for more than 0.
bool IsIn(const EliminationSeat& seat) { return seat.points > 0; }

// The seat's card of the round; the one it had goes back to the deck's
// refill.
void TakeCard(Table& t, int seat, int card) {
  ReleaseCard(t.deck, t.cards[seat]);
  t.cards[seat] = card;
  t.seats[seat].rank = CardRank(card);
  t.card_texts[seat] = CardText(card);
}

std::string PointsText(int points) { return "`!:  `2(`0" + std::to_string(points) + "`2)"; }

void DealRound(visit::Visit& visit, Table& t) {
  visit.term.ClearScreen();
  WriteCodedLine(visit.term, "`0Elimination...");
  BlankLine(visit.term);
  // Last round's cards are out of play: a refill may put them back.
  for (int seat = 0; seat < kSeats; ++seat) {
    ReleaseCard(t.deck, t.cards[seat]);
    // With 0 here TakeCard has nothing to release later. Releasing the old card a second time
    // could unmark it after a refill had already dealt it to another seat.
    t.cards[seat] = 0;
  }
  for (int seat = 1; seat < kSeats; ++seat) {
    if (!IsIn(t.seats[seat])) continue;
    int card = DrawCard(visit, t.deck, false);
    if (CardRank(card) <= kRegularTradesUpTo) {
      const int traded = card;
      card = DrawCard(visit, t.deck, false);
      // The low card stays held until its replacement is drawn, so a refill in between cannot hand
      // it back. There is one trade at most: a 3 followed by a 2 leaves the regular with the 2.
      ReleaseCard(t.deck, traded);
    }
    TakeCard(t, seat, card);
    WriteCodedLine(visit.term, "`#" + t.names[seat] + PointsText(t.seats[seat].points));
    WriteCodedLine(visit.term, "`3Covered Card");
  }
  BlankLine(visit.term);
  WriteCodedLine(visit.term, "`0" + t.names[kCaller] + PointsText(t.seats[kCaller].points));
  TakeCard(t, kCaller, DrawCard(visit, t.deck, true));
  WriteCodedLine(visit.term, "`$" + t.card_texts[kCaller]);
  BlankLine(visit.term);
}

void CallerTradesOrKeeps(visit::Visit& visit, Table& t) {
  for (;;) {
    WriteCoded(visit.term, "`2[`0T`2]`!rade `%or `2[`0K`2]`!eep`%? ");
    const int key =
        terminal::ReadUpperAnswerKey(visit.term, visit::SafeKey(visit::Prompt::kTradeOrKeep));
    if (key == 'K') return;
    if (key == 'T') {
      TakeCard(t, kCaller, DrawCard(visit, t.deck, true));
      return;
    }
  }
}

void ShowRoundStandings(visit::Visit& visit, const Table& t) {
  visit.term.ClearScreen();
  WriteCodedLine(visit.term, "`%Final Standings this round:");
  BlankLine(visit.term);
  for (int seat = 1; seat < kSeats; ++seat) {
    // A seat that is out keeps the text of its last card, so it has to be skipped. One that falls
    // this round is still listed, as the points are taken afterwards.
    if (IsIn(t.seats[seat])) {
      WriteCodedLine(visit.term, "`0" + t.names[seat] + "`!: `2" + t.card_texts[seat]);
    }
  }
  BlankLine(visit.term);
  WriteCodedLine(visit.term, "`%" + t.names[kCaller] + "`!: `0" + t.card_texts[kCaller]);
}

void ScoreRound(visit::Visit& visit, Table& t) {
  std::array<bool, kSeats> losers = LowestCardHolders(t.seats);
  BlankLine(visit.term);
  BlankLine(visit.term);
  int low = 0;
  std::vector<std::string> names;
  for (int seat = 0; seat < kSeats; ++seat) {
    if (!losers[seat]) continue;
    low = t.seats[seat].rank;
    names.push_back(t.names[seat]);
  }
  const int loss = LossOf(low);
  for (int seat = 0; seat < kSeats; ++seat) {
    if (losers[seat]) t.seats[seat].points -= loss;
  }
  WriteCodedLine(visit.term,
                 "`0" + LosersText(names) + "`2 lost `%" + std::to_string(loss) + " `2points.");
  for (int seat = 0; seat < kSeats; ++seat) {
    if (!losers[seat] || IsIn(t.seats[seat])) continue;
    WriteCodedLine(visit.term, "`0" + t.names[seat] + " `2was eliminated!");
    // Regulars who fall in the caller's last round are counted off too, whatever the seat order:
    // with three left, a caller who goes out together with one regular takes place 2.
    if (seat != kCaller) --t.players_left;
  }
  WaitMore(visit.term);
}

bool GameGoesOn(const Table& t) {
  int out = static_cast<int>(std::count_if(t.seats.begin(), t.seats.end(),
                                           [](const EliminationSeat& s) { return !IsIn(s); }));
  return out < kSeats - 1 && IsIn(t.seats[kCaller]);
}

void PlayOneGame(visit::Visit& visit, int32_t bet) {
  Table t;
  bool first_round = true;
  // Every round costs a seat still in at least 2 points, so the game ends.
  do {
    visit.random.Reseed();
    if (first_round) {
      ShuffleScreen(visit, t.deck, t.names, kRegularNames);
      for (EliminationSeat& seat : t.seats) seat.points = kStartingPoints;
      first_round = false;
    }
    DealRound(visit, t);
    CallerTradesOrKeeps(visit, t);
    ShowRoundStandings(visit, t);
    ScoreRound(visit, t);
  } while (GameGoesOn(t));

  BlankLine(visit.term);
  const int32_t prize = visit::Credit(visit.CoinBalance, PlacePrize(bet, t.players_left));
  WriteCodedLine(visit.term, "`0You win `%" + std::to_string(prize) + " `0BarCoins!");
  WaitMore(visit.term);
}

}  // namespace

// Keeps the lowest rank met so far and drops the flags of other ranks when a lower one turns up.
// Ranks 9, 5, 5, 12 flag the 9, swap it for the first 5, add the second as a tie and pass over the
// 12. A seat that is out may still carry an old rank, so IsIn has to be asked as well.
std::array<bool, kSeats> LowestCardHolders(std::array<EliminationSeat, kSeats>& seats) {
  std::array<bool, kSeats> flagged{};
  // Starts above the ace's 14, so the first seat still in is flagged whatever it holds.
  int low = 15;
  for (int seat = 0; seat < kSeats; ++seat) {
    if (seats[seat].rank == 1) seats[seat].rank = 14;
    if (seats[seat].rank > low || !IsIn(seats[seat])) continue;
    low = seats[seat].rank;
    flagged[seat] = true;
    for (int other = 0; other < kSeats; ++other) {
      if (seats[other].rank != low) flagged[other] = false;
    }
  }
  return flagged;
}

// Expects aces already turned to 14. A 7 costs 7, while a jack (11) and an ace (14) cost 10; an
// ace left at 1 would cost 1.
int LossOf(int low_rank) { return low_rank >= 11 ? 10 : low_rank; }

std::string LosersText(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  std::string text;
  for (size_t i = 0; i + 1 < names.size(); ++i) text += names[i] + ", ";
  if (!names.empty()) text += "and " + names.back();
  return text;
}

int32_t PlacePrize(int32_t bet, int place) {
  switch (place) {
    case 1:
      return bet * 2;
    case 2:
      // Multiplying first loses less to rounding: a bet of 5 gives 15 / 2 = 7. Bets below
      // kBetLimit keep the product under 30,000,000, which fits int32_t.
      return bet * 3 / 2;
    case 3:
      return bet;
    default:
      return 0;
  }
}

void PlayElimination(visit::Visit& visit) {
  PlayGames(visit, "Elimination", kRules, kBetLines, PlayOneGame);
}

}  // namespace tusk::gambling
