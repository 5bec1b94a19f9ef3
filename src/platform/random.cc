/*
 * Draws evenly from a generator seeded by the clock when constructed.
 */
#include "platform/random.h"

#include <sys/time.h>

namespace tusk::platform {

RealRandom::RealRandom() { Reseed(); }

int RealRandom::Next(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

void RealRandom::Reseed() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  // The cast keeps the low 32 bits.
  engine_.seed(static_cast<uint32_t>(tv.tv_sec * 1000003u + tv.tv_usec));
}

}  // namespace tusk::platform
