#include "lord/victim_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "lord/lock_file.h"
#include "lord/record_write.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tusk::lord {
namespace {

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

std::string ReadAll(int fd, const std::string& name) {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw platform::IoError(platform::kDiskReadError, name);
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
}

RecordBytes BytesAt(const std::string& data, size_t index) {
  RecordBytes bytes;
  std::copy_n(reinterpret_cast<const uint8_t*>(data.data()) + index * kRecordSize, kRecordSize,
              bytes.begin());
  return bytes;
}

// The 0-based index of the victim's record in the file as read: its own
// entry while that still carries the name, else the last whole record
// that does. Only whole records count; a partial one at the end is LORD's.
std::optional<size_t> FindRecord(const std::string& data, size_t index, const std::string& name) {
  const size_t whole = data.size() / kRecordSize;
  if (index < whole && DecodePlayerRecord(BytesAt(data, index)).Name == name) return index;
  std::optional<size_t> found;
  for (size_t i = 0; i < whole; ++i) {
    if (DecodePlayerRecord(BytesAt(data, i)).Name == name) found = i;
  }
  return found;
}

}  // namespace

int16_t AbandonedLevel(int16_t level) {
  return static_cast<int16_t>(std::min<int>(level + kAbandonmentLevels, kHighestLevel));
}

std::optional<int16_t> RaiseVictimLevel(std::string_view lord_path,
                                        std::vector<PlayerRecord>& table, int entry,
                                        const LockWatch& watch) {
  if (entry < 1 || static_cast<size_t>(entry) > table.size()) {
    throw std::out_of_range("no such entry of the player table");
  }
  PlayerRecord& victim = table[static_cast<size_t>(entry - 1)];
  const std::string name = std::string(lord_path) + "player.dat";

  FileLock lock(name, watch);
  const std::string path = platform::FindOnDisk(name);
  Descriptor file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) throw platform::IoError(platform::OpenErrorNumber(path, errno), name);
  const std::string data = ReadAll(file.fd, name);
  const std::optional<size_t> index = FindRecord(data, static_cast<size_t>(entry - 1), victim.Name);
  if (!index) {
    victim.Level = AbandonedLevel(victim.Level);
    return std::nullopt;
  }

  PlayerRecord fresh = DecodePlayerRecord(BytesAt(data, *index));
  fresh.Level = AbandonedLevel(fresh.Level);
  WriteRecordInPlace(file.fd, EncodePlayerRecord(fresh), fresh.Raw,
                     static_cast<off_t>(*index * kRecordSize), name);
  if (fsync(file.fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) throw platform::IoError(platform::kDiskWriteError, name);
  victim.Level = fresh.Level;
  return fresh.Level;
}

}  // namespace tusk::lord
