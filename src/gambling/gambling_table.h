// The gambling table: the regulars' game of the moment, drawn afresh on
// every walk to the table, and the caller's choice to join it.
#pragma once

#include "visit/visit.h"

namespace tusk::gambling {

void GamblingTable(visit::Visit& visit);

}  // namespace tusk::gambling
