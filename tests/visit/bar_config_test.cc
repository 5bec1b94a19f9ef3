/*
 * Checks that config text and BarConfig turn into each other by line position alone. Most tests
 * start from a list of lines, numbered or default, join it with CR LF and look at what ParseConfig
 * made of each line. The save test goes the whole way round, through ParseConfig and back through
 * ConfigLines.
 */
#include "visit/bar_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_lines.h"

namespace tusk::visit {
namespace {

using prices::VisitPrices;

// The text names the line counting from 1, while the vector counts from 0, so lines[21] holds
// "line22".
std::vector<std::string> NumberedLines() {
  std::vector<std::string> lines;
  for (int n = 1; n <= kConfigLines; ++n) lines.push_back("line" + std::to_string(n));
  return lines;
}

TEST(ConfigFile, EachLineGoesToItsSetting) {
  BarConfig c = ParseConfig(platform::JoinCrLf(NumberedLines()));
  EXPECT_EQ(c.LordPath, "line1");
  EXPECT_EQ(c.CostFormula[VisitPrices::kNameChange], "line2");
  EXPECT_EQ(c.CostFormula[VisitPrices::kExchangeRate], "line7");
  EXPECT_EQ(c.CostFormula[VisitPrices::kGem], "line12");
  // Lines 13 and 14 are one setting; line 14, read last, is in force.
  EXPECT_EQ(c.CostFormula[VisitPrices::kExperiencePoint], "line14");
  EXPECT_EQ(c.CostFormula[VisitPrices::kSexChange], "line15");
  EXPECT_EQ(c.CostFormula[VisitPrices::kDieWithoutPenalty], "line21");
  EXPECT_EQ(c.Reserved[0], "line22");
  EXPECT_EQ(c.Reserved[1], "line23");
}

// The limits are 255 characters for the path, 30 for a formula and 60 for a reserved line. The
// formula here has 7 + 40 = 47 characters, so its last 17 are cut.
TEST(ConfigFile, LongLinesAreCutAndTheNextLineStillRead) {
  std::vector<std::string> lines = NumberedLines();
  lines[0] = std::string(300, 'p');
  lines[1] = "L*L*300" + std::string(40, '0');
  lines[21] = std::string(80, 'r');
  BarConfig c = ParseConfig(platform::JoinCrLf(lines));
  EXPECT_EQ(c.LordPath, std::string(255, 'p'));
  EXPECT_EQ(c.CostFormula[VisitPrices::kNameChange],
            ("L*L*300" + std::string(40, '0')).substr(0, 30));
  // The cut-off rest must be skipped up to the line end; otherwise it would land here and shift
  // every later setting.
  EXPECT_EQ(c.CostFormula[VisitPrices::kHitPoint], "line3");
  EXPECT_EQ(c.Reserved[0], std::string(60, 'r'));
}

TEST(ConfigFile, AShortFileLeavesTheMissingLinesEmpty) {
  BarConfig c = ParseConfig("/lord/\r\nL*L*300\r\n");
  EXPECT_EQ(c.LordPath, "/lord/");
  EXPECT_EQ(c.CostFormula[VisitPrices::kNameChange], "L*L*300");
  EXPECT_EQ(c.CostFormula[VisitPrices::kExchangeRate], "");
  EXPECT_EQ(c.Reserved[1], "");
  EXPECT_EQ(ParseConfig("").LordPath, "");
}

TEST(ConfigFile, ANewFileHoldsTheDefaults) {
  std::vector<std::string> lines = DefaultConfigLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kConfigLines));
  BarConfig c = ParseConfig(platform::JoinCrLf(lines));
  EXPECT_EQ(c.LordPath, "c:\\lord\\");
  EXPECT_EQ(c.CostFormula[VisitPrices::kExchangeRate], "10");
  EXPECT_EQ(lines[12], "L*L*L*L*10");
  EXPECT_EQ(c.CostFormula[VisitPrices::kExperiencePoint], "L*L*L*L*3000");
  EXPECT_EQ(c.CostFormula[VisitPrices::kFairy], "L*L*L*L*L*10000");
}

TEST(ConfigFile, ASaveWritesTheExperienceFormulaIntoBothLines) {
  std::vector<std::string> lines = DefaultConfigLines();
  std::vector<std::string> saved = ConfigLines(ParseConfig(platform::JoinCrLf(lines)));
  ASSERT_EQ(saved.size(), static_cast<size_t>(kConfigLines));
  EXPECT_EQ(saved[12], "L*L*L*L*3000");
  EXPECT_EQ(saved[13], "L*L*L*L*3000");
  lines[12] = lines[13];
  EXPECT_EQ(saved, lines);
}

}  // namespace
}  // namespace tusk::visit
