/*
 * Renames a player's record if no other record clashes with the new name. Finding the record,
 * checking the table and writing the merged result all happen in one callback under the file lock,
 * which reports through `outcome` and its StepResult.
 */
#include "lord/rename_record.h"

#include <optional>
#include <vector>

#include "lord/locked_player_file.h"

namespace tusk::lord {
namespace {

bool AnotherCarries(std::vector<PlayerRecord>& records, int own_entry,
                    const RenameRequest& request) {
  DecodeFields(records);
  for (size_t i = 0; i < records.size(); ++i) {
    // Entries are 1-based, so own_entry 3 skips records[2]; otherwise a new name that clashes with
    // the caller's old one would be refused.
    if (static_cast<int>(i) + 1 == own_entry) continue;
    if (request.clashes(records[i].Name)) return true;
  }
  return false;
}

}  // namespace

RenameOutcome RenameRecord(platform::FileSystem& fs, std::string_view lord_path,
                           const RenameRequest& request, const LockWatch& watch) {
  RenameOutcome outcome = RenameOutcome::kRecordGone;
  std::vector<PlayerRecord> table = TableForPlayerFile(fs, lord_path);
  WithLockedPlayerFile(
      fs, lord_path, watch, PlayerFileAccess::kReadWrite, [&](LockedPlayerFile& file) {
        const std::optional<FoundRecord> own =
            file.FindAgain(request.caller.as_loaded.Name, request.caller.entry_hint);
        // Set anew because the step can run more than once, and an earlier run's result must not
        // survive.
        outcome = RenameOutcome::kRecordGone;
        if (!own) return StepResult::kNothingWritten;
        table = file.ReadAllBytes(std::move(table));
        outcome = RenameOutcome::kNameTaken;
        if (AnotherCarries(table, own->entry, request)) {
          return StepResult::kNothingWritten;
        }
        file.WriteRecord(
            own->entry,
            MergeRecordChanges(own->record, request.caller.as_loaded, request.caller.changed),
            own->record.Raw);
        outcome = RenameOutcome::kRenamed;
        // Written under a lock that was ours: a second run
        // would no longer find the record by its old name.
        return StepResult::kWrittenOnce;
      });
  return outcome;
}

}  // namespace tusk::lord
