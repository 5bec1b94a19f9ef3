/*
 * Shows the table's screen, draws one of three games and, if the caller answers Y, hands the visit
 * to that game's function. The draw comes before the question, so the game named on the screen is
 * the one that gets played.
 */
#include "gambling/gambling_table.h"

#include <array>
#include <string>

#include "gambling/blackjack.h"
#include "gambling/elimination.h"
#include "gambling/five_card_draw.h"
#include "gambling/game_steps.h"
#include "terminal/text.h"
#include "visit/safe_answers.h"

namespace tusk::gambling {

namespace {

struct Game {
  const char* name;
  void (*play)(visit::Visit&);
};

// The game of the moment is one of these, uniformly.
constexpr std::array<Game, 3> kGames = {{
    {"Elimination", PlayElimination},
    {"Blackjack", PlayBlackjack},
    {"Five Card Draw", PlayFiveCardDraw},
}};

// The last line is left open; the name drawn in GamblingTable finishes the sentence.
constexpr ScreenLines kTableLines = {
    "`2You walk up to the gambling table.  The regulars look",
    "at you expectantly. They do this day in, day out, and",
    "desparately want new competition. Currently the game is",
};

}  // namespace

void GamblingTable(visit::Visit& visit) {
  visit.MirrorGamesLeft();
  visit.random.Reseed();
  visit.term.ClearScreen();
  terminal::WriteScreen(visit.term, kTableLines);
  visit.random.Reseed();
  // The bound follows the size of kGames, so a new row there joins the draw without a change here.
  const Game& game =
      kGames[static_cast<size_t>(visit.random.Next(static_cast<int>(kGames.size())))];
  terminal::WriteCodedLine(visit.term, std::string("`#") + game.name);
  terminal::BlankLine(visit.term);

  terminal::WriteCoded(visit.term, "`2Wanna Play? `![`2Y`0/`2N`!] ");
  // The key is the caller's: shown back, a control key is a dot.
  const std::string answer = terminal::UpperCaseText(terminal::KeyEcho(
      terminal::ReadAnswerKey(visit.term, visit::SafeKey(visit::Prompt::kWannaPlay))));
  terminal::WriteCoded(visit.term, "`2" + answer);
  // Every answer but Y, a control key's dot included, leaves without starting a game.
  if (answer != "Y") return;
  terminal::BlankLine(visit.term);
  game.play(visit);
}

}  // namespace tusk::gambling
