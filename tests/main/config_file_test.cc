/*
 * Checks that LordDirectory drops one trailing separator, so both a bare "/" and an empty path
 * give an empty string.
 */
#include "main/config_file.h"

#include <gtest/gtest.h>

namespace tusk::run {
namespace {

using visit::BarConfig;

TEST(LoadConfig, LordDirectoryDropsTheTrailingSeparator) {
  BarConfig c;
  c.LordPath = "c:\\lord\\";
  EXPECT_EQ(LordDirectory(c), "c:\\lord");
  c.LordPath = "/";
  EXPECT_EQ(LordDirectory(c), "");
  c.LordPath = "";
  EXPECT_EQ(LordDirectory(c), "");
}

}  // namespace
}  // namespace tusk::run
