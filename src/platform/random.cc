/*
 * Draws from a Mersenne Twister engine that is seeded from the clock's wall time at construction.
 */
#include "platform/random.h"

namespace tusk::platform {

RealRandom::RealRandom(Clock& clock) : clock_(clock) { Reseed(); }

int RealRandom::Next(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

void RealRandom::Reseed() {
  const auto since_epoch = clock_.WallNow().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch - seconds);
  // The factor exceeds the 999999 microseconds within a second, so different instants differ until
  // the cut to 32 bits.
  engine_.seed(static_cast<uint32_t>(seconds.count() * 1000003u + micros.count()));
}

}  // namespace tusk::platform
