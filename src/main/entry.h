// The program's entry: the command line in, the exit code out. The only
// place where a RunEnd or an IoError becomes an exit code.
#pragma once

namespace tusk::run {

int ProgramEntry(int argc, char** argv);

}  // namespace tusk::run
