/*
 * Checks the small files that a node gets in the LORD directory: their names, the lines of the
 * info file and the text of the control file. The names and lines are first tested as plain return
 * values. The last test then writes the files into a temporary directory and reads their bytes
 * back, finding them through the same name functions, so it relies on the first test for the
 * spelling.
 */
#include "lord/node_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::ReadFile;
using test_support::TempDir;

// The node is text, not a number: 007 keeps its zeros and x is accepted. A version that parsed it
// would turn info.007 into info.7.
TEST(NodeFilesTest, TheNodeIsUsedUnchangedInTheNames) {
  struct Case {
    const char* node;
    const char* info;
    const char* control;
    const char* drop;
  };
  const Case cases[] = {
      {"1", "info.1", "node1.dat", "dorinfo1.def"},
      {"12", "info.12", "node12.dat", "dorinfo12.def"},
      {"007", "info.007", "node007.dat", "dorinfo007.def"},
      {"x", "info.x", "nodex.dat", "dorinfox.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(platform::NodeInfoName(c.node), c.info);
    EXPECT_EQ(platform::ControlFileName(c.node), c.control);
    EXPECT_EQ(platform::DropFileName(c.node), c.drop);
  }
}

TEST(NodeFilesTest, TheCallersLinesGoOverTheCarriedOnes) {
  platform::NodeInfoText carried;
  for (size_t i = 0; i < carried.size(); ++i) carried[i] = "carried " + std::to_string(i + 1);
  struct Case {
    const char* name;
    NodeCaller caller;
    platform::NodeInfoText want;
  };
  const Case cases[] = {
      {"a local caller",
       {.name = "Barak", .minutes = 42},
       {"carried 1", "1", "carried 3", "carried 4", "42", "Barak", "carried 7", "carried 8", "0",
        "0", "0", "carried 12", "carried 13", "carried 14"}},
      {"a remote caller in plain text",
       {.name = "Sir Test", .minutes = -5, .port = 3, .speed = 38400, .graphics_mode = 0},
       {"carried 1", "0", "carried 3", "carried 4", "-5", "Sir Test", "carried 7", "carried 8", "3",
        "38400", "38400", "carried 12", "carried 13", "carried 14"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NodeInfoLines(c.caller, carried), c.want);
  }
  EXPECT_EQ(NodeInfoLines({.name = "Barak"}),
            (platform::NodeInfoText{"1", "1", "1", "", "60", "Barak", "Demo", "0", "0", "0", "0",
                                    "0", "0", "0"}));
}

TEST(NodeFilesTest, WritesTheFilesInTheLordDirectory) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string lord_dir;
    const char* node;
  };
  const Case cases[] = {
      {"without a trailing slash", dir.path(), "3"},
      {"with a trailing slash", dir.Slash(), "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteNodeFiles(platform::PosixFiles(), c.lord_dir, c.node,
                   {.name = "Grizelda", .port = 1, .speed = 2400});
    EXPECT_EQ(
        ReadFile(dir.File(platform::NodeInfoName(c.node))),
        "1\r\n1\r\n1\r\n\r\n60\r\nGrizelda\r\nDemo\r\n0\r\n1\r\n2400\r\n2400\r\n0\r\n0\r\n0\r\n");
    EXPECT_EQ(ReadFile(dir.File(platform::ControlFileName(c.node))), DemoControlText(c.node));
  }
  EXPECT_EQ(DemoControlText("4"),
            "; Door kit settings for node 4\r\nBBSNAME Demo BBS\r\nSYSOPFIRST Demo\r\n"
            "SYSOPLAST Sysop\r\nSTATUS ON\r\nMAXTIME 120\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"info.3", "info.4", "node3.dat", "node4.dat"}));

  // Any lines, as given, over what stood there; any control text.
  WriteNodeInfo(platform::PosixFiles(), dir.path(), "3", std::vector<std::string>{"only", ""});
  // An empty string is still a line with its own line end, whereas the empty list below leaves a
  // file of no bytes.
  EXPECT_EQ(ReadFile(dir.File("info.3")), "only\r\n\r\n");
  WriteNodeInfo(platform::PosixFiles(), dir.path(), "3", std::vector<std::string>{});
  EXPECT_EQ(ReadFile(dir.File("info.3")), "");
  WriteControlFile(platform::PosixFiles(), dir.path(), "4", "STATUS OFF");
  // Unlike the info lines, the control text gets no line end added.
  EXPECT_EQ(ReadFile(dir.File("node4.dat")), "STATUS OFF");
}

}  // namespace
}  // namespace tusk::lord
