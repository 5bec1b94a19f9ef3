// One visit on the two scripted seams, the fixture of the room tests and the
// fuzz targets: scripted keys, a Random (ScriptedRandom unless a test deals
// its own way), and a player table holding the caller as entry 1. Each room
// test names its scene as a preset on top of it (DoorVisit, TableVisit,
// MarketVisit, WitchVisit, the bartender's Table): the caller's fields, the
// prices, the balance.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
      : term(keys), random(std::forward<RandomArgs>(random_args)...), visit(term, random, platform::PosixFiles(), clock) {
    visit.PlayerTable = {std::move(caller)};
    visit.CurrentPlayer = 1;
  }
  lord::PlayerRecord& caller() { return visit.Caller(); }

  terminal::ScriptedTerminal term;
  RandomT random;
  platform::TestClock clock;
  visit::Visit visit;
};

using ScriptedVisit = ScriptedVisitOn<>;

}  // namespace tusk::test_support
