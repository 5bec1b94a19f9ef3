/*
 * Deals a list of numbers as random draws; a draw with n <= 1 counts as a call but uses none up.
 */
#include "doubles/scripted_random.h"

#include <utility>

namespace tusk::platform {

ScriptedRandom::ScriptedRandom(std::vector<int> values) : values_(std::move(values)) {}

int ScriptedRandom::Next(int n) {
  ++calls_;
  if (n <= 1 || values_.empty()) return 0;
  int v = values_[next_];
  next_ = (next_ + 1) % values_.size();
  // Brings negatives into range: -1 with n = 6 gives -1, then 5.
  return ((v % n) + n) % n;
}

}  // namespace tusk::platform
