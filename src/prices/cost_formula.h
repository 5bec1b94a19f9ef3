// Price formulas: texts such as "L*L*300" that the sysop sets for every
// price of the bar, evaluated at the caller's level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tusk::prices {

// The formula at `level`: each capital L becomes the level's decimal digits,
// the text is cut at every "*", "/", "+" and "-", each piece is read by the
// number rule (anything that is not a number is 0), and the pieces are
// combined strictly from left to right in wrapping 32-bit arithmetic with
// truncating division. A negative result is negated (INT32_MIN stays).
// A division by a piece that reads 0 makes the whole formula 0.
int32_t EvaluateCost(std::string_view formula, uint8_t level);

inline constexpr size_t kPriceCount = 19;

// The prices of one visit, fixed when the visit starts. Slot i comes from
// the i-th formula of the configuration file; the comment gives its line.
struct VisitPrices {
  static constexpr size_t kNameChange = 0;         // line 2
  static constexpr size_t kHitPoint = 1;           // line 3
  static constexpr size_t kSeeMaster = 2;          // line 4
  static constexpr size_t kForestFight = 3;        // line 5
  static constexpr size_t kUserFight = 4;          // line 6
  static constexpr size_t kExchangeRate = 5;       // line 7, gold pieces per BarCoin
  static constexpr size_t kDefensePoint = 6;       // line 8
  static constexpr size_t kStrengthPoint = 7;      // line 9
  static constexpr size_t kCharmPoint = 8;         // line 10
  static constexpr size_t kFlirtAgain = 9;         // line 11
  static constexpr size_t kGem = 10;               // line 12
  static constexpr size_t kExperiencePoint = 11;   // lines 13 and 14 (line 14 in force)
  static constexpr size_t kSexChange = 12;         // line 15
  static constexpr size_t kClassChange = 13;       // line 16
  static constexpr size_t kHearBard = 14;          // line 17
  static constexpr size_t kSkillPoint = 15;        // line 18
  static constexpr size_t kFairy = 16;             // line 19
  static constexpr size_t kHorse = 17;             // line 20
  static constexpr size_t kDieWithoutPenalty = 18; // line 21; evaluated, never used

  std::array<int32_t, kPriceCount> Prices{};  // indexed by the slots above

  int32_t ExchangeRate() const { return Prices[kExchangeRate]; }
};

// Every formula evaluated once at `level` (the low byte of the caller's
// Level), in the slot order of VisitPrices.
VisitPrices ComputePrices(const std::array<std::string, kPriceCount>& formulas, uint8_t level);

}  // namespace tusk::prices
