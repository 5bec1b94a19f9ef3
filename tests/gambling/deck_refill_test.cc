// A refill of the deck puts back only the cards no hand in play holds: no
// card stands in two hands at once, in any of the three games.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "doubles/scripted_random.h"
#include "doubles/scripted_terminal.h"
#include "doubles/scripted_visit.h"
#include "gambling/blackjack.h"
#include "gambling/cards.h"
#include "gambling/elimination.h"
#include "gambling/five_card_draw.h"
#include "gambling/table_fixture.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "visit/visit.h"

namespace tusk::gambling {
namespace {

using namespace testing;

// --- The deck ----------------------------------------------------------------

TEST(DeckRefill, PutsBackOnlyTheCardsNoHandHolds) {
  // Cards 1..52 dealt in a sweep; then cards 1..10 leave their hands.
  TableVisit v("", {});
  CardDeck deck;
  FillDeck(deck);
  for (int i = 0; i < kCards; ++i) DrawCard(v.visit, deck, false);
  for (int card = 1; card <= 10; ++card) ReleaseCard(deck, card);
  // 52 misses on card 20 (held), then card 20 again (still held), then 5.
  std::vector<int> picks(53, 20);
  picks.push_back(5);
  v.random.Deal(picks);
  EXPECT_EQ(DrawCard(v.visit, deck, true), 5);
  EXPECT_EQ(v.term.output, "`$Shuffling Deck...\n");
  for (int n = 1; n <= kCards; ++n) {
    EXPECT_EQ(deck[n], n <= 10 && n != 5 ? n : 0) << n;
    EXPECT_EQ(deck.held[n], n > 10 || n == 5) << n;
  }
  EXPECT_EQ(v.random.CardsLeft(), 0u);
}

TEST(DeckRefill, EveryCardHeldBringsTheWholeDeckBack) {
  // No game holds all 52 cards, but a draw must still end if one did.
  TableVisit v("", {});
  CardDeck deck;
  FillDeck(deck);
  for (int i = 0; i < kCards; ++i) DrawCard(v.visit, deck, false);
  v.random.Deal(std::vector<int>(52, 7));
  v.random.Deal({7});
  EXPECT_EQ(DrawCard(v.visit, deck, false), 7);
  EXPECT_EQ(deck[8], 8);
}

// --- The card texts of a screen -------------------------------------------------

// Every card shown in `text`, by its number, as often as it is shown.
std::vector<int> CardsShown(const std::string& text) {
  static const std::map<std::string, int> kByText = [] {
    std::map<std::string, int> by_text;
    for (int card = 1; card <= kCards; ++card) by_text[CardText(card)] = card;
    return by_text;
  }();
  static const std::regex kCard("`%(10|[2-9AJQK])`[$0@7][\\x03-\\x06]");
  std::vector<int> cards;
  for (std::sregex_iterator it(text.begin(), text.end(), kCard), end; it != end; ++it) {
    cards.push_back(kByText.at(it->str()));
  }
  return cards;
}

// The cards shown twice or more, as text for a failure message.
std::string Repeats(const std::vector<int>& cards) {
  std::map<int, int> count;
  for (int card : cards) ++count[card];
  std::string repeats;
  for (const auto& [card, n] : count) {
    if (n > 1) repeats += std::to_string(card) + " x" + std::to_string(n) + " ";
  }
  return repeats;
}

// The parts of `text` from each `from` up to the next `to` after it.
std::vector<std::string> Sections(const std::string& text, const std::string& from,
                                  const std::string& to) {
  std::vector<std::string> sections;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    size_t end = text.find(to, at);
    if (end == std::string::npos) break;
    sections.push_back(text.substr(at, end - at));
  }
  return sections;
}

// --- Five Card Draw: a refill during the caller's discards ---------------------

TEST(DeckRefill, FiveCardDrawRefillDuringTheDiscardsLeavesTheHandsAlone) {
  // Every regular is dealt a full house and keeps it; the caller throws all
  // five cards away. Before the caller's first new card 52 picks hit dealt
  // cards (the ace of diamonds, Zezirod's), so the deck is refilled; the
  // next pick is that ace again, still in Zezirod's hand.
  const std::vector<std::vector<int>> dealt = {
      {Dia(A), Clu(A), Hea(A), Dia(2), Clu(2)},   {Dia(3), Clu(3), Hea(3), Dia(4), Clu(4)},
      {Dia(5), Clu(5), Hea(5), Dia(6), Clu(6)},   {Dia(7), Clu(7), Hea(7), Dia(8), Clu(8)},
      {Dia(9), Clu(9), Hea(9), Dia(10), Clu(10)}, {Dia(J), Clu(J), Hea(J), Dia(Q), Clu(Q)},
      {Dia(K), Clu(K), Hea(K), Spa(K), Spa(A)}};
  std::vector<int> values;
  for (const auto& hand : dealt) {
    for (int card : hand) values.push_back(card - 1);
  }
  values.insert(values.end(), 53, Dia(A) - 1);  // 52 misses, the refill, the ace once more
  for (int card : {Spa(2), Spa(3), Spa(4), Spa(5), Spa(6)}) values.push_back(card - 1);

  test_support::ScriptedVisit v("n10\r512345xxxxxxxn", TableCaller(), values);
  terminal::ScriptedTerminal& term = v.term;
  platform::ScriptedRandom& random = v.random;
  visit::Visit& visit = v.visit;
  visit.CoinBalance = 100;

  PlayFiveCardDraw(visit);
  EXPECT_FALSE(term.keys_ran_out);
  EXPECT_EQ(random.calls(), static_cast<int>(values.size()))
      << "the ace held by Zezirod is missed after the refill";
  // The caller's draws do not announce a refill.
  EXPECT_EQ(term.output.find("Shuffling Deck..."), std::string::npos);

  std::vector<std::string> standings = Sections(term.output, "Final Standings...", "You w");
  ASSERT_EQ(standings.size(), 1u);
  std::vector<int> shown = CardsShown(standings[0]);
  std::vector<int> want;
  for (size_t seat = 0; seat + 1 < dealt.size(); ++seat) {
    want.insert(want.end(), dealt[seat].begin(), dealt[seat].end());
  }
  // The caller's new cards: after the refill the held ace was missed.
  EXPECT_EQ(shown.size(), 35u);
  EXPECT_EQ(Repeats(shown), "");
  EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 30), want);
  EXPECT_EQ(std::vector<int>(shown.begin() + 30, shown.end()),
            (std::vector<int>{Spa(2), Spa(3), Spa(4), Spa(5), Spa(6)}));
}

// --- Many games: no card twice in one game's standings --------------------------

// Mostly one of a dozen cards, now and then any: the deck runs dry of the
// favourites at once, so picks miss and refills come in nearly every game.
class NarrowRandom : public platform::Random {
 public:
  explicit NarrowRandom(uint32_t seed) : engine_(seed) {}
  int Next(int n) override {
    if (n <= 1) return 0;
    if (n == kCards && std::uniform_int_distribution<int>(0, 99)(engine_) < 98) {
      return std::uniform_int_distribution<int>(0, 11)(engine_);
    }
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
  }
  void Reseed() override {}

 private:
  std::mt19937 engine_;
};

enum class Game { kBlackjack, kElimination, kFiveCardDraw };

// One game with keys that play it to the end; the output of the visit.
std::string PlayOne(Game game, platform::Random& random) {
  std::string keys = "n1\r";
  switch (game) {
    case Game::kBlackjack:
      keys += "h" + std::string(60, 's');  // one card more, then stays and waits
      break;
    case Game::kElimination:
      keys += std::string(400, 't');  // trades every round
      break;
    case Game::kFiveCardDraw:
      keys += "512345" + std::string(10, 'x');
      break;
  }
  test_support::ScriptedVisitOn<platform::Random&> v(keys, TableCaller(), random);
  terminal::ScriptedTerminal& term = v.term;
  visit::Visit& visit = v.visit;
  visit.CoinBalance = 100;
  try {
    switch (game) {
      case Game::kBlackjack:
        PlayBlackjack(visit);
        break;
      case Game::kElimination:
        PlayElimination(visit);
        break;
      case Game::kFiveCardDraw:
        PlayFiveCardDraw(visit);
        break;
    }
  } catch (const platform::RunEnd&) {
    // The keys ran out at the play-again prompt.
  }
  EXPECT_NE(term.output.find("Wanna play again?"), std::string::npos) << "the game ended";
  return term.output;
}

// The standings that show every hand in play at once: Five Card Draw's and
// Blackjack's final ones (the caller's cards in Blackjack stand in the last
// standings before them, or the deal), Elimination's of every round.
std::vector<std::vector<int>> StandingsCards(Game game, const std::string& output) {
  std::vector<std::vector<int>> result;
  switch (game) {
    case Game::kFiveCardDraw:
      for (const std::string& s : Sections(output, "Final Standings...", "You w")) {
        result.push_back(CardsShown(s));
      }
      break;
    case Game::kElimination:
      for (const std::string& s : Sections(output, "Final Standings this round:", "`2 lost ")) {
        result.push_back(CardsShown(s));
      }
      break;
    case Game::kBlackjack: {
      size_t final_at = output.find("`%Final Standings...");
      if (final_at == std::string::npos) break;  // a natural or the caller's Charlie
      // The caller's line, as last shown before the final standings.
      const std::string before = output.substr(0, final_at);
      size_t caller_at = before.rfind(std::string("`!") + kCaller + "`0: \n`$");
      if (caller_at == std::string::npos) caller_at = before.rfind("`%Barak`!: \n`$");
      const size_t line_at = before.find("`$", caller_at);
      const std::string caller_line = before.substr(line_at, before.find('\n', line_at) - line_at);
      std::vector<int> cards = CardsShown(output.substr(final_at));
      std::vector<int> callers = CardsShown(caller_line);
      cards.insert(cards.end(), callers.begin(), callers.end());
      result.push_back(cards);
      break;
    }
  }
  return result;
}

void PlayManyGames(Game game) {
  int refills = 0;
  int standings = 0;
  platform::RealClock clock;  // the real generator, seeded from the time of day
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    std::unique_ptr<platform::Random> random;
    if (i % 2 == 0) {
      random = std::make_unique<platform::RealRandom>(clock);
    } else {
      random = std::make_unique<NarrowRandom>(static_cast<uint32_t>(i));
    }
    const std::string output = PlayOne(game, *random);
    refills += output.find("Shuffling Deck...") != std::string::npos;
    for (const std::vector<int>& cards : StandingsCards(game, output)) {
      ++standings;
      ASSERT_EQ(Repeats(cards), "") << output;
    }
  }
  EXPECT_GT(standings, 100);
  // Only announced refills can be counted; in Five Card Draw they come
  // during the silent discards.
  if (game != Game::kFiveCardDraw) {
    EXPECT_GT(refills, 20);
  }
}

TEST(DeckRefill, ManyBlackjackGamesNeverShowACardTwice) { PlayManyGames(Game::kBlackjack); }
TEST(DeckRefill, ManyEliminationGamesNeverShowACardTwice) { PlayManyGames(Game::kElimination); }
TEST(DeckRefill, ManyFiveCardDrawGamesNeverShowACardTwice) { PlayManyGames(Game::kFiveCardDraw); }

}  // namespace
}  // namespace tusk::gambling
