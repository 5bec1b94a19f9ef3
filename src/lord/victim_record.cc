#include "lord/victim_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "lord/lock_file.h"
#include "lord/record_io.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tusk::lord {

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
  FdCloser file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) throw platform::IoError(platform::OpenErrorNumber(path, errno), name);
  PlayerRecord fresh;
  const int found =
      FindRecordAgain(file.fd, WholeRecords(file.fd, name), entry, victim.Name, name, fresh);
  if (found == 0) {
    victim.Level = AbandonedLevel(victim.Level);
    return std::nullopt;
  }

  fresh.Level = AbandonedLevel(fresh.Level);
  WriteRecordInPlace(file.fd, EncodePlayerRecord(fresh), fresh.Raw, OffsetOf(found), name);
  FlushAndClose(file, name);
  victim.Level = fresh.Level;
  return fresh.Level;
}

}  // namespace tusk::lord
