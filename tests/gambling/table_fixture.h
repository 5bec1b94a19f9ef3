// A caller at the gambling table with scripted keys and the exact cards a
// test deals.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/scripted_visit.h"
#include "gambling/cards.h"
#include "platform/random.h"
#include "support/screens.h"
#include "visit/visit.h"

namespace tusk::gambling::testing {

constexpr int A = 1, J = 11, Q = 12, K = 13;

// Card numbers by suit, for writing hands out.
inline int Dia(int rank) { return CardOf(rank, kDiamonds); }
inline int Clu(int rank) { return CardOf(rank, kClubs); }
inline int Hea(int rank) { return CardOf(rank, kHearts); }
inline int Spa(int rank) { return CardOf(rank, kSpades); }

// The randomness seam for the table: Random(3) picks the games given, in
// order; Random(52) picks the cards given, in order, and once they are used
// up sweeps 0..51 round, so every draw still ends.
class DealingRandom : public platform::Random {
 public:
  DealingRandom(std::vector<int> cards, std::vector<int> games)
      : cards_(cards.begin(), cards.end()), games_(games.begin(), games.end()) {}

  int Next(int n) override {
    if (n == 3) {
      if (games_.empty()) return 0;
      int game = games_.front();
      games_.pop_front();
      return game;
    }
    if (!cards_.empty()) {
      int card = cards_.front();
      cards_.pop_front();
      return (card - 1) % n;
    }
    sweep_ = (sweep_ + 1) % n;
    return sweep_;
  }
  void Reseed() override { ++reseeds; }

  // More cards to deal after those given.
  void Deal(const std::vector<int>& cards) {
    cards_.insert(cards_.end(), cards.begin(), cards.end());
  }
  size_t CardsLeft() const { return cards_.size(); }
  int reseeds = 0;

 private:
  std::deque<int> cards_;
  std::deque<int> games_;
  int sweep_ = -1;
};

inline constexpr auto& kCaller = test_support::kDemoCaller;

// The caller at the table, with every game of the run left.
inline lord::PlayerRecord TableCaller() {
  lord::PlayerRecord caller = test_support::NamedCaller(kCaller);
  caller.TableGamesLeft = visit::kGamesPerRun;
  return caller;
}

// The table's preset of the one scripted visit, dealing the cards given.
struct TableVisit : test_support::ScriptedVisitOn<DealingRandom> {
  TableVisit(std::string_view keys, std::vector<int> cards, int32_t coins = 100,
             std::vector<int> games = {})
      : ScriptedVisitOn(keys, TableCaller(), std::move(cards), std::move(games)) {
    visit.CoinBalance = coins;
  }
  // The output from the first occurrence of `from` on; empty when absent.
  std::string OutputFrom(std::string_view from) const {
    size_t at = term.output.find(from);
    return at == std::string::npos ? "" : term.output.substr(at);
  }
};

// The six passes of the opening screen.
inline std::string ShuffleText() {
  std::string text;
  for (int i = 0; i < 6; ++i) text += "\f`$Shuffling...\n";
  return text;
}

using test_support::kMore;

// The lines of a screen, each ended; an empty one is a blank line.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += (line.empty() ? " " : line) + "\n";
  return text;
}

}  // namespace tusk::gambling::testing
