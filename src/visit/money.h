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

inline int32_t AddMoney(int32_t a, int32_t b) { return ClampToInt32(static_cast<int64_t>(a) + b); }

// Adds `amount` to `balance`, held at the bounds, and gives what was really
// added: the figure to show the caller when the bound holds the balance.
inline int32_t Credit(int32_t& balance, int32_t amount) {
  const int32_t before = balance;
  balance = AddMoney(balance, amount);
  return static_cast<int32_t>(int64_t{balance} - before);
}

inline int32_t MultiplyMoney(int32_t a, int32_t b) {
  return ClampToInt32(static_cast<int64_t>(a) * b);
}

// Puts a sum of gold into two places of the record, so none of it is lost
// to the 32-bit bound: `first` takes what fits, `second` the rest (held at
// the bounds only when both are full). A negative sum goes into `first`.
inline void SplitMoney(int64_t total, int32_t& first, int32_t& second) {
  first = ClampToInt32(total);
  second = ClampToInt32(total - first);
}

}  // namespace tusk::visit
