// Visits of the real program that sit down at the gambling table, on a
// pseudo-terminal with LORD's files in a throw-away directory. The game of
// the moment and the cards are the real generator's, so the caller answers
// whatever prompt comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "gambling/game_steps.h"
#include "support/caller_world.h"
#include "support/lord_fixture.h"
#include "support/lord_world.h"
#include "support/pty_session.h"
#include "support/visit_world.h"

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

constexpr char kTablePrompt[] = "Wanna Play? [Y/N] ";

// The caller's answers at the table, back to the bar menu at the last.
const std::vector<Reply> kGameAnswers = [] {
  std::vector<Reply> answers = GameReplies();
  answers.push_back({kWorldMenuPrompt, ""});
  return answers;
}();

// From the bar menu to the game of the moment; returns its name.
std::string SitDown(PtySession& s) {
  s.Send("h");
  if (!s.WaitForPlain(kTablePrompt)) return "";
  const std::string plain = StripAnsi(s.Output());
  const std::smatch match = [&] {
    std::smatch m;
    static const std::regex kGameLine("Currently the game is\r\n([A-Za-z ]+)\r\n \r\n");
    std::regex_search(plain, m, kGameLine);
    return m;
  }();
  s.Send("y");
  return match.empty() ? "" : match.str(1);
}

TEST(GamblingVisit, OneGameFromTheBarMenuThenHome) {
  PlainWorld world;
  world.WriteFiles();
  const std::string players_before = world.PlayerFile();
  std::unique_ptr<PtySession> session = world.Start();
  ASSERT_TRUE(WalkToTheMenu(*session, "7", kWorldMenuPrompt));  // 85 gold left on hand

  const std::string game = SitDown(*session);
  EXPECT_TRUE(game == "Elimination" || game == "Blackjack" || game == "Five Card Draw") << game;
  bool bet_placed = false;
  for (int step = 0;; ++step) {
    ASSERT_LT(step, 200) << "the game does not end";
    const std::optional<size_t> answer = NextPrompt(*session, kGameAnswers);
    ASSERT_TRUE(answer.has_value())
        << Printable(StripAnsi(session->Output().substr(session->Mark())));
    if (kGameAnswers[*answer].prompt == kWorldMenuPrompt) break;
    if (*answer == 1) {
      ASSERT_FALSE(bet_placed) << "asked for a second bet";
      bet_placed = true;
    }
    session->Send(kGameAnswers[*answer].keys);
  }
  EXPECT_TRUE(bet_placed);
  // Card glyphs go to a remote caller as single CP437 bytes.
  EXPECT_NE(session->Output().find_first_of("\x03\x04\x05\x06"), std::string::npos);
  EXPECT_EQ(session->Output().find("\xe2\x99"), std::string::npos) << "no UTF-8 suits";

  const int coins = CoinsInLastMenu(*session);
  EXPECT_GE(coins, 4);  // the bet of 3 lost at worst
  session->Send("l");
  ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
  session->Send("\r");
  EXPECT_EQ(session->WaitExit(), 0) << Printable(session->Stderr());

  const std::string players_after = world.PlayerFile();
  ASSERT_EQ(players_after.size(), players_before.size());
  EXPECT_EQ(players_after.substr(0, kRecordSize), players_before.substr(0, kRecordSize));
  const PlayerRecord caller = RecordAt(players_after, 1);
  EXPECT_EQ(caller.TableGamesLeft, 4);
  EXPECT_EQ(caller.Gold, 0);
  EXPECT_EQ(caller.Bank, 85 + coins * 10);
  EXPECT_EQ(caller.ForestFights, 2);
  // Only the games counter, the forest fights and the gold may differ.
  const std::string before = players_before.substr(kRecordSize);
  const std::string after = players_after.substr(kRecordSize);
  for (size_t i = 0; i < kRecordSize; ++i) {
    const bool named = (i >= 74 && i < 76) || (i >= 105 && i < 107) || (i >= 109 && i < 117);
    if (!named) {
      EXPECT_EQ(before[i], after[i]) << "byte " << i;
    }
  }
}

// A dropped line is neither an undo nor a penalty: a caller who hangs up
// at a game's first decision has the game played out with the safe answer
// and keeps what its cards pay; at the question to play again, what the
// screen told them.
TEST(GamblingVisit, HangingUpInAGamePlaysItOut) {
  const std::vector<std::string> decisions = {"[H]it or [S]tay? ", "[T]rade or [K]eep? ",
                                              "Discard How Many Cards? "};
  const struct {
    const char* where;
    bool at_a_decision;  // else at the question to play again
  } cases[] = {{"at the first decision", true}, {"at play again", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    PlainWorld world;
    world.WriteFiles();
    const std::string players_before = world.PlayerFile();
    std::unique_ptr<PtySession> session = world.Start();
    // Every coin: two naturals of the house in a row would leave 7 coins
    // short of a third bet of 3, and the table asks for a bet for ever.
    ASSERT_TRUE(WalkToTheMenu(*session, "15", kWorldMenuPrompt));
    SitDown(*session);
    for (int step = 0;; ++step) {
      ASSERT_LT(step, 200);
      const std::optional<size_t> answer = NextPrompt(*session, kGameAnswers);
      ASSERT_TRUE(answer.has_value())
          << Printable(StripAnsi(session->Output().substr(session->Mark())));
      const std::string& prompt = kGameAnswers[*answer].prompt;
      const bool decision =
          std::find(decisions.begin(), decisions.end(), prompt) != decisions.end();
      if (c.at_a_decision ? decision : prompt == "Wanna play again? [Y/N] ") {
        break;
      }
      // A natural settles a game of Blackjack before anyone decides: sit
      // down to the next.
      if (prompt == kWorldMenuPrompt) SitDown(*session);
      session->Send(kGameAnswers[*answer].keys);
    }
    const std::string shown = StripAnsi(session->Output());
    session->HangUp();
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_NE(session->Stderr().find("Carrier Dropped, returning to BBS."), std::string::npos)
        << Printable(session->Stderr());
    const std::string players_after = world.PlayerFile();
    const int64_t played_out = PlayedOutPrizes(world);
    EXPECT_EQ(players_after,
              WithRecord(players_before, 1,
                         RecordSavedAt(RecordAt(players_before, 1), {}, shown, played_out)));
    const size_t bet_at = shown.find("Your Bet? (0 to quit) ");
    const bool one_game = shown.find("Your Bet? (0 to quit) ", bet_at + 1) == std::string::npos;
    if (one_game && shown.find("You win ") == std::string::npos && played_out == 0) {
      EXPECT_EQ(RecordAt(players_after, 1).Bank, 155 - 30);  // the bet of 3, lost
    }
  }
}

// Many callers who hang up at a game's first decision: each game is played
// out with the safe answer, so some win, and every result is the bet lost
// or one of the table's prizes for it (PlayedOutPrizes checks each), saved
// as the record shows.
TEST(GamblingVisit, HangUpsAtADecisionArePaidWhatTheCardsWin) {
  constexpr int kCallers = 150;
  constexpr int kAtOnce = 15;
  for (const char* label : {"Blackjack's hit-or-stay question", "Five Card Draw's discard count"}) {
    SCOPED_TRACE(label);
    std::atomic<int> wins = 0;
    auto one_caller = [&wins, label] {
      CallerWorld world;
      world.WriteFiles();
      const std::string before = world.PlayerFile();
      std::unique_ptr<PtySession> session;
      const testing::AssertionResult reached =
          StartAtPrompt(world, PromptLabelled(label), &session);
      if (!reached) return reached;
      const std::string shown = StripAnsi(session->Output());
      session->HangUp();
      if (session->WaitExit() != 0) return testing::AssertionFailure() << "no clean exit";
      const int64_t played_out = PlayedOutPrizes(world);
      if (played_out > 0) ++wins;
      const PlayerRecord saved = RecordSavedAt(RecordAt(before, kWorldCallerIndex),
                                               PromptLabelled(label), shown, played_out);
      if (world.PlayerFile() != WithRecord(before, kWorldCallerIndex, saved)) {
        return testing::AssertionFailure() << "the record is not what the screen and the prize say";
      }
      return testing::AssertionSuccess();
    };
    for (int started = 0; started < kCallers; started += kAtOnce) {
      std::vector<std::future<testing::AssertionResult>> callers;
      for (int i = 0; i < kAtOnce; ++i)
        callers.push_back(std::async(std::launch::async, one_caller));
      for (auto& caller : callers) EXPECT_TRUE(caller.get());
    }
    EXPECT_GT(wins, 0) << "no played-out game won in " << kCallers;
  }
}

// The caller's natural is on the screen, alone at the table: hung up at
// its <MORE>, the game is played out and pays what the table owes for it.
TEST(GamblingVisit, ANaturalOnTheScreenIsPaidThoughTheCallerHangsUp) {
  const Prompt natural{.label = "the caller's natural",
                       .keys = kKeysToBar,
                       .shows = {kWorldMenuPrompt},
                       .drive = PlayUntilShown("Blackjack", "\r\nSir Testalot got Blackjack!")};
  // A lone natural of the caller's comes about once in 30 games.
  for (int tries = 0;; ++tries) {
    ASSERT_LT(tries, 40) << "no natural of the caller's in as many runs";
    CallerWorld world;
    world.WriteFiles();
    const std::string before = world.PlayerFile();
    std::unique_ptr<PtySession> session;
    if (!StartAtPrompt(world, natural, &session)) continue;
    ASSERT_TRUE(session->WaitForPlain(kMorePrompt));
    const std::string shown = StripAnsi(session->Output());
    session->HangUp();
    ASSERT_EQ(session->WaitExit(), 0);
    EXPECT_EQ(PlayedOutPrizes(world), gambling::SharedWinPrize(3, 0))
        << Printable(Tail(shown, 300));
    EXPECT_EQ(world.PlayerFile(),
              WithRecord(before, kWorldCallerIndex,
                         RecordSavedAt(RecordAt(before, kWorldCallerIndex), natural, shown,
                                       gambling::SharedWinPrize(3, 0))));
    return;
  }
}

}  // namespace
}  // namespace tusk::test_support
