// The served directory's lock file names the launcher that has it, for a
// second launcher's message: only a whole line does, so a note cut short
// (a write that did not finish) never names the wrong process or port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/launcher.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"

namespace tusk::test_support {
namespace {

TEST(LauncherLockTest, OnlyAWholeHolderLineNamesTheLauncherThatHasTheDirectory) {
  const std::string named = " is in use by the launcher of process 4321 (port 2399)";
  const std::string unnamed = " is in use by another launcher (";
  struct Case {
    const char* label;
    std::string note;     // what the lock file holds
    std::string message;  // what the second launcher says
    std::string never;    // and what it must not
  };
  const Case cases[] = {
      {"a whole line", "4321 2399\n", named, unnamed},
      {"the line cut short in the port", "4321 23", unnamed, "by the launcher of process"},
      {"the line cut short after the process", "4321 ", unnamed, "by the launcher of process"},
      {"nothing written", "", unnamed, "by the launcher of process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir root;
    const std::string dir = root.MakeSubdir("serve");
    WriteFile(dir + "/tusk-serve.lock", c.note);
    const int held = open((dir + "/tusk-serve.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    Launcher second(
        LauncherStart{.binary = TUSK_SERVE_BINARY, .args = {"--demo", dir, TuskdenProgram()}});
    EXPECT_EQ(second.port(), -1);
    EXPECT_EQ(second.WaitExit(), std::optional<int>(1)) << second.Log();
    const std::string log = second.Log();
    EXPECT_NE(log.find(dir + c.message), std::string::npos) << log;
    EXPECT_EQ(log.find(c.never), std::string::npos) << log;
    EXPECT_NE(log.find("nothing was changed"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir + "/lord")) << "no demo laid out under the holder";
    EXPECT_EQ(ReadFile(dir + "/tusk-serve.lock"), c.note);
    close(held);
  }
}

}  // namespace
}  // namespace tusk::test_support
