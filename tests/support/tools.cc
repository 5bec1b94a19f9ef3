/*
 * Looks for a host program in the directories of PATH, and turns a missing one into a skipped or a
 * failed test.
 */
#include "support/tools.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

namespace tusk::test_support {

std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr && *path != '\0' ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry between two colons means the current directory, so it becomes "./" before the
    // name.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

void SkipOrFailWithout(const std::string& tool, const std::string& why) {
  const std::string message = tool + " is needed " + why + " (.ci/run installs it)";
  if (std::getenv("TUSK_REQUIRE_TOOLS") != nullptr) {
    ADD_FAILURE() << message;
  } else {
    GTEST_SKIP() << message;
  }
}

}  // namespace tusk::test_support
