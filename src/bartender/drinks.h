// Tuskgrave only talks while his glass holds something. When it runs dry
// the caller buys him a drink from the waitress or stands up.
#pragma once

#include <cstdint>

#include "terminal/terminal.h"

namespace tusk::bartender {

// How much the bartender has left: 0 is an empty glass; a drink sets
// 5..79, so it never reaches kLeaveTable.
using DrinkLevel = uint8_t;

// What CheckGlass returns instead of a level when the conversation ends.
inline constexpr DrinkLevel kLeaveTable = 250;

// With drink left, returns `level` and shows nothing. With an empty glass,
// runs the empty-glass scene: the caller buys a drink (paid from `balance`,
// the new level returned) or leaves (kLeaveTable; also when the coins do
// not reach). The scene ends with exactly one pause on every way through.
DrinkLevel CheckGlass(terminal::Terminal& term, DrinkLevel level, int32_t& balance);

}  // namespace tusk::bartender
