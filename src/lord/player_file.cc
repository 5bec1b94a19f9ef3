#include "lord/player_file.h"

#include "lord/locked_player_file.h"
#include "platform/errors.h"

namespace tusk::lord {

PlayerFileContents LoadPlayerFile(platform::FileSystem& fs, std::string_view lord_path,
                                  std::string_view caller_name, const LockWatch& watch) {
  PlayerFileContents contents;
  std::vector<PlayerRecord> table = TableForPlayerFile(fs, lord_path);
  {
    LockedPlayerFile file = LockedPlayerFile::Open(fs, lord_path, watch, PlayerFileAccess::kRead);
    contents.PlayerTable = file.ReadAllBytes(std::move(table));
  }
  DecodeFields(contents.PlayerTable);
  if (contents.PlayerTable.empty()) {
    throw platform::IoError(platform::kDiskReadError, PlayerFileName(lord_path));
  }
  contents.RecordCount = static_cast<int>(contents.PlayerTable.size());
  // A caller without a name is nobody: a record whose name is empty is not
  // theirs to play.
  if (caller_name.empty()) return contents;
  for (int entry = 1; entry <= contents.RecordCount; ++entry) {
    if (contents.PlayerTable[entry - 1].Name == caller_name) contents.CurrentPlayer = entry;
  }
  return contents;
}

bool SavePlayerRecord(platform::FileSystem& fs, std::string_view lord_path,
                      const PlayerRecord& as_loaded, const PlayerRecord& changed, int entry_hint,
                      const LockWatch& watch) {
  bool found_it = false;
  // The merge starts from what is on disk each time, so running it again
  // after a lost lock writes the same bytes a first run would have.
  WithLockedPlayerFile(
      fs, lord_path, watch, PlayerFileAccess::kReadWrite, [&](LockedPlayerFile& file) {
        const std::optional<FoundRecord> fresh = file.FindAgain(as_loaded.Name, entry_hint);
        found_it = fresh.has_value();
        if (!found_it) return StepResult::kNothingWritten;
        file.WriteRecord(fresh->entry, MergeRecordChanges(fresh->record, as_loaded, changed),
                         fresh->record.Raw);
        return StepResult::kWritten;
      });
  return found_it;
}

}  // namespace tusk::lord
