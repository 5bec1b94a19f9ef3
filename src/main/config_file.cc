#include "main/config_file.h"

#include "platform/files.h"
#include "platform/text_lines.h"

namespace tusk::run {
namespace {

constexpr size_t kPathWidth = 255;
constexpr size_t kFormulaWidth = 30;
constexpr size_t kReservedWidth = 60;

// The slot of VisitPrices that file line n (2..21) fills.
size_t SlotOfLine(int line) { return static_cast<size_t>(line <= 13 ? line - 2 : line - 3); }

}  // namespace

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

std::string LordDirectory(const BarConfig& config) {
  const std::string& path = config.LordPath;
  return path.empty() ? std::string() : path.substr(0, path.size() - 1);
}

void LoadConfig(Visit& visit, const std::string& program_dir) {
  visit.Config = ParseConfig(platform::ReadWholeFile(program_dir + "\\" + kConfigName));
  platform::ChangeDirectory(LordDirectory(visit.Config));
}

}  // namespace tusk::run
