// The safe answer of every question the visit asks: what the visit answers
// by itself once the run is cut (terminal::Terminal's cut), so that a
// dropped line is neither an undo nor a penalty. The safe answer buys
// nothing, bets nothing, casts nothing and takes no card; where no key says
// that, the question is left as declined. Each wait names its row, and the
// tests type a row's keys to play the same visit on as a caller would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/terminal.h"

namespace tusk::visit {

enum class Prompt : uint8_t {
  kMore,           // every <MORE> and pause
  kDoorCoins,      // the BarCoins bought at the door
  kBarMenu,        // the bar's menu
  kWannaPlay,      // the game of the moment
  kRules,          // a game's rules offer
  kBet,            // a game's bet
  kHitOrStay,      // Blackjack
  kTradeOrKeep,    // Elimination
  kDiscardCount,   // Five Card Draw: how many
  kDiscardCard,    // Five Card Draw: which, once a count was given
  kPlayAgain,      // after each game
  kMarketMenu,     // the black market's menu and each of its sub-menus
  kHowMany,        // a counted purchase
  kSkillChoice,    // the Old Man's skill change
  kNewName,        // the name change's line
  kWitchMenu,      // the old witch's menu
  kWillYouDoIt,    // the witch's price
  kPartialName,    // the witch's search for a victim
  kVictimOffer,    // each name the search offers
  kEmptyGlass,     // the bartender's empty glass
  kWaitress,       // the waitress's drinks
  kBartenderLine,  // what the caller says to the bartender
  kPickStory,      // the bartender's stories
};

struct SafeAnswer {
  Prompt prompt;
  std::string_view where;  // the question, as the caller sees it
  // What a caller types to give the safe answer: one key, or a line and
  // Enter ("\r"); empty where no key can, and the question is declined.
  std::string_view typed;
};

inline constexpr SafeAnswer kSafeAnswers[] = {
    {Prompt::kMore, "<MORE>", "\r"},
    {Prompt::kDoorCoins, "How many you want, pal?", "0\r"},
    {Prompt::kBarMenu, "Your Move", "L"},
    {Prompt::kWannaPlay, "Wanna Play?", "N"},
    {Prompt::kRules, "You need rules?", "N"},
    {Prompt::kBet, "Your Bet?", "0\r"},
    {Prompt::kHitOrStay, "[H]it or [S]tay?", "S"},
    {Prompt::kTradeOrKeep, "[T]rade or [K]eep?", "K"},
    {Prompt::kDiscardCount, "Discard How Many Cards?", "0"},
    // The discards not yet named are not made.
    {Prompt::kDiscardCard, "Enter the number of the card you want to discard:", ""},
    {Prompt::kPlayAgain, "Wanna play again?", "N"},
    // R returns; N is a market of its own.
    {Prompt::kMarketMenu, "the black market's menus", "R"},
    {Prompt::kHowMany, "How Many?", "\r"},
    // The class and the balance stay as they are.
    {Prompt::kSkillChoice, "What skill you want?", ""},
    // An empty name would rename and pay.
    {Prompt::kNewName, "What would you like to change it to?", ""},
    {Prompt::kWitchMenu, "the old witch's menu", "L"},
    {Prompt::kWillYouDoIt, "Will you do it?", "N"},
    {Prompt::kPartialName, "Partial Name?", "\r"},
    {Prompt::kVictimOffer, "<name> [Y]", "N"},
    {Prompt::kEmptyGlass, "Now he's looking at you...  What will you do?", "S"},
    {Prompt::kWaitress, "Buying a drink for the boss?", "A"},
    {Prompt::kBartenderLine, "]", "\r"},
    // Any key that is not a story's.
    {Prompt::kPickStory, "Pick a story, my child:", "\r"},
};

constexpr const SafeAnswer& SafeAnswerOf(Prompt prompt) {
  return kSafeAnswers[static_cast<size_t>(prompt)];
}

// The safe answer of a key wait; terminal::kNoAnswer where the question is
// declined.
constexpr int SafeKey(Prompt prompt) {
  const std::string_view typed = SafeAnswerOf(prompt).typed;
  return typed.empty() ? terminal::kNoAnswer : static_cast<unsigned char>(typed[0]);
}

// The safe answer of a line wait: the line before its Enter.
constexpr std::string_view SafeLine(Prompt prompt) {
  std::string_view typed = SafeAnswerOf(prompt).typed;
  if (typed.ends_with('\r')) typed.remove_suffix(1);
  return typed;
}

constexpr bool SafeAnswersInOrder() {
  for (size_t i = 0; i < std::size(kSafeAnswers); ++i) {
    if (static_cast<size_t>(kSafeAnswers[i].prompt) != i) return false;
  }
  return static_cast<size_t>(Prompt::kPickStory) + 1 == std::size(kSafeAnswers);
}
static_assert(SafeAnswersInOrder(), "kSafeAnswers: one row per Prompt, in the enum's order");
static_assert(SafeKey(Prompt::kMore) == terminal::kGoOn);

}  // namespace tusk::visit
