#include "visit/bar_config.h"

#include "platform/text_lines.h"

namespace tusk::visit {

size_t SlotOfLine(int line) { return static_cast<size_t>(line <= 13 ? line - 2 : line - 3); }

std::vector<std::string> DefaultConfigLines() {
  return {
      "c:\\lord\\",     "L*L*300",      "L*L*L*L*300",    "L*L*300",        "L*L*L*L*500",
      "L*L*L*L*1000",   "10",           "L*L*L*L*300",    "L*L*L*L*300",    "L*L*300",
      "L*L*L*L*100",    "L*L*300",      "L*L*L*L*10",     "L*L*L*L*3000",   "L*L*L*L*700",
      "L*L*L*L*L*1000", "L*L*L*L*900",  "L*L*L*L*1000",   "L*L*L*L*L*10000", "L*L*L*L*10000",
      "L*L*L*L*10000",  "",             "",
  };
}

BarConfig ParseConfig(std::string_view contents) {
  std::vector<std::string> lines = platform::TextLines(contents);
  auto line = [&](int n, size_t width) -> std::string {
    size_t i = static_cast<size_t>(n - 1);
    return i < lines.size() ? lines[i].substr(0, width) : std::string();
  };
  BarConfig config;
  config.LordPath = line(1, kPathWidth);
  for (int n = 2; n <= 21; ++n) config.CostFormula[SlotOfLine(n)] = line(n, kFormulaWidth);
  config.Reserved[0] = line(22, kReservedWidth);
  config.Reserved[1] = line(23, kReservedWidth);
  return config;
}

std::vector<std::string> ConfigLines(const BarConfig& config) {
  std::vector<std::string> lines;
  lines.push_back(config.LordPath);
  for (int n = 2; n <= 21; ++n) lines.push_back(config.CostFormula[SlotOfLine(n)]);
  lines.push_back(config.Reserved[0]);
  lines.push_back(config.Reserved[1]);
  return lines;
}

}  // namespace tusk::visit
