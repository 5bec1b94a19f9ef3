// The steps the three card games have in common: the rules offer, the
// limit of games per run, the bet, the prize shared with the regulars and
// the question to play again.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/text.h"
#include "visit/visit.h"

namespace tusk::gambling {

// Fixed lines of a screen, written with terminal::WriteScreen.
using terminal::ScreenLines;

// Asks whether the caller wants the rules and shows them on Y.
void OfferRules(visit::Visit& visit, ScreenLines rules);

// When no game is left this run (Visit::GamesLeft) shows the group's
// refusal and returns true.
bool AtGameLimit(visit::Visit& visit);

// The bet screen's fixed lines for Blackjack and Five Card Draw.
extern const ScreenLines kSharedWinBetLines;

inline constexpr int32_t kBetLimit = 10'000'000;

// A typed bet as a number, or nothing when the text is not a number.
std::optional<int32_t> BetOf(std::string_view text);

// Clears the screen, shows the bet screen's lines, then asks until the
// caller types a number from 0 to the balance and below kBetLimit.
int32_t AskForBet(visit::Visit& visit, ScreenLines bet_lines);

// What the caller gets back for a win shared with `regulars` regulars.
int32_t SharedWinPrize(int32_t bet, int regulars);

// The payout line of a win shared with `regulars` regulars, or the loss
// line; then the pause.
void PaySharedWin(visit::Visit& visit, int32_t bet, bool caller_won, int regulars);

// Asks until Y or N, counts the finished game, and returns true on Y.
bool PlayAgain(visit::Visit& visit);

// One game from the deal to the payout, for a bet already paid.
using OneGame = void (*)(visit::Visit& visit, int32_t bet);

// A game's whole stay at the table: the rules offer, then games until the
// limit is reached, a bet of 0 leaves, or the caller has had enough.
// Each game finished goes into the sysop's log (LogGame).
void PlayGames(visit::Visit& visit, std::string_view game, ScreenLines rules, ScreenLines bet_lines,
               OneGame play_one);

// Logs one game of `game`: the bet, what the game paid back (0: lost), the
// balance after it, and, when the run was cut during it, that it was played
// out with the safe answers after that cut.
void LogGame(visit::Visit& visit, std::string_view game, int32_t bet, int64_t paid);

}  // namespace tusk::gambling
