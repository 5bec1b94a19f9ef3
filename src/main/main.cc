#include "main/entry.h"

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/random.h"

// The real seams, once: the operating system's files, its clocks and a
// generator seeded from the time of day.
int main(int argc, char** argv) {
  tusk::platform::RealClock clock;
  tusk::platform::RealRandom random(clock);
  return tusk::run::ProgramEntry(argc, argv, {tusk::platform::PosixFiles(), clock, random});
}
