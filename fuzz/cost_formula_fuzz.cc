// Any formula text at any level: never crashes, never undefined, never
// negative except the one value whose negation wraps to itself.
//
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "prices/cost_formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t level = data[0];
  const std::string_view formula(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int32_t cost = tusk::prices::EvaluateCost(formula, level);
  if (cost < 0 && cost != std::numeric_limits<int32_t>::min()) abort();
  return 0;
}
