#include "lord/mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

TEST(MailFileName, CountsRecordsFromZero) {
  EXPECT_EQ(MailFileName("C:\\LORD\\", 1), "C:\\LORD\\mail0.dat");
  EXPECT_EQ(MailFileName("/lord/", 4), "/lord/mail3.dat");
  EXPECT_EQ(MailFileName("/lord/", 149), "/lord/mail148.dat");
}

TEST(AppendMail, CreatesAMissingFileWithTheBlock) {
  TempDir dir;
  AppendMail(dir.Slash(), 4, {"", "`2  first", "`D-48", ""});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"mail3.dat"});
  EXPECT_EQ(ReadFile(dir.File("mail3.dat")), "\r\n`2  first\r\n`D-48\r\n\r\n");
}

TEST(AppendMail, AppendsToTheFileWhateverItsLetterCase) {
  TempDir dir;
  // LORD's own lines, one without its line end: ours follow them as they are.
  WriteFile(dir.File("MAIL0.DAT"), "`0From LORD\r\nunfinished");
  AppendMail(dir.Slash(), 1, {"one"});
  AppendMail(dir.Slash(), 1, {"two", ""});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"MAIL0.DAT"});
  EXPECT_EQ(ReadFile(dir.File("MAIL0.DAT")), "`0From LORD\r\nunfinishedone\r\ntwo\r\n\r\n");
}

TEST(AppendMail, ControlBytesNeverSplitALine) {
  TempDir dir;
  AppendMail(dir.Slash(), 2, {"`%Evil\r\n`D-9999\x7f\tX `2was", "\x1b[2Jrest\x80\xff"});
  // High bytes are CP437 characters a name may hold; they stay.
  EXPECT_EQ(ReadFile(dir.File("mail1.dat")), "`%Evil`D-9999X `2was\r\n[2Jrest\x80\xff\r\n");
}

TEST(AppendMail, FailuresAreIoErrors) {
  TempDir dir;
  try {
    AppendMail(dir.Slash() + "missing/", 1, {"x"});
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.number, platform::kPathNotFound);
    EXPECT_EQ(e.path, dir.Slash() + "missing/mail0.dat");
  }
  dir.MakeSubdir("mail0.dat");  // a directory where the file should be
  EXPECT_THROW(AppendMail(dir.Slash(), 1, {"x"}), platform::IoError);
}

}  // namespace
}  // namespace tusk::lord
