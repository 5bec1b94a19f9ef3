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

}  // namespace

void VisitWorld::WriteFiles() const {
  WriteConfig(module, config);
  WritePlayerFile(lord, players);
}

void VisitWorld::WriteNode(int node, std::string_view name, bool local) const {
  const std::string n = std::to_string(node);
  WriteNodeInfo(lord, n, NodeInfoLines(name, 60, local));
  WriteControlFile(lord, n);
  WriteFile(lord + "/dorinfo" + n + ".def", "left by the BBS\r\n");
}

PtyOptions VisitWorld::Options(int node) const {
  const std::string n = std::to_string(node);
  return PtyOptions{.program = program,
                    .args = {module, "/n" + n, n},
                    .working_dir = lord,
                    .stderr_to_pipe = true};
}

std::unique_ptr<PtySession> VisitWorld::Start(int node) const { return Start(Options(node)); }

std::unique_ptr<PtySession> VisitWorld::Start(const PtyOptions& options) const {
  return std::make_unique<PtySession>(options);
}

bool WalkToTheMenu(PtySession& session, std::string_view coins) {
  if (!Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  if (!Expect(session, kCoinsPrompt)) return false;
  session.Send(std::string(coins) + "\r");
  if (!Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  return Expect(session, "Your Move, ") && Expect(session, " > ");
}

bool LeaveTheBar(PtySession& session) {
  session.Send("l");
  if (!Expect(session, "exchange woman") || !Expect(session, kMorePrompt)) return false;
  session.Send("\r");
  return true;
}

}  // namespace tusk::test_support
