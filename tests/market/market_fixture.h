// A visit standing in the black market: one caller, scripted keys, and
// prices that differ from slot to slot so a wrong slot shows.
#pragma once

#include <string_view>

#include "platform/random.h"
#include "prices/cost_formula.h"
#include "terminal/scripted_terminal.h"
#include "visit/visit.h"

namespace tusk::market {

struct MarketVisit {
  explicit MarketVisit(std::string_view keys, int32_t coins = 0)
      : term(keys), random({0}), visit(term, random) {
    lord::PlayerRecord caller;
    caller.Name = "Barak";
    caller.Strength = 100;
    caller.Defense = 100;
    caller.SkillClass = 1;
    caller.Flirted = 5;
    caller.MasterSeen = 5;
    caller.BardHeard = 5;
    visit.PlayerTable = {caller};
    visit.RecordCount = 1;
    visit.CurrentPlayer = 1;
    visit.CoinBalance = coins;
    for (size_t slot = 0; slot < prices::kPriceCount; ++slot) {
      visit.Prices.Prices[slot] = static_cast<int32_t>(10 + slot);
    }
    visit.Prices.Prices[prices::VisitPrices::kExchangeRate] = 10;
  }

  lord::PlayerRecord& caller() { return visit.Caller(); }
  int32_t& price(size_t slot) { return visit.Prices.Prices[slot]; }

  terminal::ScriptedTerminal term;
  platform::ScriptedRandom random;
  visit::Visit visit;
};

}  // namespace tusk::market
