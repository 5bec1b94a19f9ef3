#include "support/locks.h"

#include <utime.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "support/lord_fixture.h"

namespace tusk::test_support {

platform::Clock& KernelClock() {
  static platform::RealClock clock;
  return clock;
}

void UnlockFile(platform::FileSystem& fs, std::string_view data_file) {
  const std::string path = platform::FindOnDisk(fs, lord::LockFileName(data_file));
  const std::optional<lord::LockIdentity> there = platform::IdentityOf(fs, path);
  if (there) lord::UnlockIfMine(lord::HeldLock{path, *there, &fs});
}

FileLock::FileLock(platform::FileSystem& fs, std::string_view data_file,
                   const lord::LockWatch& watch)
    : held_(lord::LockFile(fs, data_file, watch)) {}

FileLock::~FileLock() { lord::UnlockIfMine(held_); }

OtherNodeLock::OtherNodeLock(std::string lock) : lock_(std::move(lock)) {
  WriteFile(lock_, "");
  thread_ = std::thread([this] {
    while (!stop_) {
      utime(lock_.c_str(), nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

OtherNodeLock::~OtherNodeLock() { Release(); }

void OtherNodeLock::Release() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::remove(lock_.c_str());
}

}  // namespace tusk::test_support
