#include "lord/player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "lord/lock_file.h"
#include "lord/record_io.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

std::string PlayerFileName(std::string_view lord_path) {
  return std::string(lord_path) + "player.dat";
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
  const int whole_records = WholeRecords(file.fd, name);

  PlayerRecord fresh;
  const int entry =
      FindRecordAgain(file.fd, whole_records, entry_hint, as_loaded.Name, name, fresh);
  if (entry == 0) return false;
  const RecordBytes bytes = EncodePlayerRecord(MergeRecordChanges(fresh, as_loaded, changed));
  WriteRecordInPlace(file.fd, bytes, fresh.Raw, OffsetOf(entry), name);
  FlushAndClose(file, name);
  return true;
}

}  // namespace tusk::lord
