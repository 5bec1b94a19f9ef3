/*
 * Turns text into a signed 32-bit number in one left-to-right pass; 0 is both a valid result and
 * the answer to malformed text.
 */
#include "platform/number_rule.h"

#include <limits>

namespace tusk::platform {

int32_t NumberOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    value = value * base + digit;
    // Checked after each digit, so the next multiplication, by 16 at most, cannot overflow 64 bits
    // however long the text is.
    if (value > int64_t{1} << 32) return 0;
  }
  // The sign comes before the range check, so "-2147483648" is accepted while "2147483648" gives
  // 0.
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace tusk::platform
