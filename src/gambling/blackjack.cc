/*
 * Plays blackjack between the caller in seat 0 and the regulars in the seats after it, all on one
 * BlackjackTable that lives for a single game. PlayOneGame shuffles and deals, then pays at once
 * if anyone holds a natural; otherwise the caller may take a third card and PlayPasses goes round
 * the table until every hand is out or someone makes a Five Card Charlie. A caller's Charlie is
 * paid inside the passes; other endings go through the final standings, Winners and Payout. Aces
 * count as 1 throughout play and are raised only for the caller's final total.
 */
#include "gambling/blackjack.h"

#include <algorithm>
#include <span>

#include "gambling/cards.h"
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

constexpr RegularNames kRegularNames = {"Razor", "Marcia", "Nicki", "Seth Able", "Todd", "Bolus"};
// A regular hits while its raw total is below its threshold; by seat 2..7.
constexpr std::array<int, kRegulars> kThresholds = {12, 17, 14, 13, 15, 16};

constexpr ScreenLines kRules = {
    "`2Blackjack is a game of luck.  You are dealt 2 cards at the",
    "beginning of each game.  Your oponents are also dealt 2",
    "cards each, and you can see the 2nd card dealt to all.",
    kBlankLine,
    "Each player decides whether they will take another card,",
    "or \"stay\".  When everyone has stopped, the winner is the",
    "player with the hand closest to 21.  If there is a tie,",
    "the earnings are split.",
    kBlankLine,
    "If a player receives an ace and a face card (or a 10),",
    "on the first deal, they automatically win.  Same if a",
    "player is still 21 or below with 5 cards.",
    kBlankLine,
    "Aces can be worth 1 or 11, Face Cards are worth 10.",
    kBlankLine,
};

// Loops over the regulars therefore start at seat 1, and begin() + 1 skips the caller.
constexpr int kCaller = 0;
constexpr int kPassTurns = kSeats;  // turn 1 is nobody's, turns 2..7 the regulars'

// Text and value must be set together at the same place: the standings print the texts, while
// totals and the card count use the values. The place is 0-based and not checked here. The prefix
// holds the slash and colour that part a card from the one before it, so a first card gets an
// empty one.
void PutCard(BlackjackHand& hand, int place, int card, const char* prefix) {
  hand.texts[place] = prefix + CardText(card);
  hand.values[place] = BlackjackValue(card);
}

// A value of 0 marks an empty place. Because hands fill from the left without gaps, the count is
// also the index of the next free place, which is how CallerActs uses it.
int CardCount(const BlackjackHand& hand) {
  return static_cast<int>(
      std::count_if(hand.values.begin(), hand.values.end(), [](int v) { return v != 0; }));
}

// Aces are 1 in the raw total, so a hand over 21 here cannot be rescued by counting them
// differently. The flag is only ever set, so repeated calls do no harm.
void MarkBusted(BlackjackTable& t) {
  for (BlackjackHand& hand : t.hands) {
    if (RawTotal(hand) > 21) hand.out = true;
  }
}

// Being out means taking no more turns, not having lost: a hand that stayed is out too and can
// still win.
bool AnyRegularIn(const BlackjackTable& t) {
  return std::any_of(t.hands.begin() + 1, t.hands.end(),
                     [](const BlackjackHand& h) { return !h.out; });
}

bool AllOut(const BlackjackTable& t) {
  return std::all_of(t.hands.begin(), t.hands.end(), [](const BlackjackHand& h) { return h.out; });
}

// Regulars are dealt first, two cards in a row for each seat, and the caller last; changing the
// order changes who gets which card from the deck. A regular's first card is stored but shown only
// as covered.
void Deal(visit::Visit& visit, BlackjackTable& t) {
  visit.term.ClearScreen();
  WriteCodedLine(visit.term, "`%Blackjack...");
  BlankLine(visit.term);
  for (int seat = 1; seat < kSeats; ++seat) {
    BlackjackHand& hand = t.hands[seat];
    PutCard(hand, 0, DrawCard(visit, t.deck, false), "");
    PutCard(hand, 1, DrawCard(visit, t.deck, false), "`2/`0");
    WriteCodedLine(visit.term, "`#" + t.names[seat] + "`!: ");
    WriteCodedLine(visit.term, "`3Covered Card" + hand.texts[1]);
  }
  BlankLine(visit.term);
  WriteCodedLine(visit.term, "`%" + t.names[kCaller] + "`!: ");
  BlackjackHand& caller = t.hands[kCaller];
  PutCard(caller, 0, DrawCard(visit, t.deck, true), "");
  PutCard(caller, 1, DrawCard(visit, t.deck, true), "`2/`$");
  WriteCodedLine(visit.term, "`$" + caller.texts[0] + caller.texts[1] + "  " +
                                 SumText(caller.values[0], caller.values[1]));
  BlankLine(visit.term);
}

// The natural holders, who win at once; false everywhere when none has one.
std::array<bool, kSeats> Naturals(BlackjackTable& t) {
  std::array<bool, kSeats> naturals{};
  for (int seat = 0; seat < kSeats; ++seat) {
    naturals[seat] = IsNatural(t.hands[seat]);
    // Takes the natural holders out of play as a side effect of finding them.
    if (naturals[seat]) t.hands[seat].out = true;
  }
  return naturals;
}

// Needs at least one natural, which PlayOneGame checks first; with none the line would name
// nobody. Razor and Todd together read "Razor and Todd got Blackjack!".
void AnnounceNaturals(visit::Visit& visit, const BlackjackTable& t,
                      const std::array<bool, kSeats>& naturals) {
  BlankLine(visit.term);
  std::string line = "`0";
  bool first = true;
  for (int seat = 0; seat < kSeats; ++seat) {
    if (!naturals[seat]) continue;
    line += (first ? "`0" : "`2 and `0") + t.names[seat];
    first = false;
  }
  WriteCodedLine(visit.term, line + " `2got Blackjack!");
  WaitMore(visit.term);
}

// True on H, false on S.
bool AskHit(visit::Visit& visit) {
  // Any key other than H or S brings the question up again.
  for (;;) {
    WriteCoded(visit.term, "`2[`0H`2]`!it `%or `2[`0S`2]`!tay`%? ");
    const int key =
        terminal::ReadUpperAnswerKey(visit.term, visit::SafeKey(visit::Prompt::kHitOrStay));
    if (key == 'H') return true;
    if (key == 'S') return false;
  }
}

// The frame both standings screens share: the title, the regulars' rows,
// then the caller's name and row.
template <typename RegularRows>
void WriteStandings(visit::Visit& visit, const BlackjackTable& t, const char* title,
                    RegularRows regular_rows, const std::string& caller_row) {
  visit.term.ClearScreen();
  WriteCodedLine(visit.term, title);
  BlankLine(visit.term);
  for (int seat = 1; seat < kSeats; ++seat) regular_rows(t.hands[seat], t.names[seat]);
  BlankLine(visit.term);
  WriteCodedLine(visit.term, "`!" + t.names[kCaller] + "`0: ");
  WriteCodedLine(visit.term, caller_row);
}

void DrawStandings(visit::Visit& visit, const BlackjackTable& t) {
  const auto regular_rows = [&](const BlackjackHand& hand, const std::string& name) {
    WriteCodedLine(visit.term, "`%" + name + "`!: ");
    // Skips the first text to keep that card hidden. The second begins with its own slash, so the
    // row reads as "Covered", a slash and the open cards.
    WriteCodedLine(visit.term, "`3Covered" + JoinedTexts(std::span(hand.texts).subspan(1)));
  };
  WriteStandings(visit, t, "`%Standings...", regular_rows,
                 "`$" + JoinedTexts(t.hands[kCaller].texts));
}

// The regular's hit or stay. True when it made a Five Card Charlie.
bool RegularActs(visit::Visit& visit, BlackjackTable& t, int seat, int place) {
  BlackjackHand& hand = t.hands[seat];
  BlankLine(visit.term);
  // Razor, with a threshold of 12, hits on 11 and stays on 12. An ace counts 1 here: ace and 9
  // make 10, so every regular hits on them.
  if (RawTotal(hand) >= kThresholds[seat - 1]) {
    WriteCodedLine(visit.term, "`0" + t.names[seat] + "`2 stays!");
    WaitMore(visit.term);
    hand.out = true;
    return false;
  }
  WriteCodedLine(visit.term, "`0" + t.names[seat] + "`2 hits!");
  WaitMore(visit.term);
  // The place comes from the round, not from counting cards. That works because a regular still in
  // has hit in every earlier round. Going over 21 is left for MarkBusted in PlayPasses.
  PutCard(hand, place, DrawCard(visit, t.deck, true), "`2/`0");
  if (place == kBlackjackPlaces - 1 && RawTotal(hand) <= 21) {
    WriteCodedLine(visit.term, "`0" + t.names[seat] + " `2got a Five Card Charlie!");
    // Makes Winners return nobody and TotalText replace the totals.
    t.charlie = true;
    WaitMore(visit.term);
    return true;
  }
  return false;
}

// The caller's hit or stay during the passes. True when the caller made a
// Five Card Charlie and has been paid for it.
bool CallerActs(visit::Visit& visit, BlackjackTable& t) {
  BlackjackHand& caller = t.hands[kCaller];
  // Counted afresh, since the caller can act several times in one round of the table and the
  // round's own place would not fit.
  int place = CardCount(caller);
  if (!AskHit(visit)) {
    caller.out = true;
    return false;
  }
  if (place >= kBlackjackPlaces) {  // cannot happen: five cards end the game or bust
    caller.out = true;
    return false;
  }
  PutCard(caller, place, DrawCard(visit, t.deck, true), "`2/`3");
  if (place == kBlackjackPlaces - 1 && RawTotal(caller) <= 21) {
    WriteCodedLine(visit.term, "`0" + t.names[kCaller] + " `2got a Five Card Charlie!");
    BlankLine(visit.term);
    // A bet of 100 asks for 600. The message shows what Credit returned, not the product. The
    // prize is settled here, so PlayOneGame must not pay again.
    const int32_t prize = visit::Credit(visit.CoinBalance, t.bet * 6);
    WriteCodedLine(visit.term, "`0You win `$" + std::to_string(prize) + "`0!");
    return true;
  }
  return false;
}

}  // namespace

// The caller chooses after each regular's turn; once no regular is in, on
// every pass instead, so a caller still in ends the passes by staying,
// going over 21 or taking a fifth card.
PassesEnd PlayPasses(visit::Visit& visit, BlackjackTable& t) {
  visit.term.ClearScreen();
  int turn = 1;
  int place = 3;  // 1-based: the place a regular fills when it hits
  for (;;) {
    // Needed before the first turn, as the caller may have gone over 21 with the card taken in
    // PlayOneGame: 10, 5 and 9 make 24. That caller must not be asked again.
    MarkBusted(t);
    // Starts from 1, so the first turn is 2, which is seat 1. With seven turns, 7 % 7 + 1 wraps to
    // 1, and only then does the place move on, from 3 to 4 and later to 5. A fifth card ends in a
    // Charlie or a bust, so no regular acts beyond it.
    turn = turn % kPassTurns + 1;
    if (turn == 1) ++place;
    DrawStandings(visit, t);
    const int seat = turn - 1;
    // Fixed before the regular moves, so the caller is still asked after a regular who has just
    // stayed or gone over. Turns of regulars already out pass without a question while another
    // regular is in.
    const bool regular_acts = turn >= 2 && !t.hands[seat].out;
    if (regular_acts && RegularActs(visit, t, seat, place - 1)) return PassesEnd::kRegularCharlie;
    if ((regular_acts || !AnyRegularIn(t)) && !t.hands[kCaller].out && CallerActs(visit, t)) {
      return PassesEnd::kCallerCharlie;
    }
    MarkBusted(t);
    if (AllOut(t)) return PassesEnd::kAllOut;
  }
}

namespace {

// A regular's Charlie comes before everything else, even a bust. The bust test uses the raw total,
// and the other total is only for showing.
std::string TotalText(const BlackjackTable& t, int total, int raw) {
  if (t.charlie) return "Loser to Five Card";
  if (raw > 21) return "Busted!";
  return std::to_string(total);
}

// Uncovers the regulars' hands. Their totals keep aces at 1, so ace and 8 show 9, while the same
// cards give the caller 19.
void FinalStandings(visit::Visit& visit, const BlackjackTable& t) {
  const auto regular_rows = [&](const BlackjackHand& hand, const std::string& name) {
    WriteCoded(visit.term, "`%" + name + "`!:  ");
    WriteCodedLine(visit.term, "`0" + JoinedTexts(hand.texts));
    int raw = RawTotal(hand);
    WriteCodedLine(visit.term, "`2Total: `#" + TotalText(t, raw, raw));
  };
  const BlackjackHand& caller = t.hands[kCaller];
  WriteStandings(visit, t, "`%Final Standings...", regular_rows,
                 "`$Total: `0" + TotalText(t, CallerFinalTotal(caller), RawTotal(caller)));
  BlankLine(visit.term);
  BlankLine(visit.term);
}

// The seats not over 21 with the highest total; none after a regular's
// Five Card Charlie.
std::array<bool, kSeats> Winners(const BlackjackTable& t) {
  std::array<bool, kSeats> winners{};
  if (t.charlie) return winners;
  std::array<int, kSeats> totals{};
  // Busted hands also score -1, so if every seat is over 21 the best stays below 0 and nobody
  // wins. Equal best totals all win: a caller with ace and 7 ties a regular on 18.
  int best = -1;
  for (int seat = 0; seat < kSeats; ++seat) {
    const BlackjackHand& hand = t.hands[seat];
    totals[seat] = RawTotal(hand) > 21 ? -1
                   : seat == kCaller   ? CallerFinalTotal(hand)
                                       : RawTotal(hand);
    best = std::max(best, totals[seat]);
  }
  for (int seat = 0; seat < kSeats; ++seat) winners[seat] = best >= 0 && totals[seat] == best;
  return winners;
}

void Payout(visit::Visit& visit, const BlackjackTable& t, const std::array<bool, kSeats>& winners) {
  int regulars = static_cast<int>(std::count(winners.begin() + 1, winners.end(), true));
  PaySharedWin(visit, t.bet, winners[kCaller], regulars);
}

void PlayOneGame(visit::Visit& visit, int32_t bet) {
  BlackjackTable t;
  t.bet = bet;
  visit.random.Reseed();
  ShuffleScreen(visit, t.deck, t.names, kRegularNames);
  Deal(visit, t);

  std::array<bool, kSeats> naturals = Naturals(t);
  // A natural ends the game before anyone can hit, and its holders are paid directly without
  // comparing totals.
  if (std::find(naturals.begin(), naturals.end(), true) != naturals.end()) {
    AnnounceNaturals(visit, t, naturals);
    Payout(visit, t, naturals);
    return;
  }

  BlackjackHand& caller = t.hands[kCaller];
  if (AskHit(visit)) {
    // Fills the third place. The passes then find three cards in the caller's hand, or two and the
    // out flag after a stay.
    PutCard(caller, 2, DrawCard(visit, t.deck, false), "`2/`$");
  } else {
    caller.out = true;
  }
  // Only the caller's Charlie leaves here, being paid already. A regular's Charlie goes on to the
  // standings and a payout without winners.
  if (PlayPasses(visit, t) == PassesEnd::kCallerCharlie) return;
  FinalStandings(visit, t);
  Payout(visit, t, Winners(t));
}

}  // namespace

int BlackjackValue(int card) { return std::min(CardRank(card), 10); }

int RawTotal(const BlackjackHand& hand) {
  int total = 0;
  for (int v : hand.values) total += v;
  return total;
}

// Raises an ace from 1 to 11 when the total stays within 21. Ace, ace and 9 start at 11; the first
// ace makes 21 and the second would make 31, so it stays 1. A hand over 21 comes back unchanged.
int CallerFinalTotal(const BlackjackHand& hand) {
  int total = RawTotal(hand);
  for (int v : hand.values) {
    if (v == 1 && total + 10 <= 21) total += 10;
  }
  return total;
}

bool IsNatural(const BlackjackHand& hand) {
  int a = hand.values[0];
  int b = hand.values[1];
  return (a == 1 && b == 10) || (a == 10 && b == 1);
}

// Lists each way to count the aces: ace and 6 give 7 or 17, two aces give 2, 12 or 22. Without an
// ace there is just the plain sum.
std::string SumText(int value_1, int value_2) {
  int s = value_1 + value_2;
  std::string text = "`2(`0" + std::to_string(s);
  int aces = (value_1 == 1) + (value_2 == 1);
  if (aces >= 1) text += "`2 or `0" + std::to_string(s + 10);
  if (aces == 2) text += "`2 or `0" + std::to_string(s + 20);
  return text + "`2)";
}

void PlayBlackjack(visit::Visit& visit) {
  PlayGames(visit, "Blackjack", kRules, kSharedWinBetLines, PlayOneGame);
}

}  // namespace tusk::gambling
