#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/text_lines.h"
#include "support/lord_fixture.h"

namespace tusk::platform {
namespace {

namespace ts = tusk::test_support;

TEST(DosPaths, BackslashesAreSeparatorsAndCaseIsIgnored) {
  ts::TempDir dir;
  std::string lord = dir.MakeSubdir("LORD");
  ts::WriteFile(lord + "/TEMP.DAX", "x");
  const char* spellings[] = {"/lord/temp.dax", "/Lord/Temp.Dax", "\\LORD\\TEMP.DAX"};
  for (const char* spelling : spellings) {
    std::string path = dir.path() + spelling;
    EXPECT_TRUE(FileExists(path)) << spelling;
    EXPECT_EQ(FindOnDisk(path), lord + "/TEMP.DAX") << spelling;
  }
  // A new name keeps its spelling inside the directory found on disk.
  EXPECT_EQ(FindOnDisk(dir.path() + "/lord/player.daX"), lord + "/player.daX");
  EXPECT_FALSE(FileExists(dir.path() + "/lord/other.dat"));
  EXPECT_EQ(DosToLinux("c:\\lord\\"), "c:/lord/");
}

TEST(DosPaths, ADirectoryIsNotAFile) {
  ts::TempDir dir;
  dir.MakeSubdir("sub");
  EXPECT_FALSE(FileExists(dir.path() + "/sub"));
  EXPECT_TRUE(DirectoryExists(dir.path() + "/SUB"));
  EXPECT_FALSE(FileExists(""));
  DeleteFileIfExists(dir.path() + "/sub");  // not a file: left alone
  EXPECT_TRUE(DirectoryExists(dir.path() + "/sub"));
}

TEST(DosPaths, DeleteFileIfExistsFindsAnyCase) {
  ts::TempDir dir;
  ts::WriteFile(dir.path() + "/DORINFO1.DEF", "x");
  DeleteFileIfExists(dir.path() + "/dorinfo1.def");
  EXPECT_FALSE(ts::Exists(dir.path() + "/DORINFO1.DEF"));
  DeleteFileIfExists(dir.path() + "/dorinfo1.def");  // gone: no error
}

TEST(Files, ReadErrorsCarryTheirRunTimeNumbers) {
  ts::TempDir dir;
  dir.MakeSubdir("d");
  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {dir.path() + "/missing.dat", kFileNotFound},
      {dir.path() + "/nodir/missing.dat", kPathNotFound},
      {dir.path() + "/d", kFileAccessDenied},
  };
  for (const Case& c : cases) {
    try {
      ReadWholeFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const IoError& e) {
      EXPECT_EQ(e.number, c.number) << c.path;
      EXPECT_EQ(e.path, c.path);
    }
  }
  try {
    ChangeDirectory(dir.path() + "/nodir");
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.number, kPathNotFound);
  }
  EXPECT_THROW(ChangeDirectory(""), IoError);
}

TEST(Files, RewriteReplacesTheFileFoundOnDiskWholly) {
  ts::TempDir dir;
  std::string upper = dir.path() + "/INFO.1";
  ts::WriteFile(upper, "old contents that are longer\r\n");
  chmod(upper.c_str(), 0600);
  RewriteFile(dir.path() + "/info.1", "new\r\n");
  EXPECT_EQ(ts::ReadFile(upper), "new\r\n");
  EXPECT_FALSE(ts::Exists(dir.path() + "/info.1"));
  struct stat st;
  ASSERT_EQ(stat(upper.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ts::TreeSnapshot files = ts::SnapshotTree(dir.path());
  EXPECT_EQ(files.size(), 1u) << "no temporary file left behind";
  EXPECT_THROW(RewriteFile(dir.path() + "/nodir/x", "y"), IoError);
}

// A run killed in the middle of a rewrite leaves its temporary file; the
// next rewrite takes the same name, so leftovers never pile up, and a
// leftover that is a link does not lead the write elsewhere.
TEST(Files, ALeftoverTemporaryFileIsReplacedByTheNextRewrite) {
  ts::TempDir dir;
  const std::string info = dir.path() + "/info.1";
  const std::string elsewhere = dir.path() + "/elsewhere";
  ts::WriteFile(info, "old\r\n");
  ts::WriteFile(elsewhere, "keep me");
  ASSERT_EQ(symlink(elsewhere.c_str(), (info + ".tmp").c_str()), 0);
  RewriteFile(info, "new\r\n");
  EXPECT_EQ(ts::ReadFile(info), "new\r\n");
  EXPECT_EQ(ts::ReadFile(elsewhere), "keep me");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"elsewhere", "info.1"}));

  ts::WriteFile(info + ".tmp", "half of a killed rewrite");
  RewriteFile(info, "newer\r\n");
  EXPECT_EQ(ts::ReadFile(info), "newer\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"elsewhere", "info.1"}));
}

TEST(Errors, TheReportNamesNumberMeaningAndPath) {
  EXPECT_EQ(IoErrorReport(IoError(2, "/lord/player.dat")),
            "Runtime error 2: File not found (/lord/player.dat)");
  const std::pair<int, const char*> meanings[] = {
      {3, "Path not found"},     {4, "Too many open files"}, {5, "File access denied"},
      {100, "Disk read error"},  {101, "Disk write error"},  {103, "File not open"},
      {106, "Invalid numeric format"}};
  for (auto [number, meaning] : meanings) EXPECT_EQ(IoErrorMeaning(number), meaning);
  // A path from a file cannot send terminal commands to the sysop's screen.
  EXPECT_EQ(IoErrorReport(IoError(5, "/lord\x1b]0;x\x07/\x1b[2J\x7f")),
            "Runtime error 5: File access denied (/lord^[]0;x^G/^[[2J^?)");
}

TEST(Errors, AFullDiskAndAFileSizeLimitAreWriteErrors) {
  for (int err : {ENOSPC, EDQUOT, EFBIG}) {
    EXPECT_EQ(ErrorNumberFromErrno(err, kFileAccessDenied), kDiskWriteError) << err;
  }
  EXPECT_EQ(ErrorNumberFromErrno(EROFS, kDiskWriteError), kFileAccessDenied);
}

TEST(TextLines, DosLineEnds) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(TextLines("a\r\nb\r\n"), Lines({"a", "b"}));
  EXPECT_EQ(TextLines("a\nb"), Lines({"a", "b"}));
  EXPECT_EQ(TextLines("a\r\n\r\nc"), Lines({"a", "", "c"}));
  EXPECT_EQ(TextLines("a\r\n\x1a" "junk"), Lines({"a"}));
  EXPECT_EQ(TextLines(""), Lines());
  EXPECT_EQ(JoinCrLf({"x", ""}), "x\r\n\r\n");
}

}  // namespace
}  // namespace tusk::platform
