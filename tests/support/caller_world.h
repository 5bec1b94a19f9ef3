// The table of every kind of prompt a visit of the real program can stop
// at, with the keys (and for a game, the play) that lead there, for
// CallerWorld (support/lord_world.h). Fault and hostile-caller
// tests run over the table, so a room that adds prompts adds rows here and
// is covered by all of them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lord/player_record.h"
#include "support/lord_world.h"
#include "support/pty_session.h"

namespace tusk::test_support {

// Leads on from the last of a prompt's texts to a prompt that the cards
// decide whether a visit meets, a game's say. A success once the prompt is
// up; nullopt when this run's cards led elsewhere (the visit is then hung
// up and started anew); a failure when the program went astray.
using Drive = std::function<std::optional<testing::AssertionResult>(PtySession&)>;

// A prompt of a visit, and the way there.
struct Prompt {
  std::string label;
  // Typed in one write once the walk's first screen is up: every key the
  // visit reads before the prompt (or before the drive), none after.
  std::string keys;
  // Plain texts that show in this order on the way; the last one ends the
  // prompt itself (or the way to the drive).
  std::vector<std::string> shows;
  // Index in CallerWorld::players of the victim that an Abandonment on the
  // way wrote at once, or -1. Its record and mail file are the only files
  // that the visit changed before the prompt.
  int abandoned = -1;
  // Empty: the keys lead to the prompt whatever the cards.
  Drive drive;
  // BarCoins the visit has spent by the prompt, bets at a game aside (the
  // caller's screen tells those: RecordSavedAt), and what they bought.
  int32_t coins_spent = 0;
  std::function<void(lord::PlayerRecord&)> bought;
  // Index in CallerWorld::players of the victim whose mail a spell made on
  // the way (the cut came after the spell was confirmed), or -1.
  int mailed = -1;
};

// A drive that sits down at `game` and plays a bet of 3 as it comes, playing
// again, until `target` shows; the cards may lead elsewhere.
Drive PlayUntilShown(const std::string& game, const std::string& target);

// Every kind of prompt, in the order a visit meets them.
const std::vector<Prompt>& CallerPrompts();
// The row with this label; fails the test (and returns the first row)
// when there is none.
const Prompt& PromptLabelled(std::string_view label);

// Starts the program on the world's node 1 and leads the visit to the
// prompt: waits for the walk's first screen, types the prompt's keys, waits
// for its texts and drives on. A run whose cards led elsewhere is hung up
// and started anew from the world's files written again (the hang-up saved
// what it lost) and no log, a few times at most.
testing::AssertionResult StartAtPrompt(const LordWorld& world, const Prompt& prompt,
                                       std::unique_ptr<PtySession>* session);

// CallerWorld's caller, as an index into its players.
inline constexpr size_t kWorldCallerIndex = 1;

// The caller's record as a cut at `prompt` saves it: `before` with the
// walk's forest fight spent, the row's purchases, the bets lost and prizes
// won that `shown` (the caller's screen as plain text, up to the prompt)
// tells of, `played_out` BarCoins that the game in play paid once played
// out, every BarCoin changed back and all gold banked.
lord::PlayerRecord RecordSavedAt(const lord::PlayerRecord& before, const Prompt& prompt,
                                 std::string_view shown, int64_t played_out);

// What the games that a cut left to be played out paid, from the module's
// log: each prize must be one the table pays for its bet (checked here).
int64_t PlayedOutPrizes(const LordWorld& world);

// The LORD directory of a call cut short at `prompt` holds what leaving
// there saves: the caller's record as RecordSavedAt says, an Abandonment's
// victim raised and its mail, the node file rewritten (line 5 the minutes
// left), the dorinfo file gone, and nothing else changed.
void ExpectSavedAsLeaving(const CallerWorld& world, const Prompt& prompt,
                          const TreeSnapshot& before, std::string_view shown);

// How a test ends a call: the line dropped, or a signal.
enum class Ending { kHangUp, kSighup, kSigterm };
const char* NameOf(Ending ending);
void EndCall(PtySession& session, Ending ending);

// player.dat and every mail file of a LORD directory, by name: what two
// twin visits must leave alike.
std::map<std::string, std::string> RecordsAndMail(const std::string& lord_dir);

// Keys from the walk's first screen to the bar menu (the exchange buys all
// 700 BarCoins), and from the bar menu out through the exit exchange.
inline constexpr char kKeysToBar[] = "\r700\r\r";
inline constexpr char kKeysToLeave[] = "l\r";

// Presses Enter while the program waits for a key, so that a run that
// pauses after its message still comes to an end; the exit code, or
// nullopt when it would not end.
std::optional<int> FinishRun(PtySession& session);

// Starts the program, waits for the walk's first screen, types the keys in
// one write and lets the run end; the exit code. `seen` gets the plain
// text of both screens.
std::optional<int> RunVisit(const PtyOptions& options, std::string_view keys, std::string* seen);

// What the caller's and the local screen showed, as plain text.
std::string Seen(PtySession& session);

// The end of a long text, for messages.
std::string Tail(std::string_view text, size_t size = 600);

// Bytes below 32 and 127, as a readable list for messages; empty when the
// text has none.
std::string ControlBytesIn(std::string_view text);

// Every name in the player file and every line of every mail file that
// holds a control byte, one per line; empty when none does.
std::string ControlBytesInLordFiles(const CallerWorld& world);

}  // namespace tusk::test_support
