// The plain report of `tuskden --report`: the period, the lines read and
// not read, two tables of the players (their visits; where their BarCoins went)
// and the house's takings per game, never wider than 80 columns. Names
// come as the log shows them, in UTF-8 (the log's bytes are code page 437).
#pragma once

#include <span>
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

// One player's row of a table: the name as the log gives it, the figures
// as shown.
struct TableRow {
  std::string name;
  std::vector<std::string> figures;
};

// A name's column is at most a LORD name wide, and gives way to the figures
// down to kTableShortestName; a name cut to fit ends in kShortened.
inline constexpr size_t kTableNameColumns = 20;
inline constexpr size_t kTableShortestName = 12;
inline constexpr char kShortened = '~';

// A table of players: a row of headings, then a row per player, the name
// left-aligned and shortened to fit, never a figure, the figures right-
// aligned under their headings, each column as wide as its widest. Figures
// too wide for one table beside the name (no real log's) go on in a second
// table of the columns that did not fit, below a blank line.
std::vector<std::string> TableLines(std::string_view name_heading,
                                    std::span<const std::string_view> headings,
                                    const std::vector<TableRow>& rows, size_t width);

// `text` of at most `columns` characters: cut, and ending in kShortened.
std::string ShortenedTo(std::string_view text, size_t columns);

// "2.5%" style: `part` as a percentage of `whole`, one decimal; "-" when
// `whole` is 0.
std::string Percentage(int64_t part, int64_t whole);

// The ending names of the report: "left", "cut off", ..., "no end logged".
std::string_view EndingName(size_t ending);

}  // namespace tusk::report
