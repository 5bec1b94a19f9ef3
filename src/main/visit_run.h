// One visit from the configuration to the end of the visit, and the node
// files around it.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/node_info_format.h"
#include "visit/visit.h"

namespace tusk::terminal {
class DoorKit;
}

namespace tusk::run {

using visit::Visit;

// The first 14 lines of a node information file, each cut to 255
// characters; lines past the end are empty.
platform::NodeInfoText NodeInfoLines(std::string_view contents);

// True when the node number is plain decimal digits, so file names made
// from it stay inside the LORD directory.
bool IsPlainNodeNumber(std::string_view node);

// Reads the node information file, starts the door kit the entry hands it
// (none in tests), loads the player file and turns away a caller who cannot
// be served. Ends the run with RunEnd when the node file is missing, the
// caller has no record, or no cash.
void StartNode(Visit& visit, terminal::DoorKit* kit = nullptr);

// Fills the prices at the caller's level; turns the caller away when the
// exchange rate cannot work.
void ComputeVisitPrices(Visit& visit);

// The whole visit on the entry's door kit (the visit's terminal; none in
// tests): LoadConfig, StartNode, prices, the bar, EndOfVisit. A visit under
// way that the run's end cuts (a hang-up, the time limit, an idle time-out,
// a request to stop) plays on with the safe answers to the exit, is saved
// as leaving and logged "visit ends, saved after a hang-up: ...", and the
// cut's RunEnd goes on to the entry. A visit that ends any other way logs
// how ("visit ends: hang-up", "visit ends: run-time error 5 (...) on
// <file>") before the end goes on to the entry.
void RunVisit(Visit& visit, terminal::DoorKit* kit);

}  // namespace tusk::run
