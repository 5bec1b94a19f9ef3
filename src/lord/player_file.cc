#include "lord/player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "lord/lock_file.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

std::string PlayerFileName(std::string_view lord_path) {
  return std::string(lord_path) + "player.dat";
}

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

void WriteRecordAt(int fd, const RecordBytes& bytes, off_t offset, const std::string& name) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                       offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw platform::IoError(platform::kDiskWriteError, name);
    done += static_cast<size_t>(n);
  }
}

// Closes the descriptor on every way out of SavePlayerRecord.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

PlayerFileContents LoadPlayerFile(std::string_view lord_path, std::string_view caller_name) {
  const std::string name = PlayerFileName(lord_path);
  std::string data;
  {
    FileLock lock(name);
    data = platform::ReadWholeFile(name);
  }
  PlayerFileContents contents;
  contents.PlayerTable = DecodeRecords(data);
  if (contents.PlayerTable.empty()) throw platform::IoError(platform::kDiskReadError, name);
  contents.RecordCount = static_cast<int>(contents.PlayerTable.size());
  for (int entry = 1; entry <= contents.RecordCount; ++entry) {
    if (contents.PlayerTable[entry - 1].Name == caller_name) contents.CurrentPlayer = entry;
  }
  return contents;
}

void SavePlayerRecord(std::string_view lord_path, const std::vector<PlayerRecord>& table,
                      int entry) {
  const std::string name = PlayerFileName(lord_path);
  if (entry < 1 || static_cast<size_t>(entry) > table.size()) {
    throw platform::IoError(platform::kDiskWriteError, name);
  }
  const RecordBytes bytes = EncodePlayerRecord(table[entry - 1]);
  const off_t offset = static_cast<off_t>(entry - 1) * static_cast<off_t>(kRecordSize);

  FileLock lock(name);
  const std::string path = platform::FindOnDisk(name);
  FdCloser file{open(path.c_str(), O_WRONLY | O_CLOEXEC)};
  if (file.fd < 0) throw platform::IoError(platform::OpenErrorNumber(path, errno), name);
  // The file may have shrunk since it was read; writing past its whole
  // records would leave a hole or glue our record to a partial one.
  struct stat st;
  if (fstat(file.fd, &st) != 0 || st.st_size < offset + static_cast<off_t>(kRecordSize)) {
    throw platform::IoError(platform::kDiskWriteError, name);
  }
  WriteRecordAt(file.fd, bytes, offset, name);
  if (fsync(file.fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
}

}  // namespace tusk::lord
