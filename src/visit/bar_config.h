// "tuskden.cfg": the module's own settings, 23 text lines in the program's
// directory. The visit reads it; the setup program creates and edits it.
// What each line holds is its row of kConfigTable (config_table.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "prices/cost_formula.h"
#include "visit/config_table.h"

namespace tusk::visit {

inline constexpr char kConfigName[] = "tuskden.cfg";
inline constexpr size_t kPathWidth = 255;
inline constexpr size_t kFormulaWidth = 30;
inline constexpr size_t kReservedWidth = 60;

// "tuskden.cfg", as read.
struct BarConfig {
  std::string LordPath;  // the LORD directory, with a trailing "\" or "/"
  std::array<std::string, prices::kPriceCount> CostFormula;  // slots of VisitPrices
  std::array<std::string, kReservedLines> Reserved;          // the reserved lines, in order
};

// The LORD directory as the file gives it: LordPath without its last
// character (its separator).
std::string LordDirectory(const BarConfig& config);

// The most characters a line of `what` keeps.
size_t WidthOf(Setting what);

// The setting that `row` reads and writes.
std::string& ValueOf(BarConfig& config, const ConfigLine& row);
const std::string& ValueOf(const BarConfig& config, const ConfigLine& row);

// The kConfigLines lines of a newly created "tuskden.cfg", each row's
// Default. The two experience-point lines differ only here: every save
// writes the one formula into both.
std::vector<std::string> DefaultConfigLines();

// Reads the configuration text in file order: each line cut to its width,
// missing lines empty; of the two experience-point lines the later one,
// read last, is in force.
BarConfig ParseConfig(std::string_view contents);

// The kConfigLines lines as a save writes them, each setting on every line
// whose row names it.
std::vector<std::string> ConfigLines(const BarConfig& config);

}  // namespace tusk::visit
