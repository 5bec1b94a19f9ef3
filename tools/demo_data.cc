// Writes a demo LORD directory for `make play` (tools/demo_world.h):
//   tusk-demo-data <directory>
#include <cstdio>

#include "platform/errors.h"
#include "tools/demo_world.h"

// Hands its one argument to WriteDemoWorld and prints where the LORD files went and who calls on
// node 1. The exit status is 0 on success, 2 for a wrong argument count, and the IoError's own
// number when writing fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tusk-demo-data <directory>\n");
    return 2;
  }
  try {
    const tusk::tools::DemoWorld world = tusk::tools::WriteDemoWorld(argv[1]);
    std::printf("Demo LORD directory: %s (caller %s on node 1)\n", world.lord.c_str(),
                world.first_caller.c_str());
  } catch (const tusk::platform::IoError& error) {
    std::fprintf(stderr, "%s\n", tusk::platform::IoErrorReport(error).c_str());
    return error.number;
  }
  return 0;
}
