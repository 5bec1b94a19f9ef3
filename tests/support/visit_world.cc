#include "support/visit_world.h"

#include <gtest/gtest.h>

namespace tusk::test_support {
namespace {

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

bool LeaveTheBar(PtySession& session) {
  session.Send("l");
  if (!Expect(session, "exchange woman") || !Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  return true;
}

}  // namespace tusk::test_support
