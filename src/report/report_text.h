// The plain report of `tuskden --report`: the period, the lines read and
// not read, a line per player (wrapped into indented lines where it must)
// and the house's takings per game, never wider than 80 columns. Names
// come as the log shows them, in UTF-8 (the log's bytes are code page 437).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/ledger.h"

namespace tusk::report {

inline constexpr size_t kReportWidth = 80;

std::string ReportText(const Ledger& ledger);

// `pieces` joined by two blanks into lines of at most `width` columns, the
// lines after the first indented by `indent`; a piece too long for a line
// of its own is cut.
std::vector<std::string> WrapPieces(const std::vector<std::string>& pieces, size_t width,
                                    size_t indent);

// "2.5%" style: `part` as a percentage of `whole`, one decimal; "-" when
// `whole` is 0.
std::string Percentage(int64_t part, int64_t whole);

// The ending names of the report: "left", "cut off", ..., "no end logged".
std::string_view EndingName(size_t ending);

}  // namespace tusk::report
