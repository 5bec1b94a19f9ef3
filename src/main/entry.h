// The program's entry: the command line in, the exit code out. The only
// place where a RunEnd, an IoError or any other exception becomes an exit
// code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/random.h"
#include "terminal/door_kit.h"

namespace tusk::run {

// The program's seams but the terminal, made once by main and handed down;
// the entry makes the door kit on the clock. Each outlives the run.
struct Seams {
  platform::FileSystem& fs;
  platform::Clock& clock;
  platform::Random& random;
};

int ProgramEntry(int argc, char** argv, const Seams& seams);

// What the entry runs inside its catches: the program's own stage (the
// setup program or a visit) for ProgramEntry above. The seam exists for
// tests, which give a stage that throws.
using EntryStage = std::function<int(terminal::DoorKit& kit, const std::vector<std::string>& args)>;
int ProgramEntry(int argc, char** argv, const Seams& seams, const EntryStage& stage);

// The one line a caller gets before a run ends with a run-time error: the
// number, never a path (paths stay in the report on standard error).
std::string RunTimeErrorLine(int number);

}  // namespace tusk::run
