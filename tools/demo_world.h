// The demo LORD directory of `make play` and `make serve`:
//   <dir>/lord  player.dat with seven characters, info.1 for a local run on
//               node 1 as the first of them, node1.dat
//   <dir>/bar   tuskden.cfg whose first line names <dir>/lord
#pragma once

#include <string>

namespace tusk::tools {

struct DemoWorld {
  std::string lord;          // the LORD directory, absolute
  std::string bar;           // the module's directory, absolute
  std::string first_caller;  // node 1's character
};

// Writes the demo into `dir` (made if missing; relative to the current
// directory when not absolute), over whatever files of the same names stand
// there. Throws platform::IoError.
DemoWorld WriteDemoWorld(const std::string& dir);

}  // namespace tusk::tools
