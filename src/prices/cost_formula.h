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

// The prices of one visit, fixed when the visit starts. Each slot is one
// price of the bar; the line of "tuskden.cfg" that holds its formula, its
// default and its place in the editor are the slot's row of the
// configuration's table (visit/config_table.h).
struct VisitPrices {
  enum Slot : size_t {
    kNameChange,
    kHitPoint,
    kSeeMaster,
    kForestFight,
    kUserFight,
    kExchangeRate,  // gold pieces per BarCoin
    kDefensePoint,
    kStrengthPoint,
    kCharmPoint,
    kFlirtAgain,
    kGem,
    kExperiencePoint,
    kSexChange,
    kClassChange,
    kHearBard,
    kSkillPoint,
    kFairy,
    kHorse,
    kDieWithoutPenalty,  // evaluated, never used
    kSlotCount,
  };

  std::array<int32_t, kSlotCount> Prices{};  // indexed by the slots above

  int32_t ExchangeRate() const { return Prices[kExchangeRate]; }
};

inline constexpr size_t kPriceCount = VisitPrices::kSlotCount;

// Every formula evaluated once at `level` (the low byte of the caller's
// Level), formula i into slot i.
VisitPrices ComputePrices(const std::array<std::string, kPriceCount>& formulas, uint8_t level);

}  // namespace tusk::prices
