// LORD's player file: read whole at the start of a visit and written one
// record at a time, each under the lock file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "platform/file_system.h"

namespace tusk::lord {

// LORD's list of in-game modules, in the LORD directory: the setup program
// installs the module there, and no file the sysop names may overwrite it.
inline constexpr char kModuleListName[] = "3rdparty.dat";

struct PlayerFileContents {
  std::vector<PlayerRecord> PlayerTable;  // entry n is PlayerTable[n - 1]
  int RecordCount = 0;                    // whole records read
  int CurrentPlayer = 0;                  // the last entry whose Name equals the caller's; 0: none,
                                          // and always none for an empty caller name
};

// Reads every whole record of lord_path + "player.dat" under the lock (the
// bytes; they are decoded after its release),
// watching the caller while it waits for it (see LockFile). Throws IoError:
// the file's open error, or 100 when it holds no whole record. A partial
// record at the end is not read.
PlayerFileContents LoadPlayerFile(platform::FileSystem& fs, std::string_view lord_path,
                                  std::string_view caller_name, const LockWatch& watch);

// Writes one player's record back: what this run changed in it, over the
// record as it is on disk now, so the changes another node made meanwhile
// (LORD packing the file, another node writing the same record) are kept.
//   as_loaded   the record as this run read it (its Name finds it again)
//   changed     the record as this run holds it now
//   entry_hint  the 1-based record number where it was read
// Under the lock: reads the record at entry_hint afresh; when that record
// no longer carries as_loaded.Name, takes the last record that does (as the
// load does); writes MergeRecordChanges(fresh, as_loaded, changed) there, in
// place, and flushes it once the lock is released. When the lock is found
// taken over by another node before the write or at the release, the whole
// step is done again from a fresh lock and read (LockedPlayerFile, WithLockedPlayerFile); LockLost
// after kLockAttempts. Returns false, having written nothing, when no
// record carries the name any more. Throws IoError on failure (and LockStuck,
// or whatever `watch` throws, while waiting for the lock).
bool SavePlayerRecord(platform::FileSystem& fs, std::string_view lord_path,
                      const PlayerRecord& as_loaded, const PlayerRecord& changed, int entry_hint,
                      const LockWatch& watch);

}  // namespace tusk::lord
