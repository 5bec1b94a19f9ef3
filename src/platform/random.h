// The randomness seam: the real generator here; the tests' scripted list of
// values (ScriptedRandom, tests/doubles) deals the cards they need.
#pragma once

#include <cstdint>
#include <random>

#include "platform/clock.h"

namespace tusk::platform {

class Random {
 public:
  virtual ~Random() = default;
  // An integer 0..n-1; 0 when n is 1 or less.
  virtual int Next(int n) = 0;
  // Reseeds from the time of day.
  virtual void Reseed() = 0;
};

// Seeded from the time of day on `clock`, which outlives it.
class RealRandom final : public Random {
 public:
  explicit RealRandom(Clock& clock);
  int Next(int n) override;
  void Reseed() override;

 private:
  Clock& clock_;
  std::mt19937 engine_;
};

}  // namespace tusk::platform
