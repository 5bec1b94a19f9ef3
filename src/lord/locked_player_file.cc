#include "lord/locked_player_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/file_identity.h"
#include "platform/files.h"

namespace tusk::lord {

std::string PlayerFileName(std::string_view lord_path) {
  return std::string(lord_path) + "player.dat";
}

LockLost::LockLost(std::string lock_name)
    : IoError(platform::kFileAccessDenied, std::move(lock_name)) {}

namespace {

// O_NONBLOCK: a pipe by the file's name must not hold the open (a regular
// file ignores it). O_NOCTTY: nor may a terminal become the door's own.
int OpenFlags(PlayerFileAccess access) {
  return (access == PlayerFileAccess::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK |
         O_NOCTTY;
}

// The player file as it was opened before the lock was taken.
struct OpenedAhead {
  std::string path;                 // where it was found
  platform::FileIdentity identity;  // which file it was
};

// Opens the file before the lock, filling `ahead`; -1 when it cannot be.
int OpenAhead(platform::FileSystem& fs, const std::string& name, PlayerFileAccess access,
              OpenedAhead& ahead) {
  ahead.path = platform::FindOnDisk(fs, name);
  const int fd = fs.Open(ahead.path.c_str(), OpenFlags(access));
  if (fd < 0) return fd;
  const std::optional<platform::FileIdentity> opened = platform::IdentityOfOpen(fs, fd);
  if (!opened || !opened->IsRegular()) {
    fs.Close(fd);
    return -1;
  }
  ahead.identity = *opened;
  return fd;
}

// Whether the file opened before the lock (`fd`) is still what the name
// finds: then it is the one to use, and the hold costs one stat for the
// open.
bool AheadStillFound(platform::FileSystem& fs, const std::string& name, const OpenedAhead& ahead,
                     int fd) {
  if (fd < 0) return false;
  // Found under another spelling, the name may find another file by now: a
  // lookup prefers the spelling of the program's own, and a pack may have
  // made one beside it. Spelled as on disk, the stat below is the lookup.
  if (ahead.path != platform::DosToLinux(name) && platform::FindOnDisk(fs, name) != ahead.path) {
    return false;
  }
  const std::optional<platform::FileIdentity> now = platform::TargetIdentityOf(fs, ahead.path);
  return now && platform::SameFile(*now, ahead.identity);
}

// Opens into `file` what the name finds now, under the lock: the file
// opened ahead was replaced, renamed or missing meanwhile.
void OpenUnderLock(platform::FileSystem& fs, const std::string& name, PlayerFileAccess access,
                   FdCloser& file) {
  if (file.fd >= 0) fs.Close(file.fd);
  file.fd = -1;
  const std::string path = platform::FindOnDisk(fs, name);
  file.fd = fs.Open(path.c_str(), OpenFlags(access));
  if (file.fd < 0) throw platform::IoError(platform::OpenErrorNumber(fs, path, errno), name);
  const std::optional<platform::FileIdentity> opened = platform::IdentityOfOpen(fs, file.fd);
  if (!opened || !opened->IsRegular()) {
    throw platform::IoError(opened ? platform::kFileAccessDenied : platform::kDiskReadError, name);
  }
}

}  // namespace

LockedPlayerFile LockedPlayerFile::Open(platform::FileSystem& fs, std::string_view lord_path,
                                        const LockWatch& watch, PlayerFileAccess access) {
  std::string lord(lord_path);
  std::string name = PlayerFileName(lord_path);
  OpenedAhead ahead;
  FdCloser file{&fs, OpenAhead(fs, name, access, ahead)};
  HeldLock lock = LockFile(fs, name, watch);
  // Whatever fails from here on (an open, or the memory for a path)
  // releases the lock before it goes on.
  try {
    if (!AheadStillFound(fs, name, ahead, file.fd)) OpenUnderLock(fs, name, access, file);
  } catch (...) {
    UnlockIfMine(lock);
    throw;
  }
  const int fd = file.fd;
  file.fd = -1;
  return LockedPlayerFile(fs, std::move(lord), std::move(name), fd, std::move(lock));
}

LockedPlayerFile::LockedPlayerFile(platform::FileSystem& fs, std::string lord_path,
                                   std::string name, int fd, HeldLock lock) noexcept
    : fs_(fs),
      lord_path_(std::move(lord_path)),
      name_(std::move(name)),
      file_{&fs, fd},
      lock_(std::move(lock)) {}

LockedPlayerFile::~LockedPlayerFile() { Release(); }

std::vector<PlayerRecord> LockedPlayerFile::ReadAllBytes(std::vector<PlayerRecord> table) {
  table.resize(static_cast<size_t>(WholeRecords(fs_, file_.fd, name_)));
  // Straight into each record's Raw, up to IOV_MAX records a call.
  size_t done = 0;  // bytes read
  const size_t total = table.size() * kRecordSize;
  while (done < total) {
    std::vector<iovec> pieces;
    for (size_t at = done; at < total && pieces.size() < IOV_MAX;
         at += kRecordSize - at % kRecordSize) {
      RecordBytes& raw = table[at / kRecordSize].Raw;
      pieces.push_back({raw.data() + at % kRecordSize, kRecordSize - at % kRecordSize});
    }
    const ssize_t n = fs_.PReadV(file_.fd, pieces.data(), static_cast<int>(pieces.size()),
                                 static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw platform::IoError(platform::kDiskReadError, name_);
    if (n == 0) break;  // shorter than it was a moment ago
    done += static_cast<size_t>(n);
  }
  table.resize(done / kRecordSize);
  return table;
}

std::vector<PlayerRecord> TableForPlayerFile(platform::FileSystem& fs, std::string_view lord_path) {
  const std::string path = platform::FindOnDisk(fs, PlayerFileName(lord_path));
  const std::optional<platform::FileIdentity> file = platform::TargetIdentityOf(fs, path);
  if (!file || !file->IsRegular()) return {};
  return std::vector<PlayerRecord>(static_cast<size_t>(file->size) / kRecordSize);
}

void DecodeFields(std::vector<PlayerRecord>& records) {
  for (PlayerRecord& record : records) {
    const RecordBytes raw = record.Raw;
    record = DecodePlayerRecord(raw);
  }
}

std::optional<FoundRecord> LockedPlayerFile::FindAgain(const std::string& name_as_read, int hint) {
  FoundRecord found;
  found.entry = FindRecordAgain(fs_, file_.fd, WholeRecords(fs_, file_.fd, name_), hint,
                                name_as_read, name_, found.record);
  if (found.entry == 0) return std::nullopt;
  return found;
}

namespace {

bool Carried(const std::vector<PlayerRecord>& records, const std::string& name) {
  return std::any_of(records.begin(), records.end(),
                     [&](const PlayerRecord& r) { return r.Name == name; });
}

// Whether the records after place `found`, up to `hint`, moved up since
// the visit read the file, as LORD's pack moves them: the file ends before
// `hint` now, or one of those places holds a record read further on.
bool MovedUp(const std::vector<PlayerRecord>& records, size_t found, size_t hint,
             const std::vector<std::string>& names_as_read) {
  if (hint > records.size()) return true;
  for (size_t place = found + 1; place <= hint; ++place) {
    const std::string& name = records[place - 1].Name;
    if (std::find(names_as_read.begin() +
                      static_cast<std::ptrdiff_t>(std::min(place, names_as_read.size())),
                  names_as_read.end(), name) != names_as_read.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<FoundRecord> LockedPlayerFile::FindShownAgain(
    const std::string& name_as_read, int hint, const std::vector<std::string>& names_as_read) {
  std::optional<FoundRecord> found = FindAgain(name_as_read, hint);
  if (!found || found->entry == hint || hint < 1) return found;
  const size_t place = static_cast<size_t>(found->entry);
  if (place > names_as_read.size() || names_as_read[place - 1] == name_as_read) return found;
  std::vector<PlayerRecord> records = ReadAllBytes();
  DecodeFields(records);
  // The record read at `place` carried another name. It moved elsewhere
  // (it still carries that name), or the records moved up: the one found
  // is the victim, moved. Otherwise it may have taken the victim's name.
  if (Carried(records, names_as_read[place - 1]) ||
      MovedUp(records, place, static_cast<size_t>(hint), names_as_read)) {
    return found;
  }
  return std::nullopt;
}

bool LockedPlayerFile::StillMine() const { return lord::StillMine(lock_); }

void LockedPlayerFile::WriteRecord(int entry, const PlayerRecord& record,
                                   const RecordBytes& old_bytes) {
  if (!StillMine()) throw LockLost(LockFileName(name_));
  unflushed_ = true;
  WriteRecordInPlace(fs_, file_.fd, EncodePlayerRecord(record), old_bytes, OffsetOf(entry), name_);
}

void LockedPlayerFile::Flush() {
  if (!unflushed_) return;
  unflushed_ = false;
  // Only records written in place within the file's size: no metadata for
  // the journal to commit, so the flush neither waits for a commit nor
  // starts one that the other nodes' creates and unlinks of the lock wait on.
  if (fs_.FDataSync(file_.fd) != 0) throw platform::IoError(platform::kDiskWriteError, name_);
}

bool LockedPlayerFile::Release() noexcept {
  if (!held_) return true;
  held_ = false;
  return UnlockIfMine(lock_);
}

void WithLockedPlayerFile(platform::FileSystem& fs, std::string_view lord_path,
                          const LockWatch& watch, PlayerFileAccess access,
                          const std::function<StepResult(LockedPlayerFile&)>& step) {
  for (int attempt = 1;; ++attempt) {
    try {
      LockedPlayerFile file = LockedPlayerFile::Open(fs, lord_path, watch, access);
      const StepResult result = step(file);
      const bool kept = file.Release();
      file.Flush();
      if (kept || result != StepResult::kWritten) return;
      if (attempt >= kLockAttempts) throw LockLost(LockFileName(PlayerFileName(lord_path)));
    } catch (const LockLost&) {
      if (attempt >= kLockAttempts) throw;
    }
  }
}

}  // namespace tusk::lord
