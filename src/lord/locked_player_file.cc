#include "lord/locked_player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace tusk::lord {

std::string PlayerFileName(std::string_view lord_path) {
  return std::string(lord_path) + "player.dat";
}

LockLost::LockLost(std::string lock_name)
    : IoError(platform::kFileAccessDenied, std::move(lock_name)) {}

LockedPlayerFile::LockedPlayerFile(std::string_view lord_path, const LockWatch& watch,
                                   PlayerFileAccess access)
    : lord_path_(lord_path),
      name_(PlayerFileName(lord_path)),
      lock_(LockFile(name_, watch)) {
  const std::string path = platform::FindOnDisk(name_);
  const int flags = (access == PlayerFileAccess::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  file_.fd = open(path.c_str(), flags);
  if (file_.fd < 0) {
    const int err = errno;
    UnlockIfMine(lock_);
    throw platform::IoError(platform::OpenErrorNumber(path, err), name_);
  }
  struct stat st;
  const bool known = fstat(file_.fd, &st) == 0;
  if (!known || S_ISDIR(st.st_mode)) {
    Release();
    throw platform::IoError(known ? platform::kFileAccessDenied : platform::kDiskReadError,
                            name_);
  }
}

LockedPlayerFile::~LockedPlayerFile() { Release(); }

std::vector<PlayerRecord> LockedPlayerFile::ReadAll() {
  struct stat st;
  if (fstat(file_.fd, &st) != 0) throw platform::IoError(platform::kDiskReadError, name_);
  std::vector<PlayerRecord> table;
  table.reserve(static_cast<size_t>(st.st_size) / kRecordSize);
  std::vector<uint8_t> block(64 * kRecordSize);
  size_t filled = 0;
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(file_.fd, block.data() + filled, block.size() - filled, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw platform::IoError(platform::kDiskReadError, name_);
    offset += n;
    filled += static_cast<size_t>(n);
    size_t at = 0;
    for (; at + kRecordSize <= filled; at += kRecordSize) {
      RecordBytes bytes;
      std::copy_n(block.data() + at, kRecordSize, bytes.begin());
      table.push_back(DecodePlayerRecord(bytes));
    }
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(at),
              block.begin() + static_cast<std::ptrdiff_t>(filled), block.begin());
    filled -= at;
    if (n == 0) break;
  }
  return table;
}

std::optional<FoundRecord> LockedPlayerFile::FindAgain(const std::string& name_as_read,
                                                        int hint) {
  FoundRecord found;
  found.entry = FindRecordAgain(file_.fd, WholeRecords(file_.fd, name_), hint, name_as_read,
                                name_, found.record);
  if (found.entry == 0) return std::nullopt;
  return found;
}

bool LockedPlayerFile::StillMine() const { return lord::StillMine(lock_); }

void LockedPlayerFile::WriteRecord(int entry, const PlayerRecord& record,
                                   const RecordBytes& old_bytes) {
  if (!StillMine()) throw LockLost(LockFileName(name_));
  WriteRecordInPlace(file_.fd, EncodePlayerRecord(record), old_bytes, OffsetOf(entry), name_);
}

void LockedPlayerFile::Flush() {
  if (fsync(file_.fd) != 0) throw platform::IoError(platform::kDiskWriteError, name_);
}

bool LockedPlayerFile::Release() {
  if (!held_) return true;
  held_ = false;
  const int fd = file_.fd;
  file_.fd = -1;
  if (fd >= 0) close(fd);
  return UnlockIfMine(lock_);
}

void WithLockedPlayerFile(std::string_view lord_path, const LockWatch& watch,
                          PlayerFileAccess access,
                          const std::function<bool(LockedPlayerFile&)>& step) {
  for (int attempt = 1;; ++attempt) {
    try {
      LockedPlayerFile file(lord_path, watch, access);
      const bool again_if_lost = step(file);
      if (file.Release() || !again_if_lost) return;
      if (attempt >= kLockAttempts) throw LockLost(LockFileName(PlayerFileName(lord_path)));
    } catch (const LockLost&) {
      if (attempt >= kLockAttempts) throw;
    }
  }
}

}  // namespace tusk::lord
