// One visit on the scripted seams, the fixture of the room tests and the
// fuzz targets: scripted keys, a Random (ScriptedRandom unless a test deals
// its own way), the test clock, the disk in a LORD directory of its own
// (ScratchLordDir) whose player file holds the caller as entry 1, as the
// player table does. Each room
// test names its scene as a preset on top of it (DoorVisit, TableVisit,
// MarketVisit, WitchVisit, the bartender's Table): the caller's fields, the
// prices, the balance.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doubles/scratch_lord_dir.h"
#include "doubles/scripted_random.h"
#include "doubles/scripted_terminal.h"
#include "doubles/test_clock.h"
#include "lord/player_record.h"
#include "support/screens.h"
#include "visit/visit.h"

namespace tusk::test_support {

// A caller's record with only the name set.
inline lord::PlayerRecord NamedCaller(std::string_view name = kDemoCaller) {
  lord::PlayerRecord caller;
  caller.Name = std::string(name);
  return caller;
}

// `RandomT` is the randomness the visit draws from; a reference type
// (platform::Random&) makes the visit use one the test owns.
template <typename RandomT = platform::ScriptedRandom>
struct ScriptedVisitOn {
  // The random arguments construct RandomT; ScriptedRandom takes its values.
  template <typename... RandomArgs>
  ScriptedVisitOn(std::string_view keys, lord::PlayerRecord caller, RandomArgs&&... random_args)
      : term(keys),
        random(std::forward<RandomArgs>(random_args)...),
        visit(term, random, platform::PosixFiles(), clock) {
    visit.PlayerTable = {std::move(caller)};
    visit.CurrentPlayer = 1;
    visit.Config.LordPath = lord_dir.Slash();
    visit.NodeNumber = "1";
    lord_dir.WriteNodeFiles(visit.Caller().Name);
    SavePlayers();
  }
  lord::PlayerRecord& caller() { return visit.Caller(); }
  // The player file written afresh from the player table, as the visit had
  // read it at its start: after a test arranges records of its own.
  void SavePlayers() {
    lord_dir.WritePlayerFile(visit.PlayerTable);
    visit.CallerRecord.Loaded();
  }

  terminal::ScriptedTerminal term;
  RandomT random;
  platform::TestClock clock;
  ScratchLordDir lord_dir;
  visit::Visit visit;
};

using ScriptedVisit = ScriptedVisitOn<>;

}  // namespace tusk::test_support
