/*
 * Takes the caller through a visit whose steps share one Visit: gold becomes BarCoins on the way
 * in, a menu leads to the rooms, and the coins are changed back on the way out. The money travels
 * in visit.CoinBalance, which WalkToBar sets, each room is handed with the Visit, and ExitExchange
 * settles. WalkToBar has to come first, because it replaces the balance instead of adding to it.
 * BarMenu calls ExitExchange itself when the caller leaves.
 */
#include "bar/bar.h"

#include <string>

#include "bartender/conversation.h"
#include "gambling/gambling_table.h"
#include "market/black_market.h"
#include "market/witch.h"
#include "platform/errors.h"
#include "platform/number_rule.h"
#include "terminal/text.h"
#include "visit/leaving.h"
#include "visit/money.h"
#include "visit/safe_answers.h"

namespace tusk::bar {

using visit::Prompt;
using visit::SafeKey;
using visit::Visit;

namespace {

using terminal::BlankLine;
using terminal::kBlankLine;
using terminal::WriteCoded;
using terminal::WriteCodedLine;
using terminal::WriteScreen;

constexpr terminal::ScreenLines kWalkLines = {
    "`2You stumble down the path to Tuskgrave's bar.",
    kBlankLine,
    "`2You see Tuskgrave himself give a bearhug to one of his waitresses and drag her",
    "`2upstairs.",
    kBlankLine,
    "`2As you straighten yourself at the front step, a woman pops out of nowhere.",
    kBlankLine,
};

constexpr terminal::ScreenLines kExchangeWomanLines = {
    "`2Pssssst!  Mister!",
    kBlankLine,
    "`0Those gold pieces won't do you any good in Tuskgrave's bar!",
    "`0He'll throw you out if he sees you with any -- Turgon's gold, he says.",
    kBlankLine,
};

// The letters here are plain text, not derived from the switch in BarMenu, so a changed key has to
// be changed in both places.
constexpr terminal::ScreenLines kMenuLines = {
    "  `2The air in Tuskgrave's bar stinks of opium and cigars.",
    "  `2The whole place is incredibly crowded, you'll have to",
    "  `2dig your way through.",
    kBlankLine,
    "          `0(`#H`0)`2it the gambling table",
    "          `0(`#T`0)`2alk to Tuskgrave",
    "          `0(`#B`0)`2lack Market",
    "          `0(`#O`0)`2ld Witch",
    kBlankLine,
    "          `0(`#L`0)`2eave the bar",
    kBlankLine,
};

// The number of BarCoins the caller buys at the door.
int32_t AskForCoins(Visit& visit, int32_t affordable) {
  // Repeats the offer until the number fits. With 5 affordable, 6 asks again, while 0 is accepted
  // and buys nothing.
  for (;;) {
    WriteCodedLine(visit.term, "`2You can afford `$" + std::to_string(affordable) + "`2 BarCoins.");
    WriteCoded(visit.term, "`0How many you want, pal? ");
    visit.term.SetColour(14);
    int32_t n =
        platform::NumberOf(terminal::ReadLine(visit.term, visit::SafeLine(Prompt::kDoorCoins)));
    // The upper bound is what lets WalkToBar subtract the price without checking it again.
    if (n >= 0 && n <= affordable) return n;
  }
}

}  // namespace

void WalkToBar(Visit& visit) {
  terminal::Terminal& term = visit.term;
  lord::PlayerRecord& caller = visit.Caller();
  // Tested before anything is changed, so a caller turned away here loses no fight and no gold.
  if (caller.ForestFights <= 0) {  // below zero is none, never a wrapped 32767
    term.ClearScreen();
    WriteCodedLine(term, "`2You feel too tired to make the journey.");
    terminal::WaitMore(term);
    throw platform::RunEnd{0, platform::EndReason::kTooTired};
  }
  caller.ForestFights = static_cast<int16_t>(caller.ForestFights - 1);
  visit.Underway = true;

  term.ClearScreen();
  WriteScreen(term, kWalkLines);
  terminal::WaitMore(term);

  term.ClearScreen();
  WriteScreen(term, kExchangeWomanLines);
  int32_t rate = visit.ExchangeRate();
  WriteCodedLine(term, "`2I'll give you one BarCoin for every `$" + std::to_string(rate) + "`2 " +
                           (rate > 1 ? "pieces" : "piece") + " of gold.");
  BlankLine(term);

  // Gold takes what fits; the rest stays in the bank for the end of the visit.
  visit::SplitMoney(int64_t{caller.Gold} + caller.Bank, caller.Gold, caller.Bank);
  // Asked after the split above, so gold from the bank counts towards the offer. The division
  // rounds down: 1050 gold at a rate of 100 offers 10 coins, and buying them all leaves 50 gold.
  int32_t n = AskForCoins(visit, caller.Gold / rate);
  // The gold and the coins it buys change hands together.
  caller.Gold -= n * rate;  // n <= Gold / rate, so this stays in range
  visit.CoinBalance = n;
  // Gold is already reduced here, so the price is added back to log what the caller held before
  // buying: 1050, 10 and 1000 in the example above.
  visit::LogEvent<visit::Event::kVisitStarts>(visit, caller.Gold + n * rate, n, n * rate);
  BlankLine(term);
  BlankLine(term);
  WriteCodedLine(term,
                 "`2OK, mister.  You're down to `$" + std::to_string(caller.Gold) + "`2 gold.");
  BlankLine(term);
  terminal::WaitMore(term);
}

void ExitExchange(Visit& visit) {
  terminal::Terminal& term = visit.term;
  term.ClearScreen();
  WriteCodedLine(term, "`2On your way out, you stop at the exchange table.");
  BlankLine(term);
  // The change comes before the message, which shows the amount it returned.
  const int64_t received = visit::ChangeCoinsBack(visit);
  WriteCodedLine(term,
                 "`2You get `0" + std::to_string(received) + "`2 gold with the exchange woman");
  terminal::WaitMore(term);
}

void BarMenu(Visit& visit) {
  terminal::Terminal& term = visit.term;
  for (;;) {
    term.ClearScreen();
    WriteScreen(term, kMenuLines);
    // Read afresh on every pass, since a room may have changed the balance.
    WriteCodedLine(term, "`2  You have `0" + std::to_string(visit.CoinBalance) + "`2 BarCoins.");
    BlankLine(term);
    WriteCoded(term, "`2  Your Move, `0" + terminal::ShownText(visit.Caller().Name) + "`2 > ");
    switch (terminal::ReadUpperKey(term, SafeKey(Prompt::kBarMenu))) {
      case 'H':  // the gambling table
        gambling::GamblingTable(visit);
        break;
      case 'T':  // Tuskgrave himself; the drinks are paid from the balance
        bartender::TalkToBartender(visit);
        break;
      case 'B':  // the black market
        market::BlackMarket(visit);
        break;
      case 'O':  // the old witch
        market::OldWitch(visit);
        break;
      // A case label must be a constant that differs from the others, so a safe key of H, T, B or
      // O for this prompt would not compile. A RunEnd that escapes a room passes by this case, and
      // no coins are changed back here.
      case SafeKey(Prompt::kBarMenu):  // L: leave
        ExitExchange(visit);
        return;
      // Other keys just draw the menu again.
      default:
        break;
    }
  }
}

}  // namespace tusk::bar
