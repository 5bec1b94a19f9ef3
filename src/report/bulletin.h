// The bulletin of `tuskden --report --bulletin FILE`: one screen for the
// BBS's bulletin menu, code page 437 text with ANSI colours (LORD's colour
// codes as the door kit sends them), CR LF line ends: the callers who won
// the most gold, the biggest prize, the spells of the period.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/ledger.h"

namespace tusk::report {

// What a line may show, and how many lines: one column and one line short
// of an 80 by 24 screen, so that no terminal wraps or scrolls it.
inline constexpr size_t kBulletinColumns = 79;
inline constexpr size_t kBulletinLines = 23;
inline constexpr size_t kBulletinTopPlayers = 5;

std::string BulletinScreen(const Ledger &ledger);

// A coded text (LORD's backtick colour codes) as ANSI: each code the door
// kit's sequence for its colour.
std::string AnsiOfCoded(std::string_view coded);

// The coded text in lines of at most `columns` characters that show, broken
// at blanks (the blanks at a break left out), each line after the first
// indented by `indent` in the colour in force where the one before ended: a
// word (a number, a date, a name's part) is never split, but one wider than
// a line, which is cut.
std::vector<std::string> WrapCoded(std::string_view coded, size_t columns, size_t indent);

// The coded text cut after `columns` characters that show; its codes kept.
std::string FitCoded(std::string_view coded, size_t columns);

}  // namespace tusk::report
