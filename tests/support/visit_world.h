// The steps of a plain visit of the real program, for the worlds of
// support/lord_world.h (VisitWorld is the preset with no node yet).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/lord_world.h"
#include "support/pty_session.h"

namespace tusk::test_support {

inline constexpr char kCoinsPrompt[] = "pal? ";

// The walk, the exchange (buying `coins`) and the way to the bar menu;
// false, with a failure recorded, when a screen does not come.
bool WalkToTheMenu(PtySession& session, std::string_view coins = "0");
// The same up to the whole of the caller's menu prompt (kWorldMenuPrompt for
// the worlds' caller), which names him.
bool WalkToTheMenu(PtySession& session, std::string_view coins, std::string_view menu_prompt);
// A step of a visit: the keys, sent in one write (or, `typed`, one at a
// time as a typist would), then the plain text that is to come.
struct KeyStep {
  std::string keys;
  std::string wait;
  bool typed = false;
};

// The steps in turn; false, with a failure recorded, at the first text that
// does not come.
bool TakeSteps(PtySession& session, const std::vector<KeyStep>& steps);

// Leaves the bar from its menu and passes the last pause.
bool LeaveTheBar(PtySession& session);

}  // namespace tusk::test_support
