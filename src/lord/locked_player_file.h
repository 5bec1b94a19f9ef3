// The one owner of the player file's lock and of the open player file for
// as long as the lock is held: the load at the start of a visit, the save
// at its end and the witch's spells all read and write through it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "lord/record_io.h"
#include "platform/errors.h"

namespace tusk::lord {

// lord_path + "player.dat".
std::string PlayerFileName(std::string_view lord_path);

// The lock was taken over by another node (which took it for the leftover
// of a dead one) while this process held it. Nothing more may be written
// under it; error 5 on the lock file when it reaches the report.
struct LockLost : platform::IoError {
  explicit LockLost(std::string lock_name);
};

// A record found again: where it is now and what it holds on disk.
struct FoundRecord {
  int entry = 0;        // 1-based position in the file now
  PlayerRecord record;  // as it is on disk
};

enum class PlayerFileAccess { kRead, kReadWrite };

class LockedPlayerFile {
 public:
  // Opens lord_path + "player.dat" ahead, so that the hold need not wait
  // for the open; takes its lock, watching the caller while it waits
  // (LockFile); then keeps the file opened ahead while the name still finds
  // it, else opens what stands there now. Throws IoError (the open error;
  // LockStuck; whatever `watch` throws), leaving no lock behind.
  static LockedPlayerFile Open(platform::FileSystem& fs, std::string_view lord_path,
                               const LockWatch& watch,
                               PlayerFileAccess access = PlayerFileAccess::kReadWrite);
  // Releases whatever is still held, on every way out.
  ~LockedPlayerFile();
  LockedPlayerFile(const LockedPlayerFile&) = delete;
  LockedPlayerFile& operator=(const LockedPlayerFile&) = delete;

  const std::string& LordPath() const { return lord_path_; }
  platform::FileSystem& Files() const { return fs_; }

  // Every whole record of the file as bytes only (each record's Raw, its
  // fields left empty): the decoding can wait until the lock is released
  // (DecodeFields). `table`, made before the lock was taken, is filled and
  // grown or cut to the records there are, so the lock need not wait for
  // its memory either.
  std::vector<PlayerRecord> ReadAllBytes(std::vector<PlayerRecord> table = {});

  // The record that carried `name_as_read` when it was read: at `hint`
  // (1-based) while that entry still carries the name, else the last whole
  // record that does; nullopt when none does any more.
  std::optional<FoundRecord> FindAgain(const std::string& name_as_read, int hint);

  // Another player's record, as the visit showed it: FindAgain, but a
  // record found away from `hint` that may be one that carried another name
  // when the visit read the file is never it. `names_as_read` holds every
  // record's Name as the visit read it. The record found at place c read
  // another name there; unless that name is still in the file (that record
  // moved on) or the records after it up to `hint` moved up (a pack: the
  // file ends before `hint`, or one of those places holds a record read
  // further on), it may have renamed itself into the name looked for:
  // nullopt.
  std::optional<FoundRecord> FindShownAgain(const std::string& name_as_read, int hint,
                                            const std::vector<std::string>& names_as_read);

  // Whether player.daX is still the file this process created.
  bool StillMine() const;

  // Writes the record at `entry` in place; when the write stops part-way
  // the bytes written are put back to `old_bytes`. Throws LockLost, having
  // written nothing, when the lock is no longer ours; IoError on failure.
  void WriteRecord(int entry, const PlayerRecord& record, const RecordBytes& old_bytes);

  // Flushes what was written to disk (its data: the records were written
  // in place and the size is as it was), when anything was since the last
  // flush; throws IoError 101. Also after Release: other nodes read the
  // records through the same page cache, so the trip to the disk need not
  // keep them waiting.
  void Flush();

  // Removes the lock, unless another node holds it by now, and keeps the
  // file open for a Flush. Returns whether the lock was still ours. Only
  // the first call acts. Needs no memory and never throws (the destructor
  // calls it).
  bool Release() noexcept;

 private:
  // Takes what Open opened and locked; needs no memory and never throws.
  LockedPlayerFile(platform::FileSystem& fs, std::string lord_path, std::string name, int fd,
                   HeldLock lock) noexcept;

  platform::FileSystem& fs_;
  std::string lord_path_;   // where player.dat is
  std::string name_;        // lord_path_ + "player.dat", for the reports
  FdCloser file_;           // the open player file, until this object goes
  HeldLock lock_;           // the lock file this object made
  bool held_ = true;        // false once released
  bool unflushed_ = false;  // written to since the last flush
};

// A table for ReadAllBytes as large as the player file is now.
std::vector<PlayerRecord> TableForPlayerFile(platform::FileSystem& fs, std::string_view lord_path);

// Fills in the fields of records read by ReadAllBytes from their Raw.
void DecodeFields(std::vector<PlayerRecord>& records);

// How many times a step is begun afresh after the lock was lost.
inline constexpr int kLockAttempts = 3;

// What a step under the lock did, which tells whether a lock found lost at
// its release means the step must run again.
enum class StepResult {
  kNothingWritten,  // nothing to do again
  kWritten,         // written from what the step read: done again from a fresh read
  kWrittenOnce,     // written, never twice (a second run would not find the record
                    // again by the name it read, or would cast a second spell)
};

// Runs `step` with a newly opened LockedPlayerFile, releases it and then
// flushes what the step wrote (IoError 101 when that fails). When the
// lock is lost (LockLost from a write, or a release that finds another
// node's lock), the step is run again from a fresh lock and a fresh read,
// up to kLockAttempts times; after that the LockLost reaches the caller.
// A step must therefore do the same on a second run as on the first: it
// works from what it reads, never from what an earlier run wrote. Only a
// step that returns kWritten runs again after a lock lost at release.
void WithLockedPlayerFile(platform::FileSystem& fs, std::string_view lord_path,
                          const LockWatch& watch, PlayerFileAccess access,
                          const std::function<StepResult(LockedPlayerFile&)>& step);

}  // namespace tusk::lord
