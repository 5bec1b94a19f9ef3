#include "lord/mail.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A terminal by the mail file's name never becomes the controlling terminal
// of a door that has none (one in a session of its own on a socket), whose
// hang-up would end the visit; what the append then makes of it is its own.
TEST(AppendMail, ATerminalByTheFilesNameIsNotMadeTheDoorsOwn) {
  HeldDir held;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_EQ(symlink(ptsname(master), held.dir.File("mail0.dat").c_str()), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setsid() < 0) _exit(125);
    try {
      AppendMail(LockedPlayerFile::Open(::tusk::platform::PosixFiles(), held.dir.Slash(),
                                        {::tusk::test_support::KernelClock()}),
                 1, {"x"});
    } catch (const platform::IoError&) {
    }
    // Only a process with a controlling terminal can open this name.
    _exit(open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0 ? 1 : 0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the terminal became the door's own";
  close(master);
}

}  // namespace
}  // namespace tusk::lord
