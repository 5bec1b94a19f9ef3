// One player's story, `tuskden --report --player NAME`: for a caller who
// asks where the gold went. Every visit of the player in the two logs, a
// line each, the spells others cast on the player, and the player's record
// as it stands now in the LORD directory's player file, read without the
// lock and without writing anything (a cron user may not be able to write
// the LORD directory). The player is found as the name change finds a
// name taken (visit::ShownName), and a name change in the log is followed,
// so the story runs across the names the player went by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lord/player_record.h"
#include "platform/file_system.h"
#include "report/ledger.h"

namespace tusk::report {

// A name change the story follows.
struct NameChangeSeen {
  std::string stamp;
  std::string old_name;  // as the log gives them
  std::string new_name;
};

// A line of the story: a visit, or a spell another cast on the player.
struct StoryEntry {
  std::string stamp;                // of its first line, as the log gives it
  std::vector<std::string> pieces;  // what it was, in the log's order
};

struct PlayerStory {
  std::string asked;  // the name as the sysop gave it
  std::string name;   // the name the player goes by: the record's, else the log's last
  std::string since;  // "YYYY-MM-DD": visits before it left out; empty: none
  std::vector<NameChangeSeen> name_changes;  // followed, oldest first
  std::vector<StoryEntry> entries;           // in the log's order
  int64_t visits = 0;
  int64_t spells_received = 0;
  std::string player_file;  // the player file's path
  // The player's record now; none: no record carries the name.
  std::optional<lord::PlayerRecord> record;
  size_t record_number = 0;  // its place in the file, from 1
  // Why the record could not be read ("the player file P cannot be read
  // (File not found)", its path escaped); empty: it was.
  std::string record_error;

  // Whether the log or the player file knows the player at all.
  bool Found() const { return visits != 0 || spells_received != 0 || record.has_value(); }
};

// The story of `name` in the log texts; `records` the player file's records
// now, or nullptr when it could not be read.
PlayerStory StoryOf(const LogTexts& texts, std::string_view name, std::string_view since,
                    const std::vector<lord::PlayerRecord>* records);

// The story of `name` from the module's directory `dir`: the two logs, then
// tuskden.cfg's LORD directory and its player file. Throws IoError only for
// the log (as ReadLedger); a player file that cannot be read is told in the
// story's record_error.
PlayerStory ReadStory(platform::FileSystem& fs, std::string_view dir, std::string_view name,
                      std::string_view since);

// The story as text for the sysop's terminal: within 80 columns, names and
// items as the log shows them, in UTF-8 (the log's bytes are code page 437).
std::string StoryText(const PlayerStory& story);

// The one line that says the name was found nowhere.
std::string NotFoundLine(const PlayerStory& story, std::string_view dir);

}  // namespace tusk::report
