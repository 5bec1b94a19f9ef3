#include "prices/cost_formula.h"

#include <cstdint>
#include <limits>
#include <string>

#include "platform/number_rule.h"

namespace tusk::prices {
namespace {

constexpr std::string_view kOperators = "*/+-";

std::string SubstituteLevel(std::string_view formula, uint8_t level) {
  const std::string digits = std::to_string(level);
  std::string text;
  for (char c : formula) {
    if (c == 'L') {
      text += digits;
    } else {
      text += c;
    }
  }
  return text;
}

// One step of the left-to-right combination. The arithmetic is done on
// unsigned values so that overflow wraps as it did in 32-bit registers
// instead of being undefined. Returns false for a division by zero.
bool Combine(char op, int32_t& result, int32_t n) {
  const uint32_t a = static_cast<uint32_t>(result);
  const uint32_t b = static_cast<uint32_t>(n);
  switch (op) {
    case '*':
      result = static_cast<int32_t>(a * b);
      break;
    case '+':
      result = static_cast<int32_t>(a + b);
      break;
    case '-':
      result = static_cast<int32_t>(a - b);
      break;
    case '/':
      if (n == 0) return false;
      // The one quotient that does not fit wraps to itself.
      if (!(result == std::numeric_limits<int32_t>::min() && n == -1)) result /= n;
      break;
  }
  return true;
}

}  // namespace

int32_t EvaluateCost(std::string_view formula, uint8_t level) {
  const std::string text = SubstituteLevel(formula, level);
  std::string_view rest = text;
  size_t cut = rest.find_first_of(kOperators);
  int32_t result = platform::NumberOf(rest.substr(0, cut));
  while (cut != std::string_view::npos) {
    const char op = rest[cut];
    rest.remove_prefix(cut + 1);
    cut = rest.find_first_of(kOperators);
    // A price that divides by zero has no value; it reads as 0, like every
    // other formula that does not make sense.
    if (!Combine(op, result, platform::NumberOf(rest.substr(0, cut)))) return 0;
  }
  if (result < 0) result = static_cast<int32_t>(0u - static_cast<uint32_t>(result));
  return result;
}

VisitPrices ComputePrices(const std::array<std::string, kPriceCount>& formulas, uint8_t level) {
  VisitPrices prices;
  for (size_t slot = 0; slot < kPriceCount; ++slot) {
    prices.Prices[slot] = EvaluateCost(formulas[slot], level);
  }
  return prices;
}

}  // namespace tusk::prices
