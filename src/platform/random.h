// The randomness seam: the real generator, or a scripted list of values so
// that tests can deal the cards they need.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tusk::platform {

class Random {
 public:
  virtual ~Random() = default;
  // An integer 0..n-1; 0 when n is 1 or less.
  virtual int Next(int n) = 0;
  // Reseeds from the time of day.
  virtual void Reseed() = 0;
};

class RealRandom final : public Random {
 public:
  RealRandom();
  int Next(int n) override;
  void Reseed() override;

 private:
  std::mt19937 engine_;
};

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
