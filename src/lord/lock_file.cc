#include "lord/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/files.h"

namespace tusk::lord {
namespace {

constexpr auto kLockWait = std::chrono::milliseconds(50);
// A lock still there when the wait counter reaches this (after the ninth
// wait, about 450 ms) is taken for the leftover of a node that died.
constexpr uint16_t kStaleCount = 10;

enum class CreateResult { kCreated, kTaken, kFailed };

// O_EXCL makes the test and the create one step, so two nodes that both saw
// no lock cannot both take it.
CreateResult CreateLock(const std::string& lock_name) {
  int fd = open(platform::FindOnDisk(lock_name).c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    return CreateResult::kCreated;
  }
  return errno == EEXIST ? CreateResult::kTaken : CreateResult::kFailed;
}

}  // namespace

std::string LockFileName(std::string_view data_file) {
  std::string name(data_file);
  if (!name.empty()) name.back() = 'X';
  return name;
}

void LockFile(std::string_view data_file) {
  const std::string lock_name = LockFileName(data_file);
  // 16 bits: once past the stale count it comes round again only after
  // wrapping, so in practice a call forces a lock at most once.
  uint16_t counter = 1;
  bool waiting = platform::FileExists(lock_name);
  for (;;) {
    while (waiting) {
      std::this_thread::sleep_for(kLockWait);
      ++counter;
      if (counter == kStaleCount) platform::DeleteFileIfExists(lock_name);
      waiting = platform::FileExists(lock_name);
    }
    // A lock that cannot be created (read-only directory, ...) is not
    // reported: the file operation that follows reports its own error.
    if (CreateLock(lock_name) != CreateResult::kTaken) return;
    waiting = true;  // another node took it between our test and our create
  }
}

void UnlockFile(std::string_view data_file) {
  platform::DeleteFileIfExists(LockFileName(data_file));
}

FileLock::FileLock(std::string_view data_file) : data_file_(data_file) {
  LockFile(data_file_);
}

FileLock::~FileLock() { UnlockFile(data_file_); }

}  // namespace tusk::lord
