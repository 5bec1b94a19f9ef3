// One record of the open player file, read and written in place while its
// lock is held; LockedPlayerFile is their one user.
#pragma once

#include <sys/types.h>

#include <string>

#include "lord/player_record.h"
#include "platform/file_system.h"

namespace tusk::lord {

// Closes the descriptor on every way out.
struct FdCloser {
  platform::FileSystem* fs;
  int fd;
  ~FdCloser();
};

// The byte offset of entry `entry` (1-based).
off_t OffsetOf(int entry);

// The whole records of the open file; a partial one at the end is LORD's
// business (a write in progress, a crash) and is neither read nor written.
// Throws IoError 100 naming `name`.
int WholeRecords(platform::FileSystem& fs, int fd, const std::string& name);

// The record at `entry` (1-based, a whole record of the file). Throws
// IoError 100 naming `name`.
PlayerRecord ReadRecordAt(platform::FileSystem& fs, int fd, int entry, const std::string& name);

// The entry that now holds the record named `record_name`: `hint` while it
// still does, else the last whole record that does; 0 when none does.
// `fresh` gets that record as it is on disk. Throws IoError 100.
int FindRecordAgain(platform::FileSystem& fs, int fd, int whole_records, int hint,
                    const std::string& record_name, const std::string& name, PlayerRecord& fresh);

// Writes the 236 bytes at `offset` of the open file. When the write stops
// part-way (a full disk, a file-size limit), the part already written is
// put back to `old_bytes`, what the record held before, so the record on
// disk is never half new and half old. Throws IoError (101, or the error's
// own number) naming `name`.
void WriteRecordInPlace(platform::FileSystem& fs, int fd, const RecordBytes& bytes,
                        const RecordBytes& old_bytes, off_t offset, const std::string& name);

}  // namespace tusk::lord
