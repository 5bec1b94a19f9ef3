// LORD's player file: read whole at the start of a visit and written one
// record at a time, each under the lock file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lord/player_record.h"

namespace tusk::lord {

struct PlayerFileContents {
  std::vector<PlayerRecord> PlayerTable;  // entry n is PlayerTable[n - 1]
  int RecordCount = 0;                    // whole records read
  int CurrentPlayer = 0;  // the last entry whose Name equals the caller's; 0: none
};

// Reads every whole record of lord_path + "player.dat" under the lock.
// Throws IoError: the file's open error, or 100 when it holds no whole
// record. A partial record at the end is not read.
PlayerFileContents LoadPlayerFile(std::string_view lord_path, std::string_view caller_name);

// Writes entry n (1-based) of the table to record n of the player file, in
// place, under the lock, and flushes it. Throws IoError on failure.
void SavePlayerRecord(std::string_view lord_path, const std::vector<PlayerRecord>& table,
                      int entry);

}  // namespace tusk::lord
