// "tuskden.cfg": the module's own settings, 23 text lines in the program's
// directory. The visit reads it; the setup program creates and edits it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "prices/cost_formula.h"

namespace tusk::visit {

inline constexpr char kConfigName[] = "tuskden.cfg";
inline constexpr int kConfigLines = 23;
inline constexpr size_t kPathWidth = 255;
inline constexpr size_t kFormulaWidth = 30;
inline constexpr size_t kReservedWidth = 60;

// "tuskden.cfg", as read.
struct BarConfig {
  std::string LordPath;  // the LORD directory, with a trailing "\" or "/"
  std::array<std::string, prices::kPriceCount> CostFormula;  // slots of VisitPrices
  std::array<std::string, 2> Reserved;                        // lines 22 and 23
};

// The slot of VisitPrices that file line n (2..21) fills; lines 13 and 14
// both fill the experience-point slot.
size_t SlotOfLine(int line);

// The 23 lines of a newly created "tuskden.cfg". Lines 13 and 14 differ
// only here: every save writes the experience-point formula into both.
std::vector<std::string> DefaultConfigLines();

// Reads the configuration text: each line cut to its width, missing lines
// empty, lines 13 and 14 both into the experience-point formula (line 14,
// read last, is the one in force).
BarConfig ParseConfig(std::string_view contents);

// The 23 lines as a save writes them, the experience-point formula in both
// line 13 and line 14.
std::vector<std::string> ConfigLines(const BarConfig& config);

}  // namespace tusk::visit
