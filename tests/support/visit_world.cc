/*
 * Drives a session through a visit by waiting for a screen's text before sending the key that
 * answers it.
 */
#include "support/visit_world.h"

#include <gtest/gtest.h>

namespace tusk::test_support {
namespace {

// A miss records the output since the session's mark together with stderr, so callers need only
// return false.
bool Expect(PtySession& session, std::string_view text) {
  if (session.WaitForPlain(text)) return true;
  ADD_FAILURE() << "no " << Printable(text) << " in "
                << Printable(StripAnsi(session.Output().substr(session.Mark())))
                << "\n--- stderr ---\n"
                << Printable(session.Stderr());
  return false;
}

}  // namespace

bool WalkToTheMenu(PtySession& session, std::string_view coins) {
  if (!Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  if (!Expect(session, kCoinsPrompt)) return false;
  session.Send(std::string(coins) + "\r");
  if (!Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  // The && stops at the first miss, so one missing screen records one failure.
  return Expect(session, "Your Move, ") && Expect(session, " > ");
}

bool LeaveTheBar(PtySession& session) {
  session.Send("l");
  if (!Expect(session, "exchange woman") || !Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  return true;
}

}  // namespace tusk::test_support
