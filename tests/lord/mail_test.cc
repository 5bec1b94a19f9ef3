#include "lord/mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using test_support::WritePlayerFile;

// A LORD directory with a player file, held as a spell holds it.
struct HeldDir {
  HeldDir() { WritePlayerFile(dir.path(), {MakePlayer("Bob", 3, 0, 0, 0)}); }
  std::vector<std::string> MailNames() const {
    std::vector<std::string> names;
    for (const std::string& name : dir.Names()) {
      if (name != "player.dat") names.push_back(name);
    }
    return names;
  }
  TempDir dir;
};

TEST(MailFileName, CountsRecordsFromZero) {
  EXPECT_EQ(MailFileName("C:\\LORD\\", 1), "C:\\LORD\\mail0.dat");
  EXPECT_EQ(MailFileName("/lord/", 4), "/lord/mail3.dat");
  EXPECT_EQ(MailFileName("/lord/", 149), "/lord/mail148.dat");
}

TEST(AppendMail, CreatesAMissingFileWithTheBlock) {
  HeldDir held;
  const TempDir& dir = held.dir;
  AppendMail(LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir.Slash(),
                                    {::tusk::test_support::KernelClock()}),
             4, {"", "`2  first", "`D-48", ""});
  EXPECT_EQ(held.MailNames(), std::vector<std::string>{"mail3.dat"});
  EXPECT_EQ(ReadFile(dir.File("mail3.dat")), "\r\n`2  first\r\n`D-48\r\n\r\n");
}

TEST(AppendMail, AppendsToTheFileWhateverItsLetterCase) {
  HeldDir held;
  const TempDir& dir = held.dir;
  // LORD's own lines, one without its line end: ours follow them as they are.
  WriteFile(dir.File("MAIL0.DAT"), "`0From LORD\r\nunfinished");
  {
    LockedPlayerFile players = LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir.Slash(),
                                                      {::tusk::test_support::KernelClock()});
    AppendMail(players, 1, {"one"});
    AppendMail(players, 1, {"two", ""});
  }
  EXPECT_EQ(held.MailNames(), std::vector<std::string>{"MAIL0.DAT"});
  EXPECT_EQ(ReadFile(dir.File("MAIL0.DAT")), "`0From LORD\r\nunfinishedone\r\ntwo\r\n\r\n");
}

TEST(AppendMail, ControlBytesNeverSplitALine) {
  HeldDir held;
  const TempDir& dir = held.dir;
  AppendMail(LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir.Slash(),
                                    {::tusk::test_support::KernelClock()}),
             2, {"`%Evil\r\n`D-9999\x7f\tX `2was", "\x1b[2Jrest\x80\xff"});
  // High bytes are CP437 characters a name may hold; they stay.
  EXPECT_EQ(ReadFile(dir.File("mail1.dat")), "`%Evil`D-9999X `2was\r\n[2Jrest\x80\xff\r\n");
}

TEST(AppendMail, FailuresAreIoErrors) {
  HeldDir held;
  const TempDir& dir = held.dir;
  dir.MakeSubdir("mail0.dat");  // a directory where the file should be
  try {
    AppendMail(LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir.Slash(),
                                      {::tusk::test_support::KernelClock()}),
               1, {"x"});
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.path, dir.Slash() + "mail0.dat");
  }
}

}  // namespace
}  // namespace tusk::lord
