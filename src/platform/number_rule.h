// The one rule by which a typed or configured text becomes a number.
#pragma once

#include <cstdint>
#include <string_view>

namespace tusk::platform {

// Leading spaces, an optional sign, decimal digits or "$" and hexadecimal
// digits, and nothing after them, within signed 32 bits; anything else is 0.
int32_t NumberOf(std::string_view text);

}  // namespace tusk::platform
