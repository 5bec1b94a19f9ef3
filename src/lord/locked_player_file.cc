#include "lord/locked_player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/files.h"

namespace tusk::lord {

std::string PlayerFileName(std::string_view lord_path) {
  return std::string(lord_path) + "player.dat";
}

LockLost::LockLost(std::string lock_name)
    : IoError(platform::kFileAccessDenied, std::move(lock_name)) {}

namespace {

// O_NONBLOCK: a pipe by the file's name must not hold the open (a regular
// file ignores it).
int OpenFlags(PlayerFileAccess access) {
  return (access == PlayerFileAccess::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int LockedPlayerFile::OpenAhead(platform::FileSystem& fs, const std::string& name,
                                PlayerFileAccess access, OpenedAhead& ahead) {
  ahead.path = platform::FindOnDisk(fs, name);
  const int fd = fs.Open(ahead.path.c_str(), OpenFlags(access));
  if (fd >= 0 && (fs.FStat(fd, &ahead.st) != 0 || !S_ISREG(ahead.st.st_mode))) {
    fs.Close(fd);
    return -1;
  }
  return fd;
}

bool LockedPlayerFile::AheadStillFound() const {
  if (file_.fd < 0) return false;
  // Found under another spelling, the name may find another file by now: a
  // lookup prefers the spelling of the program's own, and a pack may have
  // made one beside it. Spelled as on disk, the stat below is the lookup.
  if (ahead_.path != platform::DosToLinux(name_) &&
      platform::FindOnDisk(fs_, name_) != ahead_.path) {
    return false;
  }
  struct stat st;
  return fs_.Stat(ahead_.path.c_str(), &st) == 0 && SameFile(st, ahead_.st);
}

LockedPlayerFile::LockedPlayerFile(platform::FileSystem& fs, std::string_view lord_path,
                                   const LockWatch& watch, PlayerFileAccess access)
    : fs_(fs),
      lord_path_(lord_path),
      name_(PlayerFileName(lord_path)),
      file_{&fs, OpenAhead(fs, name_, access, ahead_)},
      lock_(LockFile(fs, name_, watch)) {
  // A constructor that throws gets no destructor: whatever fails from here
  // on (an open, or the memory for a path) releases the lock itself.
  try {
    if (AheadStillFound()) return;

    // Replaced, renamed or missing meanwhile: open what stands there now.
    if (file_.fd >= 0) fs_.Close(file_.fd);
    file_.fd = -1;
    const std::string path = platform::FindOnDisk(fs_, name_);
    file_.fd = fs_.Open(path.c_str(), OpenFlags(access));
    if (file_.fd < 0) {
      throw platform::IoError(platform::OpenErrorNumber(fs_, path, errno), name_);
    }
    struct stat st;
    const bool known = fs_.FStat(file_.fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
      throw platform::IoError(known ? platform::kFileAccessDenied : platform::kDiskReadError,
                              name_);
    }
  } catch (...) {
    Release();
    throw;
  }
}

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
  struct stat st;
  const std::string path = platform::FindOnDisk(fs, PlayerFileName(lord_path));
  if (fs.Stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return std::vector<PlayerRecord>(static_cast<size_t>(st.st_size) / kRecordSize);
}

void DecodeFields(std::vector<PlayerRecord>& records) {
  for (PlayerRecord& record : records) {
    const RecordBytes raw = record.Raw;
    record = DecodePlayerRecord(raw);
  }
}

std::optional<FoundRecord> LockedPlayerFile::FindAgain(const std::string& name_as_read,
                                                        int hint) {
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
    if (std::find(names_as_read.begin() + static_cast<std::ptrdiff_t>(
                      std::min(place, names_as_read.size())),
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
  WriteRecordInPlace(fs_, file_.fd, EncodePlayerRecord(record), old_bytes, OffsetOf(entry),
                     name_);
}

void LockedPlayerFile::Flush() {
  if (!unflushed_) return;
  unflushed_ = false;
  if (fs_.FSync(file_.fd) != 0) throw platform::IoError(platform::kDiskWriteError, name_);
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
      LockedPlayerFile file(fs, lord_path, watch, access);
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
