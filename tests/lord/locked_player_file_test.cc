#include "lord/locked_player_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lord/player_file.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::Exists;
using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::TempDir;
using test_support::WithRecord;
using test_support::WriteFile;
using test_support::WritePlayerFile;

class LockedPlayerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WritePlayerFile(dir_.path(),
                    {MakePlayer("Alice", 1, 10, 0, 0), MakePlayer("Bob", 7, 20, 0, 0)});
  }
  std::string PlayerDat() const { return ReadFile(dir_.File("player.dat")); }
  std::string LockPath() const { return dir_.File("player.daX"); }

  // What a node that took our lock for stale does: removes it and makes
  // its own, a new file.
  void TakeOverLock() const {
    unlink(LockPath().c_str());
    const int fd = open(LockPath().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }

  // The other node's whole turn: takes the lock over, gives Bob 500 gold,
  // and goes.
  void OtherNodeWritesBob() const {
    TakeOverLock();
    PlayerRecord bob = RecordAt(PlayerDat(), 1);
    bob.Gold = 500;
    WriteFile(dir_.File("player.dat"), WithRecord(PlayerDat(), 1, bob));
    unlink(LockPath().c_str());
  }

  TempDir dir_;
};

TEST_F(LockedPlayerFileTest, ALockTakenOverIsNeitherWrittenUnderNorRemoved) {
  const std::string before = PlayerDat();
  LockedPlayerFile file = LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir_.Slash(),
                                                 {::tusk::test_support::KernelClock()});
  EXPECT_TRUE(file.StillMine());
  const std::optional<FoundRecord> bob = file.FindAgain("Bob", 2);
  ASSERT_TRUE(bob);
  TakeOverLock();
  EXPECT_FALSE(file.StillMine());
  PlayerRecord changed = bob->record;
  changed.Level = 9;
  EXPECT_THROW(file.WriteRecord(bob->entry, changed, bob->record.Raw), LockLost);
  EXPECT_EQ(PlayerDat(), before);
  EXPECT_FALSE(file.Release());
  EXPECT_TRUE(Exists(LockPath()));  // the other node's lock stays
}

TEST_F(LockedPlayerFileTest, ALostLockRedoesTheStepFromAFreshRead) {
  int runs = 0;
  WithLockedPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(),
                       {::tusk::test_support::KernelClock()}, PlayerFileAccess::kReadWrite,
                       [&](LockedPlayerFile& file) {
                         ++runs;
                         std::optional<FoundRecord> bob = file.FindAgain("Bob", 2);
                         if (runs == 1) OtherNodeWritesBob();
                         PlayerRecord raised = bob->record;
                         raised.Level = 9;
                         file.WriteRecord(bob->entry, raised, bob->record.Raw);
                         file.Flush();
                         return StepResult::kWritten;
                       });
  EXPECT_EQ(runs, 2);
  // The first run read Bob before the other node's write: it wrote nothing.
  const PlayerRecord bob = RecordAt(PlayerDat(), 1);
  EXPECT_EQ(bob.Level, 9);
  EXPECT_EQ(bob.Gold, 500);
  EXPECT_FALSE(Exists(LockPath()));
}

TEST_F(LockedPlayerFileTest, ALockLostAtTheReleaseRedoesTheSave) {
  // The save is merged afresh from disk, so a second run is harmless, and
  // it puts back a change that the other node's copy wrote over.
  const PlayerRecord as_loaded = RecordAt(PlayerDat(), 0);
  PlayerRecord changed = as_loaded;
  changed.Bank = 77;
  int runs = 0;
  WithLockedPlayerFile(
      ::tusk::platform::PosixFiles(), dir_.Slash(), {::tusk::test_support::KernelClock()},
      PlayerFileAccess::kReadWrite, [&](LockedPlayerFile& file) {
        ++runs;
        const std::optional<FoundRecord> fresh = file.FindAgain("Alice", 1);
        file.WriteRecord(fresh->entry, MergeRecordChanges(fresh->record, as_loaded, changed),
                         fresh->record.Raw);
        file.Flush();
        if (runs == 1) {
          // A node that read Alice before our write writes her back.
          TakeOverLock();
          WriteFile(dir_.File("player.dat"), WithRecord(PlayerDat(), 0, as_loaded));
          unlink(LockPath().c_str());
        }
        return StepResult::kWritten;
      });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(RecordAt(PlayerDat(), 0).Bank, 77);
}

TEST_F(LockedPlayerFileTest, ALockLostEveryTimeEndsWithNothingWritten) {
  const std::string before = PlayerDat();
  int runs = 0;
  EXPECT_THROW(
      WithLockedPlayerFile(::tusk::platform::PosixFiles(), dir_.Slash(),
                           {::tusk::test_support::KernelClock()}, PlayerFileAccess::kReadWrite,
                           [&](LockedPlayerFile& file) {
                             ++runs;
                             const std::optional<FoundRecord> bob = file.FindAgain("Bob", 2);
                             TakeOverLock();
                             file.WriteRecord(bob->entry, bob->record, bob->record.Raw);
                             unlink(LockPath().c_str());
                             return StepResult::kWritten;
                           }),
      LockLost);
  EXPECT_EQ(runs, kLockAttempts);
  EXPECT_EQ(PlayerDat(), before);
  EXPECT_TRUE(Exists(LockPath()));  // the last taker's lock is not ours to remove
}

TEST_F(LockedPlayerFileTest, FindAgainTakesTheHintElseTheLastOfTheName) {
  WritePlayerFile(dir_.path(), {MakePlayer("Bob", 1, 0, 0, 0), MakePlayer("Carol", 2, 0, 0, 0),
                                MakePlayer("Bob", 3, 0, 0, 0)});
  LockedPlayerFile file =
      LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir_.Slash(),
                             {::tusk::test_support::KernelClock()}, PlayerFileAccess::kRead);
  EXPECT_EQ(file.FindAgain("Bob", 1)->entry, 1);
  EXPECT_EQ(file.FindAgain("Bob", 2)->entry, 3);
  EXPECT_EQ(file.FindAgain("Bob", 99)->record.Level, 3);
  EXPECT_FALSE(file.FindAgain("Alice", 1));
}

// The player file is opened before the lock is taken; what another node
// does to it meanwhile (while this one waits, which is when `watch` runs)
// must not leave this one reading or writing the wrong file.
TEST_F(LockedPlayerFileTest, TheFileAsItStandsOnceTheLockIsHeldIsTheOneUsed) {
  struct Case {
    const char* what;
    bool missing_at_first;             // no player.dat before the wait
    bool replaced;                     // a new file renamed over player.dat during the wait
    bool upper_case_at_first = false;  // PLAYER.DAT before the wait, and it stays
  };
  for (const Case c :
       {Case{"replaced by a rename", false, true}, Case{"made during the wait", true, true},
        Case{"rewritten in place", false, false},
        Case{"made as player.dat beside PLAYER.DAT", false, true, true}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string first = PlayerDat();
    if (c.missing_at_first) unlink(dir_.File("player.dat").c_str());
    if (c.upper_case_at_first) {
      ASSERT_EQ(rename(dir_.File("player.dat").c_str(), dir_.File("PLAYER.DAT").c_str()), 0);
    }
    WriteFile(LockPath(), "");  // another node holds the lock
    int waits = 0;
    const auto other_node = [&] {
      if (waits++ > 0) return;
      const std::vector<PlayerRecord> now = {MakePlayer("Carol", 3, 30, 0, 0),
                                             MakePlayer("Bob", 8, 40, 0, 0)};
      if (c.replaced) {
        mkdir(dir_.File("new").c_str(), 0755);
        WritePlayerFile(dir_.File("new"), now);
        ASSERT_EQ(rename(dir_.File("new/player.dat").c_str(), dir_.File("player.dat").c_str()), 0);
      } else {
        WritePlayerFile(dir_.path(), now);
      }
      unlink(LockPath().c_str());
    };
    {
      LockedPlayerFile file =
          LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir_.Slash(),
                                 {::tusk::test_support::KernelClock(), other_node});
      EXPECT_GT(waits, 0);
      std::vector<PlayerRecord> records = file.ReadAllBytes();
      DecodeFields(records);
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[0].Name, "Carol");
      const std::optional<FoundRecord> bob = file.FindAgain("Bob", 2);
      ASSERT_TRUE(bob);
      PlayerRecord changed = bob->record;
      changed.Gold = 999;
      file.WriteRecord(bob->entry, changed, bob->record.Raw);
    }
    EXPECT_EQ(RecordAt(PlayerDat(), 1).Gold, 999);
    EXPECT_EQ(RecordAt(PlayerDat(), 0).Name, "Carol");
    EXPECT_FALSE(Exists(LockPath()));
    if (c.upper_case_at_first) {
      EXPECT_EQ(ReadFile(dir_.File("PLAYER.DAT")), first);
      unlink(dir_.File("PLAYER.DAT").c_str());
    }
  }
}

// Neither a pipe nor a directory by the file's name holds the node or is
// read as records: error 5 at once, and the lock is let go.
TEST_F(LockedPlayerFileTest, APlayerFileThatIsNoFileIsRefused) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a directory");
    unlink(dir_.File("player.dat").c_str());
    rmdir(dir_.File("player.dat").c_str());
    ASSERT_EQ(pipe ? mkfifo(dir_.File("player.dat").c_str(), 0644)
                   : mkdir(dir_.File("player.dat").c_str(), 0755),
              0);
    for (const PlayerFileAccess access : {PlayerFileAccess::kRead, PlayerFileAccess::kReadWrite}) {
      try {
        LockedPlayerFile file =
            LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir_.Slash(),
                                   {::tusk::test_support::KernelClock()}, access);
        ADD_FAILURE() << "opened";
      } catch (const platform::IoError& e) {
        EXPECT_EQ(e.number, platform::kFileAccessDenied);
      }
      EXPECT_FALSE(Exists(LockPath()));
    }
  }
}

// A terminal by the file's name is refused like the pipe, and is never made
// the controlling terminal of a door that has none (one started in a
// session of its own on a socket), whose hang-up would end the visit.
TEST_F(LockedPlayerFileTest, ATerminalByTheFilesNameIsRefusedAndNotMadeTheDoorsOwn) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  unlink(dir_.File("player.dat").c_str());
  ASSERT_EQ(symlink(ptsname(master), dir_.File("player.dat").c_str()), 0);
  for (const PlayerFileAccess access : {PlayerFileAccess::kRead, PlayerFileAccess::kReadWrite}) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (setsid() < 0) _exit(125);
      int refused = 0;
      try {
        LockedPlayerFile::Open(::tusk::platform::PosixFiles(), dir_.Slash(),
                               {::tusk::test_support::KernelClock()}, access);
      } catch (const platform::IoError& e) {
        refused = e.number;
      }
      // Only a process with a controlling terminal can open this name.
      if (open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0) _exit(1);
      _exit(refused == platform::kFileAccessDenied ? 0 : 2);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the terminal became the door's own; 2: not refused with 5";
    EXPECT_FALSE(Exists(LockPath()));
  }
  close(master);
}

TEST(LoadPlayerFileNames, AnEmptyCallerNameIsNobody) {
  TempDir dir;
  WritePlayerFile(dir.path(), {MakePlayer("Alice", 1, 0, 0, 0), MakePlayer("", 2, 0, 0, 0)});
  EXPECT_EQ(LoadPlayerFile(::tusk::platform::PosixFiles(), dir.Slash(), "",
                           {::tusk::test_support::KernelClock()})
                .CurrentPlayer,
            0);
  EXPECT_EQ(LoadPlayerFile(::tusk::platform::PosixFiles(), dir.Slash(), "Alice",
                           {::tusk::test_support::KernelClock()})
                .CurrentPlayer,
            1);
}

}  // namespace
}  // namespace tusk::lord
