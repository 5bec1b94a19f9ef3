// The flush of the player file comes after its lock is released, and a
// flush that fails there still ends the write with error 101. The player
// file's flushes go through a double that fails them, and looks at that
// moment whether the lock file still stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "doubles/faulty_file_system.h"
#include "lord/player_file.h"
#include "lord/victim_record.h"
#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::Exists;
using test_support::MakePlayer;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::TempDir;
using test_support::WritePlayerFile;

// Fails every flush of player.dat, counting them and those made while the
// lock file stood.
class FlushWatch : public platform::FaultyFileSystem {
 public:
  explicit FlushWatch(std::string lock) : lock_(std::move(lock)) {
    Arm({.kind = platform::FileCall::kFSync, .path = "player.dat", .fail_all = true});
  }
  int flushes = 0;
  int flushes_under_lock = 0;

 protected:
  int DoFSync(int fd) override {
    const int result = FaultyFileSystem::DoFSync(fd);
    if (result != 0 && errno == EIO) {
      ++flushes;
      if (access(lock_.c_str(), F_OK) == 0) ++flushes_under_lock;
      errno = EIO;
    }
    return result;
  }

 private:
  std::string lock_;
};

TEST(FlushOrderTest, TheFlushFollowsTheReleaseAndItsFailureIsError101) {
  struct Case {
    const char* label;
    std::function<void(platform::FileSystem& fs, const std::string& lord)> write;
    int entry;      // the record written, 0-based
    int16_t level;  // its level after the write
    int32_t gold;   // its gold after the write
  };
  const Case cases[] = {
      {"the caller's save",
       [](platform::FileSystem& fs, const std::string& lord) {
         const PlayerRecord alice = MakePlayer("Alice", 1, 10, 0, 0);
         PlayerRecord changed = alice;
         changed.Gold = 4321;
         SavePlayerRecord(fs, lord, alice, changed, 1, {::tusk::test_support::KernelClock()});
       },
       0, 1, 4321},
      {"an Abandonment",
       [](platform::FileSystem& fs, const std::string& lord) {
         CastOnVictim(fs, lord,
                      VictimSpell{.name_as_read = "Bob",
                                  .entry_hint = 2,
                                  .raise_level = true,
                                  .mail = {"  A letter."}},
                      {::tusk::test_support::KernelClock()});
       },
       1, 9, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WritePlayerFile(dir.path(), {MakePlayer("Alice", 1, 10, 0, 0), MakePlayer("Bob", 7, 20, 0, 0)});
    FlushWatch fs(dir.File("player.daX"));
    try {
      c.write(fs, dir.Slash());
      ADD_FAILURE() << "no error";
    } catch (const platform::IoError& e) {
      EXPECT_EQ(e.number, platform::kDiskWriteError);
      EXPECT_EQ(e.path, dir.Slash() + "player.dat");
    }
    EXPECT_GE(fs.flushes, 1);
    EXPECT_EQ(fs.flushes_under_lock, 0);
    // The write itself stands: other nodes read it from the page cache.
    const PlayerRecord written = RecordAt(ReadFile(dir.File("player.dat")), c.entry);
    EXPECT_EQ(written.Level, c.level);
    EXPECT_EQ(written.Gold, c.gold);
    EXPECT_FALSE(Exists(dir.File("player.daX")));
  }
}

}  // namespace
}  // namespace tusk::lord
