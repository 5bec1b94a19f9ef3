// The sysop's ledger: what the log's lines add up to, per player and for
// the house. Read from tuskden.log.1 and tuskden.log, oldest first; the
// report and the bulletin are written from it (report/report_text.h,
// report/bulletin.h). The log is only read, never written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "visit/event_log.h"

namespace tusk::report {

// Adds a log's figure to a sum. The log's numbers are only trusted to have
// 18 digits at most: a handful of junk lines of such numbers stop the sum
// at the largest one, never wrap it round to the other sign.
inline void AddTo(int64_t& sum, int64_t n) {
  if (__builtin_add_overflow(sum, n, &sum)) {
    sum = n < 0 ? INT64_MIN : INT64_MAX;
  }
}

// The games of one kind: how many, how many paid a prize, the BarCoins bet
// and paid back (a prize includes the stake it returns).
struct GameTally {
  int64_t games = 0;
  int64_t won = 0;
  int64_t bet = 0;
  int64_t paid = 0;
};
using GameTallies = std::map<std::string, GameTally, std::less<>>;

// How visits ended: the platform::Ending values, and one more for a visit
// whose end is not in the log (the run was killed, or the period ends).
inline constexpr size_t kNoEndLogged = 4;
inline constexpr size_t kEndingKinds = 5;
using Endings = std::array<int64_t, kEndingKinds>;

struct PlayerTally {
  int64_t visits = 0;
  int64_t coins_bought = 0;
  int64_t coins_changed_back = 0;
  // Gold won (above 0) or lost: over the visits whose start and a save are
  // both in the log, the gold in the bank and on hand that the visit's last
  // save wrote, less the gold on hand at its start. A visit that saved
  // nothing changed no gold; one killed after a save with a spell or a name
  // change counts up to that save.
  int64_t gold = 0;
  GameTallies games;
  int64_t market_coins = 0;
  int64_t witch_coins = 0;
  int64_t bartender_coins = 0;
  int64_t spells_cast = 0;
  int64_t spells_received = 0;
  Endings endings{};
};

// The largest prize of one game.
struct Win {
  std::string player;
  std::string game;
  std::string stamp;
  int64_t bet = 0;
  int64_t paid = 0;
};

struct SpellCast {
  std::string stamp;
  std::string caster;
  std::string spell;
  std::string victim;
};

struct Ledger {
  std::string since;          // "YYYY-MM-DD": lines of earlier dates left out; empty: none
  std::string first_stamp;    // of the first line read in the period
  std::string last_stamp;     // of the last one
  int64_t lines_read = 0;     // in the period
  int64_t older_lines = 0;    // of those, in an earlier version's format
  int64_t unread_lines = 0;   // torn, junk, or of no known shape
  int64_t earlier_lines = 0;  // read, but before `since`
  // By the name each line gives; a victim of a spell is a player too.
  std::map<std::string, PlayerTally, std::less<>> players;
  Endings nameless_endings{};  // visits that ended before the node file named the caller
  GameTallies house;
  std::optional<Win> biggest_win;
  std::vector<SpellCast> spells;  // in the log's order
};

// The visit of each node that the lines read so far have opened.
struct OpenVisit {
  std::string player;
  PlayerTally* tally = nullptr;
  bool started = false;                    // its "visit starts" line was read
  int64_t gold_at_start = 0;               // on hand, the bank's gold with it
  std::optional<int64_t> gold_last_saved;  // in the bank and on hand
};

// Reads log text into a ledger, line by line; a visit may go on from one
// text into the next (the rotation splits a visit over two files), so the
// open visits are kept between calls and closed by Close.
class LedgerReader {
 public:
  explicit LedgerReader(std::string since = {});
  // The lines of one file's text; a last line without its line end is torn.
  void AddText(std::string_view text);
  // Every visit still open counts as one whose end is not logged.
  Ledger Close();

 private:
  void AddLine(const visit::ParsedLine& line);
  OpenVisit& VisitOf(const visit::ParsedLine& line, bool starts);
  PlayerTally& Player(std::string_view name);
  void EndVisit(std::string_view node, size_t ending);

  Ledger ledger_;
  std::map<std::string, OpenVisit, std::less<>> open_;  // by node
  visit::ParsedLine line_;                              // the line being read, its room kept
  std::string_view last_stamp_;  // of the last line read of the text being read
};

// A game at the table as its line tells it: the game, the bet, the prize
// paid (0: lost), and what the visit's end did to it: an earlier version cut
// it short; now it is played out with the safe answers after the cut.
struct GameLine {
  std::string_view game;
  int64_t bet = 0;
  int64_t paid = 0;
  bool cut_short = false;
  std::string_view played_out_after;  // "a hang-up", ...; empty: played as usual
};
// The game of a line of any shape a game is logged in; nullopt for the
// other events.
std::optional<GameLine> GameOf(const visit::ParsedEvent& event);

// The two generations of the log as read: tuskden.log.1 (empty when there
// is none) and tuskden.log, read again when a node rotated it between the
// two reads.
struct LogTexts {
  std::string older;
  std::string newer;
};
// Throws IoError when tuskden.log is missing or either file cannot be read.
LogTexts ReadLogTexts(platform::FileSystem& fs, std::string_view dir);

// tuskden.log.1 (when there is one) and tuskden.log of the module's
// directory `dir`, oldest first. Throws IoError when tuskden.log is missing
// or either file cannot be read.
Ledger ReadLedger(platform::FileSystem& fs, std::string_view dir, std::string_view since);

// The paths ReadLedger reads, as found on disk.
std::string LogPath(platform::FileSystem& fs, std::string_view dir);
std::string OldLogPath(platform::FileSystem& fs, std::string_view dir);

}  // namespace tusk::report
