// Standard output and error of a run in this process, caught in files of a
// test's directory: what the entry reports and what a kit that never
// started writes to the caller.
#pragma once

#include <functional>
#include <string>

#include "support/lord_fixture.h"

namespace tusk::test_support {

struct CapturedOutput {
  std::string printed;  // standard output
  std::string report;   // standard error
};

// Runs `run` with standard output and error going to files of `dir`, then
// puts them back; `saved_stderr`, when given, gets the descriptor of the
// test's own standard error for the length of the run.
CapturedOutput CaptureOutput(const TempDir& dir, const std::function<void(int saved_stderr)>& run);

}  // namespace tusk::test_support
