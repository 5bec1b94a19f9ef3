#include "lord/player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "lord/lock_file.h"
#include "lord/record_write.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

std::string PlayerFileName(std::string_view lord_path) {
  return std::string(lord_path) + "player.dat";
}

// Closes the descriptor on every way out.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Every whole record of the file; a partial record at the end is LORD's
// business (a write in progress, a crash) and is neither read nor written.
std::vector<PlayerRecord> DecodeRecords(std::string_view data) {
  std::vector<PlayerRecord> table;
  table.reserve(data.size() / kRecordSize);
  for (size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
    RecordBytes bytes;
    std::copy_n(reinterpret_cast<const uint8_t*>(data.data()) + at, kRecordSize,
                bytes.begin());
    table.push_back(DecodePlayerRecord(bytes));
  }
  return table;
}

// Every whole record of the file, read a block of records at a time so a
// large file costs the table and no copy of the file besides.
std::vector<PlayerRecord> ReadWholeRecords(const std::string& name) {
  const std::string path = platform::FindOnDisk(name);
  FdCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw platform::IoError(platform::OpenErrorNumber(path, errno), name);
  struct stat st;
  if (fstat(file.fd, &st) != 0) throw platform::IoError(platform::kDiskReadError, name);
  if (S_ISDIR(st.st_mode)) throw platform::IoError(platform::kFileAccessDenied, name);
  std::vector<PlayerRecord> table;
  table.reserve(static_cast<size_t>(st.st_size) / kRecordSize);
  std::vector<uint8_t> block(64 * kRecordSize);
  size_t filled = 0;
  for (;;) {
    ssize_t n = read(file.fd, block.data() + filled, block.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw platform::IoError(platform::kDiskReadError, name);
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

// Reads exactly `size` bytes at `offset`; throws 100 when they cannot be had.
void ReadAt(int fd, uint8_t* into, size_t size, off_t offset, const std::string& name) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw platform::IoError(platform::kDiskReadError, name);
    done += static_cast<size_t>(n);
  }
}

off_t OffsetOf(int entry) {
  return static_cast<off_t>(entry - 1) * static_cast<off_t>(kRecordSize);
}

// The entry that now holds the record named `name`: `hint` when it still
// does, else the last one that does; 0 when none does. `fresh` gets it.
int FindRecordAgain(int fd, int whole_records, int hint, const std::string& name,
                    const std::string& file_name, PlayerRecord& fresh) {
  RecordBytes bytes;
  if (hint >= 1 && hint <= whole_records) {
    ReadAt(fd, bytes.data(), bytes.size(), OffsetOf(hint), file_name);
    fresh = DecodePlayerRecord(bytes);
    if (fresh.Name == name) return hint;
  }
  std::string data(static_cast<size_t>(whole_records) * kRecordSize, '\0');
  ReadAt(fd, reinterpret_cast<uint8_t*>(data.data()), data.size(), 0, file_name);
  std::vector<PlayerRecord> table = DecodeRecords(data);
  for (int entry = whole_records; entry >= 1; --entry) {
    if (table[static_cast<size_t>(entry - 1)].Name == name) {
      fresh = std::move(table[static_cast<size_t>(entry - 1)]);
      return entry;
    }
  }
  return 0;
}

}  // namespace

PlayerFileContents LoadPlayerFile(std::string_view lord_path, std::string_view caller_name,
                                  const LockWatch& watch) {
  const std::string name = PlayerFileName(lord_path);
  PlayerFileContents contents;
  {
    FileLock lock(name, watch);
    contents.PlayerTable = ReadWholeRecords(name);
  }
  if (contents.PlayerTable.empty()) throw platform::IoError(platform::kDiskReadError, name);
  contents.RecordCount = static_cast<int>(contents.PlayerTable.size());
  for (int entry = 1; entry <= contents.RecordCount; ++entry) {
    if (contents.PlayerTable[entry - 1].Name == caller_name) contents.CurrentPlayer = entry;
  }
  return contents;
}

bool SavePlayerRecord(std::string_view lord_path, const PlayerRecord& as_loaded,
                      const PlayerRecord& changed, int entry_hint, const LockWatch& watch) {
  const std::string name = PlayerFileName(lord_path);
  FileLock lock(name, watch);
  const std::string path = platform::FindOnDisk(name);
  FdCloser file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) throw platform::IoError(platform::OpenErrorNumber(path, errno), name);
  struct stat st;
  if (fstat(file.fd, &st) != 0) throw platform::IoError(platform::kDiskReadError, name);
  // Only whole records: a partial one at the end is LORD's business.
  const int whole_records = static_cast<int>(st.st_size / static_cast<off_t>(kRecordSize));

  PlayerRecord fresh;
  const int entry =
      FindRecordAgain(file.fd, whole_records, entry_hint, as_loaded.Name, name, fresh);
  if (entry == 0) return false;
  const RecordBytes bytes = EncodePlayerRecord(MergeRecordChanges(fresh, as_loaded, changed));
  WriteRecordInPlace(file.fd, bytes, fresh.Raw, OffsetOf(entry), name);
  if (fsync(file.fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
  return true;
}

}  // namespace tusk::lord
