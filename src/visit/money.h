// Money is signed 32-bit, but sums and products of it are computed wide
// and held at the bounds: a rich caller never wraps into debt.
#pragma once

#include <cstdint>
#include <limits>

namespace tusk::visit {

inline int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

inline int32_t AddMoney(int32_t a, int32_t b) {
  return ClampToInt32(static_cast<int64_t>(a) + b);
}

inline int32_t MultiplyMoney(int32_t a, int32_t b) {
  return ClampToInt32(static_cast<int64_t>(a) * b);
}

}  // namespace tusk::visit
