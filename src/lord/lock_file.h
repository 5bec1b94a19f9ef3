// LORD's lock-file convention: the lock of data file D is D with its last
// character replaced by "X", an empty file whose existence is the lock.
#pragma once

#include <string>
#include <string_view>

namespace tusk::lord {

// "player.dat" -> "player.daX".
std::string LockFileName(std::string_view data_file);

// Waits in 50 ms steps while a lock file exists, removes it as stale after
// the ninth wait, then creates the lock atomically. Errors are not reported.
void LockFile(std::string_view data_file);

// Removes the lock file if it exists.
void UnlockFile(std::string_view data_file);

// Holds the lock for its lifetime, so the lock goes on every way out.
class FileLock {
 public:
  explicit FileLock(std::string_view data_file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::string data_file_;
};

}  // namespace tusk::lord
