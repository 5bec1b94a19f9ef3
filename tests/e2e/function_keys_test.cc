// The function and editing keys of the terminals callers use, pressed on
// the real program at the bar menu, a line prompt and a single-key answer:
// no sequence chooses a menu item or types a character. Only the plain
// cursor keys are keys at all; at the menu they are keys it does not offer.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_world.h"
#include "support/pty_session.h"
#include "support/terminal_keys.h"

namespace tusk::test_support {
namespace {

// Reads until the program has written nothing for a while.
void WaitUntilQuiet(PtySession& session) {
  size_t size = session.Output().size();
  for (int quiet = 0; quiet < 6;) {
    session.Pause(milliseconds(50));
    if (session.Output().size() == size) {
      ++quiet;
    } else {
      size = session.Output().size();
      quiet = 0;
    }
  }
}

// Presses every key of the table that passes `wanted`, each in a write of
// its own; what the program wrote meanwhile and until it went quiet.
std::string PressKeys(PtySession& session, bool (*wanted)(const TerminalKey&)) {
  const size_t from = session.Output().size();
  for (const TerminalKey& key : TerminalKeys()) {
    if (!wanted(key)) continue;
    session.Send(key.bytes);
    session.Pause(milliseconds(3));
  }
  WaitUntilQuiet(session);
  return session.Output().substr(from);
}

bool Every(const TerminalKey&) { return true; }

// The bar menu redraws itself for a key it does not offer (the cursor
// keys); any other screen means a key chose something.
TEST(FunctionKeysTest, AtTheBarMenuNoneChoosesAnything) {
  CallerWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session;
  ASSERT_TRUE(StartAtPrompt(world, PromptLabelled("the bar menu"), &session));
  const std::string& output = session->Output();
  const std::string menu = StripAnsi(output.substr(output.rfind("\x1b[2J")));

  const size_t from = output.size();
  PressKeys(*session, Every);
  // What is left after the whole redraws; a redraw still on its way is a
  // beginning of the menu, so it gets a while to finish.
  auto rest_after_redraws = [&] {
    std::string rest = StripAnsi(session->Output().substr(from));
    while (rest.starts_with(menu)) rest.erase(0, menu.size());
    return rest;
  };
  std::string rest = rest_after_redraws();
  for (int wait = 0; wait < 200 && !rest.empty() && menu.starts_with(rest); ++wait) {
    session->Pause(milliseconds(50));
    rest = rest_after_redraws();
  }
  EXPECT_EQ(rest, "") << Printable(Tail(rest));

  session->Send("l");
  EXPECT_TRUE(session->WaitForPlain("exchange woman")) << Printable(Tail(Seen(*session)));
  EXPECT_EQ(FinishRun(*session), 0);
}

TEST(FunctionKeysTest, AtALinePromptNoneTypesAnything) {
  CallerWorld world;
  world.WriteFiles();
  std::unique_ptr<PtySession> session;
  ASSERT_TRUE(
      StartAtPrompt(world, PromptLabelled("the exchange question, a number half typed"), &session));
  EXPECT_EQ(StripAnsi(PressKeys(*session, Every)), "");
  // The line is still "12" as typed: 12 BarCoins bought, 120 of the 7000 gold paid.
  session->Send("\r");
  EXPECT_TRUE(session->WaitForPlain("down to 6880 gold.")) << Printable(Tail(Seen(*session)));
}

// A question answered by one key: "Will you do it? [Y/n]" takes any key
// but N as a yes and "Wanna Play?" any key but Y as a no, so a sequence
// that left any key behind, or a cursor key taken for an answer, would
// answer it.
TEST(FunctionKeysTest, AtASingleKeyAnswerNoneAnswers) {
  struct Case {
    const char* prompt;   // as labelled among the prompts of a visit
    const char* answer;   // then typed
    const char* follows;  // what that answer shows
    const char* unseen;   // what an answer taken from the sequences shows
  };
  const Case cases[] = {
      {"the witch's confirmation", "n", "(L)eave!", "Partial Name?"},
      {"the gambling table's question", "y", "You need rules?", "[Y/N] ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    CallerWorld world;
    world.WriteFiles();
    std::unique_ptr<PtySession> session;
    ASSERT_TRUE(StartAtPrompt(world, PromptLabelled(c.prompt), &session));
    const size_t from = session->Output().size();
    EXPECT_EQ(StripAnsi(PressKeys(*session, Every)), "");
    session->Send(c.answer);
    ASSERT_TRUE(session->WaitForPlain(c.follows)) << Printable(Tail(Seen(*session)));
    EXPECT_EQ(StripAnsi(session->Output().substr(from)).find(c.unseen), std::string::npos)
        << Printable(Tail(Seen(*session)));
  }
}

}  // namespace
}  // namespace tusk::test_support
