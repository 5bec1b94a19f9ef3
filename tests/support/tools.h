// Programs of the host that some tests drive (telnet, strace, ...), and what
// a test does without one.
#pragma once

#include <string>

namespace tusk::test_support {

// The program's full path on PATH; empty when it is not there.
std::string OnPath(const std::string& name);

// Reports a missing tool: the test is skipped, but fails where every tool
// must be there (.ci/run installs them and sets TUSK_REQUIRE_TOOLS), so a
// missing install step cannot hide behind a skip. The test returns after.
void SkipOrFailWithout(const std::string& tool, const std::string& why);

}  // namespace tusk::test_support
