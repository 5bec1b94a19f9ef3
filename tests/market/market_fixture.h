// A visit standing in the black market: one caller, scripted keys, and
// prices that differ from slot to slot so a wrong slot shows.
#pragma once

#include <string_view>
#include <vector>

#include "doubles/scripted_visit.h"
#include "prices/cost_formula.h"
#include "visit/visit.h"

namespace tusk::market {

// The black market's preset of the one scripted visit.
struct MarketVisit : test_support::ScriptedVisit {
  explicit MarketVisit(std::string_view keys, int32_t coins = 0)
      : ScriptedVisitOn(keys, test_support::NamedCaller(), std::vector<int>{0}) {
    caller().Strength = 100;
    caller().Defense = 100;
    caller().SkillClass = 1;
    caller().Flirted = 5;
    caller().MasterSeen = 5;
    caller().BardHeard = 5;
    visit.CoinBalance = coins;
    for (size_t slot = 0; slot < prices::kPriceCount; ++slot) {
      visit.Prices.Prices[slot] = static_cast<int32_t>(10 + slot);
    }
    visit.Prices.Prices[prices::VisitPrices::kExchangeRate] = 10;
  }

  int32_t& price(size_t slot) { return visit.Prices.Prices[slot]; }
};

}  // namespace tusk::market
