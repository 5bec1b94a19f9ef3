/*
 * Runs a card game's stay at the table around a function that plays one game. PlayGames offers the
 * rules once, then loops: limit, bet, stake taken, game, log, question to play again. The steps
 * share the visit's CoinBalance and GamesLeft, and their order matters: the stake is gone before
 * the game pays, and the log reads the balance after the payout.
 */
#include "gambling/game_steps.h"

#include <string>

#include "platform/number_rule.h"
#include "terminal/text.h"
#include "visit/money.h"
#include "visit/safe_answers.h"

namespace tusk::gambling {

using terminal::BlankLine;
using terminal::kBlankLine;
using terminal::ReadUpperAnswerKey;
using terminal::WriteCoded;
using terminal::WriteCodedLine;
using terminal::WriteScreen;
using visit::Prompt;
using visit::SafeKey;

const ScreenLines kSharedWinBetLines = {
    "`%        Bet whatever you want.  If you win, you get it times 6 back.",
    "`%        If you tie, you'll split the winnings.",
};

void OfferRules(visit::Visit& visit, ScreenLines rules) {
  BlankLine(visit.term);
  WriteCoded(visit.term, "`2You need rules? `![`2Y`0/`2N`!] ");
  if (ReadUpperAnswerKey(visit.term, SafeKey(Prompt::kRules)) != 'Y') return;
  visit.term.ClearScreen();
  WriteScreen(visit.term, rules);
  terminal::WaitMore(visit.term);
}

bool AtGameLimit(visit::Visit& visit) {
  // Only 0 refuses. A count below 0 would pass, and PlayAgain lowers none but positive counts.
  if (visit.GamesLeft != 0) return false;
  visit.term.ClearScreen();
  WriteScreen(visit.term, {
                              "`2The gambling group is tired of you winning all the time.",
                              kBlankLine,
                              "`2Maybe you should come back later.",
                          });
  terminal::WaitMore(visit.term);
  return true;
}

// Keeps a typed zero, which leaves the table, apart from a typing slip, which is asked again. With
// NumberOf giving 0, " -$00" is the bet 0, while "", "+", "$" and "0x" are nothing.
std::optional<int32_t> BetOf(std::string_view text) {
  int32_t n = platform::NumberOf(text);
  if (n != 0) return n;
  // The number rule reads every text that is not a number as 0; only a
  // written zero is the bet 0.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '$') ++i;
  if (i == text.size() || text.find_first_not_of('0', i) != std::string_view::npos) {
    return std::nullopt;
  }
  return 0;
}

int32_t AskForBet(visit::Visit& visit, ScreenLines bet_lines) {
  visit.term.ClearScreen();
  WriteScreen(visit.term, bet_lines);
  for (;;) {
    BlankLine(visit.term);
    WriteCodedLine(visit.term,
                   "`2You have `%" + std::to_string(visit.CoinBalance) + " `2in BarCoins.");
    WriteCoded(visit.term, "`2Your Bet? `0(`%0 `2to quit`0) ");
    visit.term.SetColour(15);
    std::optional<int32_t> bet =
        BetOf(terminal::ReadLine(visit.term, visit::SafeLine(Prompt::kBet)));
    // 0 is always taken, so a caller whose balance came back below 0 can
    // still leave the table.
    if (bet && (*bet == 0 || (*bet > 0 && *bet <= visit.CoinBalance && *bet < kBetLimit))) {
      return *bet;
    }
  }
}

// The stake has already left the balance, so these amounts include it: a bet of 100 brings 700
// alone, then 300, 200 and 150 with one, two or three regulars. With three, an odd bet rounds up:
// 5 gives 10 - 2 = 8. The highest bet times 7 still fits in 32 bits.
int32_t SharedWinPrize(int32_t bet, int regulars) {
  switch (regulars) {
    case 0:
      return bet * 7;
    case 1:
      return bet * 3;
    case 2:
      return bet * 2;
    case 3:
      return 2 * bet - bet / 2;
    default:
      return 0;
  }
}

void PaySharedWin(visit::Visit& visit, int32_t bet, bool caller_won, int regulars) {
  if (!caller_won) {
    WriteCodedLine(visit.term, "`0You won nothing!");
  } else {
    // The line tells what was credited, also when the bound holds the balance.
    const int32_t prize = visit::Credit(visit.CoinBalance, SharedWinPrize(bet, regulars));
    WriteCodedLine(visit.term, "`0You win `%" + std::to_string(prize) + " `0BarCoins!");
  }
  terminal::WaitMore(visit.term);
}

// PlayAgain's loop ends on nothing but Y or N, so another safe answer would keep a cut run asking
// forever, and Y would start one more game.
static_assert(SafeKey(Prompt::kPlayAgain) == 'N');

bool PlayAgain(visit::Visit& visit) {
  BlankLine(visit.term);
  char key;
  do {
    WriteCodedLine(visit.term, "`2Wanna play again? `0[`2Y`0/`2N`0] ");
    key = ReadUpperAnswerKey(visit.term, SafeKey(Prompt::kPlayAgain));
  } while (key != 'Y' && key != 'N');
  // The finished game counts whichever answer was given.
  if (visit.GamesLeft > 0) --visit.GamesLeft;
  visit.MirrorGamesLeft();
  return key == 'Y';
}

void LogGame(visit::Visit& visit, std::string_view game, int32_t bet, int64_t paid) {
  using visit::Event;
  using visit::LogEvent;
  const int32_t balance = visit.CoinBalance;
  if (const std::optional<platform::RunEnd>& cut = visit.term.Cut()) {
    const std::string how = visit::CutShortHow(cut->reason);
    if (paid > 0) {
      LogEvent<Event::kGamePaidPlayedOut>(visit, game, bet, paid, balance, how);
    } else {
      LogEvent<Event::kGameLostPlayedOut>(visit, game, bet, balance, how);
    }
  } else if (paid > 0) {
    LogEvent<Event::kGamePaid>(visit, game, bet, paid, balance);
  } else {
    LogEvent<Event::kGameLost>(visit, game, bet, balance);
  }
}

void PlayGames(visit::Visit& visit, std::string_view game, ScreenLines rules, ScreenLines bet_lines,
               OneGame play_one) {
  OfferRules(visit, rules);
  for (;;) {
    if (AtGameLimit(visit)) return;
    int32_t bet = AskForBet(visit, bet_lines);
    if (bet == 0) return;
    // A game once bet on is played to its end: after a cut with the safe
    // answers, and paid or lost by its cards.
    const int32_t before = visit.CoinBalance;
    // Taken before the deal, so a lost game needs no further deduction and a win is purely a
    // credit.
    visit.CoinBalance -= bet;
    play_one(visit, bet);
    // What the game put back, read from the balance itself, so a capped credit is logged as it
    // landed. From 1000 with a bet of 100, a win of 700 ends at 1600: 1600 - 1000 + 100 = 700; a
    // loss ends at 900 and gives 0.
    const int64_t paid = int64_t{visit.CoinBalance} - before + bet;
    LogGame(visit, game, bet, paid);
    if (!PlayAgain(visit)) return;
  }
}

}  // namespace tusk::gambling
