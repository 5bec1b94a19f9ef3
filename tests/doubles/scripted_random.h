// The scripted side of the randomness seam, for tests and fuzz targets.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/random.h"

namespace tusk::platform {

// Hands out the given values in order (each taken modulo n); when they run
// out it starts again from the first, so a test never stalls.
class ScriptedRandom : public Random {
 public:
  explicit ScriptedRandom(std::vector<int> values);
  int Next(int n) override;
  void Reseed() override {}
  int calls() const { return calls_; }

 private:
  std::vector<int> values_;
  size_t next_ = 0;
  int calls_ = 0;
};

}  // namespace tusk::platform
