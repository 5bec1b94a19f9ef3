// The steps of a visit of the real program, for the worlds of
// support/lord_world.h: the way in and out, a room's keys and the texts they
// bring, and a game at the table played through whatever the cards deal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/lord_world.h"
#include "support/node_steps.h"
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

// How the caller plays whatever game the table offers for a bet of `bet`:
// no rules, stays, keeps, discards nothing, passes every pause and plays
// once (the bet's prompt is the second).
std::vector<Reply> GameReplies(int bet = 3);
// The first of the replies' prompts to come since the last match
// (PtySession::WaitForFirstPlain), within 20 s; nullopt when none comes.
std::optional<size_t> NextPrompt(PtySession& session, const std::vector<Reply>& replies);
// Answers each prompt of `replies` as it comes until `until` shows; false,
// with a failure recorded, when the game stops or does not end.
bool PlayUntil(PtySession& session, const std::vector<Reply>& replies, std::string_view until);

// The BarCoins the last bar menu showed; -1 when none did.
int CoinsInLastMenu(PtySession& session);

// Leaves the bar from its menu and passes the last pause.
bool LeaveTheBar(PtySession& session);

}  // namespace tusk::test_support
