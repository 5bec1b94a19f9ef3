// The run state of one visit, as plain data but for the caller's record,
// whose writes have one owner (lord::CallerRecord). The entry makes one
// Visit and hands it by reference to every operation; there is no other
// mutable state. The door kit is not part of it: the entry starts the kit
// and the rooms see only the terminal seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lord/caller_record.h"
#include "lord/lock_file.h"
#include "lord/player_record.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/node_info_format.h"
#include "platform/random.h"
#include "prices/cost_formula.h"
#include "terminal/terminal.h"
#include "visit/bar_config.h"
#include "visit/event_log.h"

namespace tusk::visit {

inline constexpr int kGamesPerRun = 5;

struct Visit {
  Visit(terminal::Terminal& term_in, platform::Random& random_in, platform::FileSystem& fs_in,
        platform::Clock& clock_in)
      : term(term_in), random(random_in), fs(fs_in), clock(clock_in) {}

  terminal::Terminal& term;  // the caller (the terminal seam)
  platform::Random& random;  // the randomness seam
  platform::FileSystem& fs;  // every file of the visit (the file system seam)
  platform::Clock& clock;    // the log's time of day and every wait (the time seam)

  std::vector<std::string> Args;  // the program's arguments after its name
  std::string NodeNumber;         // argument 3, as given
  // The module's directory, absolute: argument 1 taken from where LORD
  // started the program (that directory itself for a one- or two-character
  // argument). tuskden.cfg and the log are here.
  std::string ModuleDir;
  BarConfig Config;
  platform::NodeInfoText NodeInfo;  // the node information file
  prices::VisitPrices Prices;
  int32_t CoinBalance = 0;  // the caller's BarCoins, in memory only
  // The games the table still deals this run, owned here; the record's
  // TableGamesLeft only mirrors it (MirrorGamesLeft).
  int GamesLeft = kGamesPerRun;
  // From the walk's forest fight on: however the run ends, short of a
  // run-time error or a kill, the visit is saved as leaving would save it.
  bool Underway = false;
  // The BarCoins were changed back on the way out: a visit cut short after
  // it has nothing left to change.
  bool ChangedBack = false;
  EventLog Log;  // the sysop's log (LogEvent); its path empty in most tests

  // Every whole record of the player file, as StartNode read it; entry n
  // is PlayerTable[n - 1], and PlayerTable.size() is the record count.
  std::vector<lord::PlayerRecord> PlayerTable;
  int CurrentPlayer = 0;  // 1-based entry of the caller's record
  // The caller's record (the entry CurrentPlayer of PlayerTable) and its
  // twin on disk: every write of the caller's record goes through it.
  lord::CallerRecord CallerRecord{PlayerTable, CurrentPlayer};

  lord::PlayerRecord& Caller() { return CallerRecord.Now(); }
  // The one place GamesLeft reaches the record: its low byte is the counter.
  void MirrorGamesLeft() { Caller().TableGamesLeft = static_cast<int16_t>(GamesLeft & 0xff); }
  // The Name entry `entry` carried when StartNode read it, which finds the
  // record again on disk: only the caller's record is renamed by a visit.
  const std::string& NameAsLoaded(int entry) const {
    return entry == CurrentPlayer ? CallerRecord.OnDisk().Name
                                  : PlayerTable[static_cast<size_t>(entry - 1)].Name;
  }
  // Watches the caller while a player-file write waits for the lock, on
  // the visit's clock.
  lord::LockWatch CallerWatch() {
    return {clock, [this] { term.WatchCaller(); }};
  }
  int32_t ExchangeRate() const { return Prices.ExchangeRate(); }
};

}  // namespace tusk::visit
