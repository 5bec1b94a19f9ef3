/*
 * Checks Next(bound) on a scripted source, value by value, and on a clock-built one, by range and
 * coverage.
 */
#include "platform/random.h"
#include "doubles/scripted_random.h"

#include <gtest/gtest.h>

#include <set>

namespace tusk::platform {
namespace {

TEST(RandomSeam, ScriptedValuesComeInOrderWithinRange) {
  ScriptedRandom random({3, 12, -1});
  EXPECT_EQ(random.Next(10), 3);
  EXPECT_EQ(random.Next(10), 2);  // 12 taken modulo 10
  // In C++ -1 % 10 is -1, so 9 needs the bound added back.
  EXPECT_EQ(random.Next(10), 9);  // never negative
  EXPECT_EQ(random.Next(52), 3);  // the script starts again
  EXPECT_EQ(random.Next(1), 0);
  EXPECT_EQ(random.calls(), 5);
}

TEST(RandomSeam, RealValuesCoverTheRange) {
  RealClock clock;
  RealRandom random(clock);
  std::set<int> seen;
  // With even draws, 2000 tries practically never miss one of six values.
  for (int i = 0; i < 2000; ++i) {
    int v = random.Next(6);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 6);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  // An empty range yields 0.
  EXPECT_EQ(random.Next(0), 0);
}

}  // namespace
}  // namespace tusk::platform
