#include "prices/cost_formula.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace tusk::prices {
namespace {

TEST(CostFormulaTest, Evaluates) {
  struct Case {
    std::string formula;
    int level;
    int32_t result;
  };
  const Case cases[] = {
      // Worked examples.
      {"L*L*300", 5, 7500},
      {"L*L*L*L*300", 12, 6220800},
      {"L*L*L*L*L*1000", 12, 248832000},
      {"L*L*L*L*L*10000", 12, 1806647296},  // wraps negative, then the sign step
      {"10", 0, 10},
      {"10", 255, 10},
      {"", 7, 0},
      {"L*L+100", 3, 109},
      {"100-L*10", 12, 880},  // left to right: (100 - 12) * 10
      {"L/2*3", 5, 6},        // truncating division first
      {"L-20", 5, 15},
      {"l*300", 5, 0},    // only the capital letter is the level
      {"L * 300", 5, 0},  // "5 " has a trailing blank and reads 0
      {"-L*2", 4, 8},     // empty piece before the leading "-"
      // Edge cases.
      {"0", 9, 0},
      {"L**2", 5, 0},
      {"L*", 5, 0},
      {"L", 0, 0},
      {"L+7", 0, 7},
      {"L", 255, 255},
      {"LL", 12, 1212},
      {"L*3000000000", 5, 0},  // a piece beyond 32 bits reads 0
      {"$10", 1, 16},
      {"L*$ff", 2, 510},
      {" 42", 1, 42},       // leading blanks are part of the number rule
      {"L/0", 5, 0},        // division by zero: the whole formula is 0
      {"L*L/x+100", 5, 0},  // "x" reads 0, so this divides by zero too
      {"L/3", 255, 85},
      {"7/2", 0, 3},
      {"2147483647+1", 0, std::numeric_limits<int32_t>::min()},  // negation wraps to itself
      {"0-2147483647-1", 0, std::numeric_limits<int32_t>::min()},
      {"0-2147483647-2", 0, 2147483647},  // wraps past INT32_MIN
      {"0-7/2", 0, 3},                    // -7 / 2 truncates toward zero to -3
      {"1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18+19+20+21", 0, 231},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvaluateCost(c.formula, static_cast<uint8_t>(c.level)), c.result)
        << "\"" << c.formula << "\" at level " << c.level;
  }
}

TEST(CostFormulaTest, DefaultFormulasFillTheirSlots) {
  // The formula lines of a new configuration file, in file order, with the
  // two experience lines folded into the one slot (line 14 in force).
  const std::array<std::string, kPriceCount> formulas = {
      "L*L*300",      "L*L*L*L*300",     "L*L*300",       "L*L*L*L*500",    "L*L*L*L*1000",
      "10",           "L*L*L*L*300",     "L*L*L*L*300",   "L*L*300",        "L*L*L*L*100",
      "L*L*300",      "L*L*L*L*3000",    "L*L*L*L*700",   "L*L*L*L*L*1000", "L*L*L*L*900",
      "L*L*L*L*1000", "L*L*L*L*L*10000", "L*L*L*L*10000", "L*L*L*L*10000",
  };
  const VisitPrices prices = ComputePrices(formulas, 12);
  constexpr int32_t kL2 = 144;
  constexpr int32_t kL4 = 20736;
  struct Slot {
    size_t slot;
    int32_t price;
  };
  const Slot slots[] = {
      {VisitPrices::kNameChange, kL2 * 300},
      {VisitPrices::kHitPoint, kL4 * 300},
      {VisitPrices::kSeeMaster, kL2 * 300},
      {VisitPrices::kForestFight, kL4 * 500},
      {VisitPrices::kUserFight, kL4 * 1000},
      {VisitPrices::kExchangeRate, 10},
      {VisitPrices::kDefensePoint, kL4 * 300},
      {VisitPrices::kStrengthPoint, kL4 * 300},
      {VisitPrices::kCharmPoint, kL2 * 300},
      {VisitPrices::kFlirtAgain, kL4 * 100},
      {VisitPrices::kGem, kL2 * 300},
      {VisitPrices::kExperiencePoint, kL4 * 3000},
      {VisitPrices::kSexChange, kL4 * 700},
      {VisitPrices::kClassChange, 248832000},
      {VisitPrices::kHearBard, kL4 * 900},
      {VisitPrices::kSkillPoint, kL4 * 1000},
      {VisitPrices::kFairy, 1806647296},
      {VisitPrices::kHorse, kL4 * 10000},
      {VisitPrices::kDieWithoutPenalty, kL4 * 10000},
  };
  for (const Slot& s : slots) EXPECT_EQ(prices.Prices[s.slot], s.price) << "slot " << s.slot;
  EXPECT_EQ(prices.ExchangeRate(), 10);
}

TEST(CostFormulaTest, PricesFollowTheLevelGiven) {
  std::array<std::string, kPriceCount> formulas;
  formulas.fill("L");
  formulas[VisitPrices::kExchangeRate] = "L*2";
  const VisitPrices prices = ComputePrices(formulas, 33);
  EXPECT_EQ(prices.ExchangeRate(), 66);
  EXPECT_EQ(prices.Prices[VisitPrices::kGem], 33);
}

}  // namespace
}  // namespace tusk::prices
