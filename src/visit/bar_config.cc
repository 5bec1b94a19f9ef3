/*
 * Turns the text of the configuration file into a BarConfig and back. Both directions walk the
 * file's lines by number and let the table row pick the field through ValueOf, so reading and
 * saving cannot disagree about where a line belongs.
 */
#include "visit/bar_config.h"

#include "platform/text_lines.h"

namespace tusk::visit {

std::string LordDirectory(const BarConfig& config) {
  const std::string& path = config.LordPath;
  return path.empty() ? std::string() : path.substr(0, path.size() - 1);
}

size_t WidthOf(Setting what) {
  switch (what) {
    case Setting::kLordPath:
      return kPathWidth;
    case Setting::kFormula:
      return kFormulaWidth;
    case Setting::kReserved:
      return kReservedWidth;
  }
  return 0;
}

namespace {

// BarConfig or const BarConfig alike.
template <typename Config>
auto& SettingOf(Config& config, const ConfigLine& row) {
  switch (row.What) {
    case Setting::kLordPath:
      return config.LordPath;
    case Setting::kFormula:
      return config.CostFormula[row.Slot];
    case Setting::kReserved:
      break;
  }
  return config.Reserved[row.Slot];
}

}  // namespace

std::string& ValueOf(BarConfig& config, const ConfigLine& row) { return SettingOf(config, row); }

const std::string& ValueOf(const BarConfig& config, const ConfigLine& row) {
  return SettingOf(config, row);
}

std::vector<std::string> DefaultConfigLines() {
  std::vector<std::string> lines;
  for (int n = 1; n <= kConfigLines; ++n) lines.push_back(RowOfLine(n).Default);
  return lines;
}

BarConfig ParseConfig(std::string_view contents) {
  const std::vector<std::string> lines = platform::TextLines(contents);
  BarConfig config;
  // In file order, so that of two lines of one setting the later one holds.
  for (int n = 1; n <= kConfigLines; ++n) {
    const ConfigLine& row = RowOfLine(n);
    const size_t i = static_cast<size_t>(n - 1);
    ValueOf(config, row) = i < lines.size() ? lines[i].substr(0, WidthOf(row.What)) : std::string();
  }
  return config;
}

// Values go out uncut; only ParseConfig applies WidthOf.
std::vector<std::string> ConfigLines(const BarConfig& config) {
  std::vector<std::string> lines;
  for (int n = 1; n <= kConfigLines; ++n) lines.push_back(ValueOf(config, RowOfLine(n)));
  return lines;
}

}  // namespace tusk::visit
