/*
 * Drives a visit by pairing the keys it sends with the text that must show. Fixed steps wait
 * through one helper that records a failure and returns false, which stops the chain. The game
 * loop instead waits for whichever of several prompts comes first, since the cards decide the
 * order.
 */
#include "support/visit_world.h"

#include <gtest/gtest.h>

namespace tusk::test_support {
namespace {

// On failure the message shows the output from the session's mark onwards, stripped of its ANSI
// codes, and stderr, so the screen that came instead can be read.
bool Expect(PtySession& session, std::string_view text) {
  if (session.WaitForPlain(text)) return true;
  ADD_FAILURE() << "no " << Printable(text) << " in "
                << Printable(StripAnsi(session.Output().substr(session.Mark())))
                << "\n--- stderr ---\n"
                << Printable(session.Stderr());
  return false;
}

// The walk and the exchange, up to the pause before the menu, passed.
bool WalkThroughTheDoor(PtySession& session, std::string_view coins) {
  if (!Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  if (!Expect(session, kCoinsPrompt)) return false;
  session.Send(std::string(coins) + "\r");
  if (!Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  return true;
}

}  // namespace

// The menu prompt is matched in two pieces, because the name between them is not known here.
bool WalkToTheMenu(PtySession& session, std::string_view coins) {
  return WalkThroughTheDoor(session, coins) && Expect(session, "Your Move, ") &&
         Expect(session, " > ");
}

bool WalkToTheMenu(PtySession& session, std::string_view coins, std::string_view menu_prompt) {
  return WalkThroughTheDoor(session, coins) && Expect(session, menu_prompt);
}

bool TakeSteps(PtySession& session, const std::vector<KeyStep>& steps) {
  for (const KeyStep& step : steps) {
    if (step.typed) {
      session.SendKeys(step.keys);
    } else if (!step.keys.empty()) {
      session.Send(step.keys);
    }
    if (!Expect(session, step.wait)) return false;
  }
  return true;
}

std::vector<Reply> GameReplies(int bet) {
  // The bet needs a return after its digits, so 3 is sent as "3\r"; the letters and the "0" go as
  // single keys.
  return {{"You need rules? [Y/N] ", "n"},   {"Your Bet? (0 to quit) ", std::to_string(bet) + "\r"},
          {"[H]it or [S]tay? ", "s"},        {"[T]rade or [K]eep? ", "k"},
          {"Discard How Many Cards? ", "0"}, {kMorePrompt, "\r"},
          {"Wanna play again? [Y/N] ", "n"}};
}

std::optional<size_t> NextPrompt(PtySession& session, const std::vector<Reply>& replies) {
  std::vector<std::string> prompts;
  for (const Reply& reply : replies) prompts.push_back(reply.prompt);
  return session.WaitForFirstPlain(prompts, milliseconds(20000));
}

bool PlayUntil(PtySession& session, const std::vector<Reply>& replies, std::string_view until) {
  std::vector<Reply> answers = replies;
  // `until` joins the list as its last prompt: with seven replies, index 7 means the end has
  // shown, and nothing is sent for it.
  answers.push_back({std::string(until), ""});
  const size_t from = session.Mark();
  for (int step = 0; step < 200; ++step) {
    const std::optional<size_t> shown = NextPrompt(session, answers);
    if (!shown) {
      ADD_FAILURE() << "the game stopped at "
                    << Printable(StripAnsi(session.Output().substr(from)));
      return false;
    }
    if (*shown == replies.size()) return true;
    session.Send(answers[*shown].keys);
  }
  ADD_FAILURE() << "the game does not end";
  return false;
}

int CoinsInLastMenu(PtySession& session) {
  const std::string plain = StripAnsi(session.Output());
  const size_t at = plain.rfind("  You have ");
  // The searched text is 11 characters long, so the number is read from right behind it; std::stoi
  // throws if no number follows.
  return at == std::string::npos ? -1 : std::stoi(plain.substr(at + 11));
}

bool LeaveTheBar(PtySession& session) {
  session.Send("l");
  if (!Expect(session, "exchange woman") || !Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  return true;
}

}  // namespace tusk::test_support
