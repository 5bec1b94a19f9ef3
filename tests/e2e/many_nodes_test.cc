// Fifty BBS nodes at once on one LORD directory: each node is the real
// program on its own pseudo-terminal with its own caller (its own info.N and
// nodeN.dat), and all the callers are records of one shared player.dat, with
// players who are not on any node between them. Every caller shops at the
// black market and casts one or two of the witch's spells on other players,
// and every third plays a game at the table, the visits interleaved step by
// step. Afterwards each record must hold exactly what its own visit and the
// spells on it say, every other byte as before; each mail file must be
// whole blocks; no lock file may be left. A third run adds callers who
// rename themselves and then cast spells, callers who abandon themselves,
// and LORD's maintenance packing the player file while everyone is in the
// bar. With hang-ups, some callers drop the line at a step chosen at
// random, once its text has shown: their records hold what their visits
// did up to there, saved as leaving there would, and the log says so.
//
// Each node's visit is a list of steps built from its plan (purchases,
// spells, a game, then the way out), so another room's round is one more
// builder and one more part of the plan. The cards are the real
// generator's: a game's prompts are answered as they come, and the coins
// it leaves are read from the bar menu after it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "gambling/elimination.h"
#include "gambling/game_steps.h"
#include "support/lord_fixture.h"
#include "support/node_steps.h"
#include "support/pty_session.h"
#include "support/visit_world.h"
#include "terminal/text.h"
#include "visit/event_log.h"
#include "visit/visit.h"

namespace tusk::test_support {
namespace {

using tusk::lord::kRecordSize;
using tusk::lord::PlayerRecord;

constexpr int kNodes = 50;
constexpr int kSleepers = 12;  // players in player.dat whom no node plays
constexpr int32_t kRate = 10;  // gold per BarCoin, the fixture's line 7
constexpr int16_t kHighestLevel = 12;

constexpr char kMarketPrompt[] = "The old man looks up at you inquiringly: ";
constexpr char kExpectantly[] = "The Old Man looks at you expectantly.";
constexpr char kExtraPoint[] = "The Old Man says that you'll also get an extra pt for that day.";
constexpr char kWitchMenuEnd[] = "         (L)eave!\r\n\r\n";
constexpr char kFairyFlag[] = "FAIRY YES";

// Every node meets here once its caller stands in the bar: all fifty
// programs run at once and every player file has been read, so the prices
// and the levels each node sees are those of the file as written.
constexpr char kAllInTheBar[] = "all in the bar";
// Every spell is cast before anyone leaves.
constexpr char kAllSpellsCast[] = "all spells cast";
// The packing of the player file is done before anyone goes on from the bar.
constexpr char kPacked[] = "packed";
constexpr int kNameChangeLine = 2;
constexpr char kNameChangeFormula[] = "L*4";
int32_t NameChangeCoins(int32_t level) { return level * 4; }

// An item of the black market with its price formula, set in tuskden.cfg,
// and the same price worked out by hand.
struct Goods {
  const char* what;
  char menu;  // its sub-menu's key in the old man's menu
  char key;   // its key in the sub-menu
  int line;   // its formula's line in tuskden.cfg
  const char* formula;
  int32_t (*price)(int32_t level);
  const char* prompt;  // the sub-menu's prompt
  bool counted;        // asks how many; else one at a time
  const char* sold;    // the old man's word when it is bought
  void (*apply)(PlayerRecord& record, int16_t count);
};

template <typename Field>
void AddTo(Field& field, int count) {
  field = static_cast<Field>(field + count);
}

const Goods kGoods[] = {
    {"hit points", 'C', 'H', 3, "L*2", [](int32_t l) { return l * 2; }, kExpectantly, true, "Sold!",
     [](PlayerRecord& r, int16_t n) { AddTo(r.HitPoints, n); }},
    {"gems", 'G', 'G', 12, "L*3+1", [](int32_t l) { return l * 3 + 1; }, kExpectantly, true,
     "Sold!", [](PlayerRecord& r, int16_t n) { AddTo(r.Gems, n); }},
    {"strength", 'C', 'S', 9, "L+4", [](int32_t l) { return l + 4; }, kExpectantly, true, "Sold!",
     [](PlayerRecord& r, int16_t n) { AddTo(r.Strength, n); }},
    {"experience", 'E', 'E', 14, "L*L*7", [](int32_t l) { return l * l * 7; }, kExpectantly, true,
     "Sold!", [](PlayerRecord& r, int16_t n) { AddTo(r.Experience, n); }},
    {"forest fights", 'D', 'F', 5, "L*5", [](int32_t l) { return l * 5; }, kExpectantly, true,
     "Sold!", [](PlayerRecord& r, int16_t n) { AddTo(r.ForestFights, n); }},
    {"death knight points", 'S', 'D', 18, "L*6", [](int32_t l) { return l * 6; }, kExtraPoint, true,
     "Sold!",
     [](PlayerRecord& r, int16_t n) {
       AddTo(r.DeathKnightSkill, n);
       AddTo(r.MysticalToday, 1);
     }},
    {"thieving points", 'S', 'T', 18, "L*6", [](int32_t l) { return l * 6; }, kExtraPoint, true,
     "Sold!",
     [](PlayerRecord& r, int16_t n) {
       AddTo(r.ThievingSkill, n);
       AddTo(r.ThievingToday, 1);
     }},
    {"a fairy", 'F', 'F', 19, "L*L+20", [](int32_t l) { return l * l + 20; }, kExpectantly, false,
     "Sold!", [](PlayerRecord&, int16_t) {}},  // the node file's flag, not the record
    {"a horse", 'F', 'H', 20, "L*50", [](int32_t l) { return l * 50; }, kExpectantly, false,
     "Sold!", [](PlayerRecord& r, int16_t) { r.HasHorse = 1; }},
    {"another flirt", 'A', 'F', 11, "L*9", [](int32_t l) { return l * 9; }, kExpectantly, false,
     "Done!", [](PlayerRecord& r, int16_t) { r.Flirted = 0; }},
};
constexpr size_t kGoodsCount = std::size(kGoods);
const Goods& kFairy = kGoods[7];

// The witch's BarCoin price: level to the fourth times the factor in gold,
// a fixed price at level 1.
int32_t SpellCoins(char spell, int32_t level) {
  struct Price {
    char key;
    int64_t factor;
    int32_t level_one;
  };
  static constexpr Price kPrices[] = {
      {'C', 100, 1000}, {'M', 500, 2000}, {'D', 1000, 2500}, {'A', 10000, 5000}};
  for (const Price& price : kPrices) {
    if (price.key != spell) continue;
    const int64_t l = level;
    const int64_t gold = level == 1 ? price.level_one : l * l * l * l * price.factor;
    return static_cast<int32_t>(gold / kRate);
  }
  throw std::invalid_argument("no such spell");
}

// The block a spell leaves in the victim's mail file; `level` is the
// victim's level as the casting node read it.
std::string MailBlock(char spell, const std::string& caster, int16_t level) {
  const std::string rumour = "`2  Rumor has it that `%" + caster + " `2was responsible.\r\n";
  const int64_t v = level;
  switch (spell) {
    case 'C':
      return "\r\n`2  You have been `4cursed `2by the Old Witch in Tuskgrave's Bar.\r\n"
             "`#  You feel weak....\r\n" +
             rumour + "`D-" + std::to_string(v * v / 3) + "\r\n\r\n";
    case 'M':
      return "\r\n`2  Your `4mind `2has been fried by the Old Witch in Tuskgrave's Bar.\r\n"
             "`#  You feel decimated...\r\n" +
             rumour + "`M-" + std::to_string(v * v / 3) + "\r\n\r\n";
    case 'D':
      return "\r\n`2  Your `4body `2has been dwarfed by the Old Witch in Tuskgrave's Bar.\r\n"
             "`#  You feel close to dead...\r\n" +
             rumour + "\r\n`M-" + std::to_string(v * v / 2) + "\r\n`D-" +
             std::to_string(v * v / 2) + "\r\n";
    case 'A':
      return "\r\n`2  You feel strangely alone... like everyone is better than you.\r\n\r\n";
  }
  throw std::invalid_argument("no such spell");
}

struct Purchase {
  const Goods* goods;
  int16_t count;  // 1 for an item sold one at a time
};

struct SpellCast {
  char spell;          // C, M, D or A
  size_t victim;       // the victim's record, counted from 0
  std::string search;  // typed at "Partial Name?"
};

// How far a visit has come when a step's text shows: what it has bought,
// whether it took its new name, how many spells it has cast.
struct Progress {
  size_t purchases = 0;
  bool renamed = false;
  size_t spells = 0;
  bool at_table = false;  // the table's games counter is mirrored into the record
  bool bet = false;       // the game's bet is taken: the game is played to its end
};

// What one node's caller does in the bar, in this order.
struct NodePlan {
  int node;
  size_t record;  // the caller's record, counted from 0
  std::vector<Purchase> purchases;
  std::string new_name;  // not empty: renames themself after the purchases
  std::vector<SpellCast> spells;
  int32_t kept_coins;  // BarCoins left after them
  // Then one game at the table, whichever it offers, for a bet of
  // kGameBet; the BarCoins changed back on the way out are what the bar
  // menu shows after it.
  bool plays = false;
  // The step at which the caller drops the line, once its text shows, and
  // how far the visit had come then; none: the visit goes to its end.
  std::optional<size_t> cut_at;
  Progress done;
};

constexpr int32_t kGameBet = 2;
constexpr char kBetPrompt[] = "Your Bet? (0 to quit) ";
constexpr int16_t kGamesLeftAfterOne = 4;  // of the five a run allows

const std::vector<Reply> kGameReplies = GameReplies(kGameBet);

struct Player {
  int node = 0;  // 0: a sleeper, on no node
  PlayerRecord record;
  bool packed_away = false;  // removed by the packing during the run
};

// What a run adds to the fifty visits.
struct Twists {
  bool abandon_callers = false;  // half the abandonments fall on callers in the bar
  bool self_spells = false;      // some callers abandon themselves, as their last spell
  bool renames = false;          // some callers take a new name before their spells
  bool packing = false;          // records nobody plays are removed while all are in the bar
  bool hang_ups = false;         // some callers drop the line at a step chosen at random
};

// The nodes whose callers drop the line with hang_ups: some of those who
// do not play, so what their visits did is known to the coin.
// Among them every sixth player of a game (node % 3 == 0).
bool HangsUp(int node) { return node % 6 == 2 || node % 6 == 3; }

// The records the packing removes: nobody plays them, no spell finds them.
constexpr size_t kPackedAway[] = {1, 23, 47};

std::string Numbered(const char* word, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d", word, number);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Records in file order, a sleeper at every fifth place: the callers' and
// the sleepers' records lie side by side.
std::vector<Player> MakePlayers(bool packing) {
  constexpr int16_t kSleeperLevels[kSleepers] = {1, 3, 5, 7, 9, 10, 11, 12, 2, 4, 6, 8};
  std::vector<Player> players;
  int sleepers = 0;
  int callers = 0;
  while (callers < kNodes || sleepers < kSleepers) {
    if (players.size() % 5 == 0 && sleepers < kSleepers) {
      const int s = sleepers++;
      players.push_back(
          {0, MakePlayer(Numbered("Sleeper", s + 1), kSleeperLevels[s], 77 + s, 888 * s, 0)});
      continue;
    }
    const int n = ++callers;
    const auto level = static_cast<int16_t>(1 + (n / 4) % 3);
    PlayerRecord record = MakePlayer(Numbered("Caller", n), level, 500 + 37 * n, 1000000 + 1000 * n,
                                     static_cast<int16_t>(3 + n % 4));
    // Room to buy in every field the market raises; the rest keeps the
    // fixture's pattern.
    record.HitPoints = static_cast<int16_t>(100 + n);
    record.Gems = static_cast<int16_t>(n);
    record.Strength = static_cast<int16_t>(20 + n);
    record.Experience = 1000 * n;
    record.DeathKnightSkill = static_cast<uint8_t>(n);
    record.ThievingSkill = static_cast<uint8_t>(2 * n);
    record.MysticalToday = 1;
    record.ThievingToday = 0;
    record.HasHorse = 0;
    record.Flirted = 5;
    players.push_back({n, record});
  }
  if (packing) {
    int doomed = 0;
    for (size_t at : kPackedAway) {
      Player gone{0, MakePlayer(Numbered("Doomed", ++doomed), 5, 1, 2, 0), true};
      players.insert(players.begin() + static_cast<std::ptrdiff_t>(at), gone);
    }
  }
  return players;
}

size_t RecordOfNode(const std::vector<Player>& players, int node) {
  for (size_t r = 0; r < players.size(); ++r) {
    if (players[r].node == node) return r;
  }
  throw std::out_of_range("no caller on node " + std::to_string(node));
}

size_t RecordOfSleeper(const std::vector<Player>& players, int sleeper) {
  int seen = 0;
  for (size_t r = 0; r < players.size(); ++r) {
    if (players[r].node == 0 && !players[r].packed_away && seen++ == sleeper) return r;
  }
  throw std::out_of_range("no such sleeper");
}

// Node n's plan. Every third node abandons someone and then plays a game;
// the others curse, fry or dwarf a caller or a sleeper, and every seventh
// curses a caller first.
// No node curses a player after abandoning them, and every spell is cast
// once all player files are read (kAllInTheBar), so each block's command
// line depends on the victim's level as written, not on the order of the
// spells. With `abandon_callers` half of the abandonments fall on callers
// who are still in the bar.
// With self-spells, callers of level 1 or 2 on every fifth node and the
// next-but-one abandon themselves last (their price follows their level,
// which the raise changes); with renames every fifth node renames itself
// before its spells, so its rumour lines carry the new name (and the other
// nodes cast on the next caller instead).
NodePlan PlanNode(const std::vector<Player>& players, int n, const Twists& twists) {
  const bool abandon_callers = twists.abandon_callers;
  NodePlan plan{
      .node = n, .record = RecordOfNode(players, n), .kept_coins = 3 + n, .plays = n % 3 == 0};
  auto buy = [&](const Goods& goods, int count) {
    plan.purchases.push_back({&goods, static_cast<int16_t>(goods.counted ? count : 1)});
  };
  buy(kGoods[static_cast<size_t>(n) % kGoodsCount], 1 + n % 4);
  if (n % 4 == 0) buy(kGoods[static_cast<size_t>(n / 4 + 3) % kGoodsCount], 2);

  auto on_caller = [&](char spell, int node) {
    // A rename is on disk at once, so a spell by the name read at the start
    // would find nobody: renamed callers are spared by the other nodes.
    if (twists.renames && node % 5 == 1 && node != n) node = node % kNodes + 1;
    const size_t victim = RecordOfNode(players, node);
    plan.spells.push_back({spell, victim, Lower(players[victim].record.Name)});
  };
  auto on_sleeper = [&](char spell, int sleeper, bool partial) {
    const size_t victim = RecordOfSleeper(players, sleeper);
    plan.spells.push_back(
        {spell, victim, partial ? "sleeper" : Lower(players[victim].record.Name)});
  };
  if (n % 7 == 0) on_caller('C', n % kNodes + 1);
  const char curse = "CMD"[(n / 3) % 3];
  switch (n % 3) {
    case 0:
      if (abandon_callers && (n / 3) % 2 == 1) {
        on_caller('A', (n + 10) % kNodes + 1);
      } else {
        on_sleeper('A', (n / 3) % kSleepers, n % 2 == 0);
      }
      break;
    case 1:
      on_caller(curse, (n + 16) % kNodes + 1);
      break;
    default:
      on_sleeper(curse, (n / 3 + 5) % kSleepers, n % 2 == 0);
      break;
  }
  if (twists.renames && n % 5 == 1) plan.new_name = Numbered("Renamed", n);
  if (twists.self_spells && (n % 5 == 1 || n % 5 == 3) && players[plan.record].record.Level < 3) {
    const std::string& name =
        plan.new_name.empty() ? players[plan.record].record.Name : plan.new_name;
    plan.spells.push_back({'A', plan.record, Lower(name)});
  }
  return plan;
}

int32_t PriceOf(const Purchase& purchase, int32_t level) {
  return purchase.goods->price(level) * purchase.count;
}

// The BarCoins the plan spends.
int32_t Spent(const NodePlan& plan, const std::vector<Player>& players) {
  const int32_t level = players[plan.record].record.Level;
  int32_t coins = 0;
  for (const Purchase& purchase : plan.purchases) coins += PriceOf(purchase, level);
  if (!plan.new_name.empty()) coins += NameChangeCoins(level);
  for (const SpellCast& cast : plan.spells) coins += SpellCoins(cast.spell, level);
  return coins;
}

// The names FindVictim offers for `search` on the caster's node, in record
// order, up to the victim: an exact match is passed over, any other name
// holding the search text in whatever case is offered. The caster's own
// record carries the name the caster took, if any.
std::vector<std::string> Offers(const std::vector<Player>& players, const NodePlan& caster,
                                const SpellCast& cast) {
  std::vector<std::string> offered;
  for (size_t r = 0; r < players.size(); ++r) {
    const std::string& name =
        r == caster.record && !caster.new_name.empty() ? caster.new_name : players[r].record.Name;
    if (name == cast.search || terminal::UpperCaseText(name).find(
                                   terminal::UpperCaseText(cast.search)) == std::string::npos) {
      continue;
    }
    offered.push_back(name);
    if (r == cast.victim) return offered;
  }
  throw std::logic_error("the victim is not offered for \"" + cast.search + "\"");
}

// Builds a node's steps from its plan, one room after the other.
class StepBuilder {
 public:
  StepBuilder(const std::string& name, bool wait_for_packing)
      : bar_prompt_("Your Move, " + name + " > "), wait_for_packing_(wait_for_packing) {}

  void WalkIn(int32_t coins) {
    Add(kMorePrompt, "\r");
    Add("pal? ", std::to_string(coins) + "\r");
    Add(kMorePrompt, "\r");
  }

  void Buy(const Purchase& purchase) {
    const Goods& goods = *purchase.goods;
    AtTheBar("b");
    Add(kMarketPrompt, std::string(1, goods.menu));
    Add(goods.prompt, std::string(1, goods.key));
    if (goods.counted) Add("How Many? ", std::to_string(purchase.count) + "\r");
    // Bought once the old man's word shows.
    ++progress_.purchases;
    Add(std::string(goods.sold) + "\r\n" + kMorePrompt, "\r");
    Add(goods.prompt, "r");
  }

  void Rename(const std::string& name) {
    AtTheBar("b");
    Add(kMarketPrompt, "l");
    Add(kExpectantly, "n");
    Add("change it to? ", name + "\r");
    progress_.renamed = true;
    Add("Done!\r\n" + std::string(kMorePrompt), "\r");
    Add(kExpectantly, "r");
    bar_prompt_ = "Your Move, " + name + " > ";
  }

  void Cast(const SpellCast& cast, const std::vector<std::string>& offers) {
    AtTheBar("o");
    Add(kWitchMenuEnd, std::string(1, cast.spell));
    Add("Will you do it? [Y/n] ", "y");
    Add("Partial Name? ", cast.search + "\r");
    for (size_t i = 0; i < offers.size(); ++i) {
      Add(offers[i] + " [Y] ", i + 1 == offers.size() ? "y" : "n");
    }
    // Cast once it is confirmed: a cut at the witch's last words goes on.
    ++progress_.spells;
    Add("That was a wicked thing... !\r\n<MORE>", "\r");
    Add(kWitchMenuEnd, "l");
  }

  // One game, answered as it comes, back to the bar menu's coins line; a
  // cut once the cards are dealt lands in the game.
  void Play() {
    AtTheBar("h");
    progress_.at_table = true;
    Add("Wanna Play? [Y/N] ", "y");
    Add(kBetPrompt, std::to_string(kGameBet) + "\r", "", kGameReplies);
    progress_.bet = true;
    Add("Covered", "");
    Add("  You have ", "", "", kGameReplies);
  }

  // Changes back `coins`, or when nullopt what the bar menu shows.
  void Leave(std::optional<int32_t> coins, const std::string& barrier) {
    AtTheBar("l", barrier);
    Add(coins ? "You get " + std::to_string(*coins * kRate) + " gold with the exchange woman"
              : "gold with the exchange woman",
        "");
    Add(kMorePrompt, "\r");
  }

  std::vector<Step> Steps() && { return std::move(steps_); }
  // How far the visit had come at each step.
  const std::vector<Progress>& Progresses() const { return progresses_; }

 private:
  void Add(std::string wait, std::string keys, std::string barrier = "",
           std::vector<Reply> replies = {}) {
    steps_.push_back({.wait = std::move(wait),
                      .barrier = std::move(barrier),
                      .keys = std::move(keys),
                      .replies = std::move(replies)});
    progresses_.push_back(progress_);
  }

  // The bar menu; the first time, everyone meets there.
  // With a packing, nobody goes on before it is done.
  void AtTheBar(const std::string& keys, std::string barrier = "") {
    if (first_at_bar_ && wait_for_packing_) {
      Add(bar_prompt_, "", kAllInTheBar);
      Add("", keys, kPacked);
    } else {
      if (first_at_bar_) barrier = kAllInTheBar;
      Add(bar_prompt_, keys, barrier);
    }
    first_at_bar_ = false;
  }

  std::string bar_prompt_;
  bool wait_for_packing_;
  bool first_at_bar_ = true;
  std::vector<Step> steps_;
  Progress progress_;
  std::vector<Progress> progresses_;
};

// The bytes at which two records differ, as offset ranges, for messages.
std::string Differences(const lord::RecordBytes& want, std::string_view got) {
  std::string text;
  for (size_t i = 0; i < kRecordSize; ++i) {
    if (static_cast<char>(want[i]) == got[i]) continue;
    size_t end = i;
    while (end + 1 < kRecordSize && static_cast<char>(want[end + 1]) != got[end + 1]) ++end;
    text += " " + std::to_string(i) + (end > i ? ".." + std::to_string(end) : "");
    i = end;
  }
  return text;
}

// Takes the blocks off the front of the file one by one; true when the
// file is exactly the blocks, each once, in some order.
bool WholeBlocks(std::string_view file, std::vector<std::string> blocks) {
  std::sort(blocks.begin(), blocks.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  while (!file.empty()) {
    auto found = std::find_if(blocks.begin(), blocks.end(),
                              [&](const std::string& block) { return file.starts_with(block); });
    if (found == blocks.end()) return false;
    file.remove_prefix(found->size());
    blocks.erase(found);
  }
  return blocks.empty();
}

struct ManyNodes {
  TempDir root;
  std::string lord = root.MakeSubdir("lord");
  std::string module = root.MakeSubdir("bar");
  Twists twists;
  std::vector<Player> players;
  std::vector<NodePlan> plans;

  ManyNodes(const Twists& twists_in, uint32_t seed)
      : twists(twists_in), players(MakePlayers(twists_in.packing)) {
    for (int n = 1; n <= kNodes; ++n) plans.push_back(PlanNode(players, n, twists));
    if (!twists.hang_ups) return;
    std::mt19937 random(seed);
    for (NodePlan& plan : plans) {
      if (!HangsUp(plan.node)) continue;
      const StepBuilder steps = Build(plan, false);
      const size_t count = steps.Progresses().size();
      plan.cut_at = std::uniform_int_distribution<size_t>(0, count - 1)(random);
      plan.done = steps.Progresses()[*plan.cut_at];
    }
  }

  // What a plan's visit does, as far as it goes.
  std::span<const Purchase> PurchasesDone(const NodePlan& plan) const {
    return std::span(plan.purchases)
        .first(plan.cut_at ? plan.done.purchases : plan.purchases.size());
  }
  std::span<const SpellCast> SpellsDone(const NodePlan& plan) const {
    return std::span(plan.spells).first(plan.cut_at ? plan.done.spells : plan.spells.size());
  }
  bool RenameDone(const NodePlan& plan) const {
    return !plan.new_name.empty() && (!plan.cut_at || plan.done.renamed);
  }

  // Where record r is at the end: its place once the packing took the
  // removed records out; nullopt for a removed one.
  std::optional<size_t> FinalPlace(size_t r) const {
    if (players[r].packed_away) return std::nullopt;
    size_t before = 0;
    for (size_t i = 0; i < r; ++i) before += players[i].packed_away ? 1 : 0;
    return r - before;
  }

  // The caster's name at the time of its spells.
  const std::string& CasterName(const NodePlan& plan) const {
    return plan.new_name.empty() ? players[plan.record].record.Name : plan.new_name;
  }

  std::string NodeName(int n) const { return std::to_string(n); }

  void WriteFiles() const {
    ConfigFile config{.lord_path = lord};
    for (const Goods& goods : kGoods) config.Line(goods.line) = goods.formula;
    config.Line(kNameChangeLine) = kNameChangeFormula;
    config.Line(13) = config.Line(14);  // both experience lines, whichever counts
    WriteConfig(module, config);
    std::vector<PlayerRecord> records;
    for (const Player& player : players) records.push_back(player.record);
    WritePlayerFile(lord, records);
    for (const NodePlan& plan : plans) {
      const std::string node = NodeName(plan.node);
      WriteNodeInfo(lord, node, NodeInfoLines(players[plan.record].record.Name, 60, false));
      WriteControlFile(lord, node);
    }
  }

  StepBuilder Build(const NodePlan& plan, bool meet_before_leaving) const {
    StepBuilder steps(players[plan.record].record.Name, twists.packing);
    steps.WalkIn(Spent(plan, players) + plan.kept_coins);
    for (const Purchase& purchase : plan.purchases) steps.Buy(purchase);
    if (!plan.new_name.empty()) steps.Rename(plan.new_name);
    for (const SpellCast& cast : plan.spells) steps.Cast(cast, Offers(players, plan, cast));
    if (plan.plays) steps.Play();
    steps.Leave(plan.plays ? std::nullopt : std::optional<int32_t>(plan.kept_coins),
                meet_before_leaving ? kAllSpellsCast : "");
    return steps;
  }

  std::vector<NodeScript> Scripts(bool meet_before_leaving) const {
    std::vector<NodeScript> scripts;
    for (const NodePlan& plan : plans) {
      const std::string node = NodeName(plan.node);
      std::vector<Step> steps = Build(plan, meet_before_leaving).Steps();
      if (plan.cut_at) {
        steps.resize(*plan.cut_at + 1);
        steps.back().hang_up = true;
      }
      scripts.push_back({.label = "node " + node,
                         .options = {.program = TUSKDEN_BINARY,
                                     .args = {module, "/n" + node, node},
                                     .working_dir = lord,
                                     .stderr_to_pipe = true},
                         .steps = std::move(steps)});
    }
    if (twists.packing) scripts.push_back(Packer());
    return scripts;
  }

  // LORD's maintenance as one more node: once every caller stands in the
  // bar it takes the player file's lock, writes the file anew without the
  // removed records (in place, as a pack does), and lets go.
  NodeScript Packer() const {
    std::string keep;
    for (size_t r = 0; r < players.size(); ++r) {
      if (!players[r].packed_away) keep += " " + std::to_string(r);
    }
    const std::string script =
        "echo PACK-READY; read go; "
        "until (set -C; : > player.daX) 2>/dev/null; do sleep 0.01; done; "
        ": > ../packed.tmp; for r in" +
        keep +
        "; do "
        "dd if=player.dat bs=" +
        std::to_string(kRecordSize) +
        " skip=$r count=1 2>/dev/null >> ../packed.tmp; done; "
        "cat ../packed.tmp > player.dat; rm -f ../packed.tmp player.daX; echo PACK-DONE";
    return {.label = "the packing",
            .options = {.program = "/bin/sh", .args = {"-c", script}, .working_dir = lord},
            .steps = {{.wait = "PACK-READY", .barrier = kAllInTheBar, .keys = "\n"},
                      {.wait = "PACK-DONE", .barrier = kPacked}}};
  }

  // The BarCoins a plan's visit spent outside the table, as far as it went.
  int32_t SpentDone(const NodePlan& plan) const {
    const int32_t level = players[plan.record].record.Level;
    int32_t coins = 0;
    for (const Purchase& purchase : PurchasesDone(plan)) coins += PriceOf(purchase, level);
    if (RenameDone(plan)) coins += NameChangeCoins(level);
    for (const SpellCast& cast : SpellsDone(plan)) coins += SpellCoins(cast.spell, level);
    return coins;
  }

  // Each record as its own visit and the spells on it leave it; a node that
  // played changed back `coins_left` of its node.
  std::vector<PlayerRecord> ExpectedRecords(const std::map<int, int32_t>& coins_left) const {
    std::vector<PlayerRecord> records;
    for (const Player& player : players) records.push_back(player.record);
    for (const NodePlan& plan : plans) {
      PlayerRecord& caller = records[plan.record];
      AddTo(caller.ForestFights, -1);  // the walk to the bar
      for (const Purchase& purchase : PurchasesDone(plan)) {
        purchase.goods->apply(caller, purchase.count);
      }
      if (RenameDone(plan)) caller.Name = plan.new_name;
      int32_t spent = SpentDone(plan);
      // Every coin not spent comes back, a game's aside.
      if (plan.plays) spent += plan.kept_coins - coins_left.at(plan.node);
      caller.Bank = caller.Gold + caller.Bank - spent * kRate;
      caller.Gold = 0;
      if (plan.plays && (!plan.cut_at || plan.done.bet)) {
        caller.TableGamesLeft = kGamesLeftAfterOne;
      } else if (plan.plays && plan.done.at_table) {
        caller.TableGamesLeft = visit::kGamesPerRun;
      }
    }
    for (const NodePlan& plan : plans) {
      for (const SpellCast& cast : SpellsDone(plan)) {
        if (cast.spell != 'A') continue;
        PlayerRecord& victim = records[cast.victim];
        victim.Level = std::min<int16_t>(static_cast<int16_t>(victim.Level + 2), kHighestLevel);
      }
    }
    std::vector<PlayerRecord> kept;
    for (size_t r = 0; r < records.size(); ++r) {
      if (!players[r].packed_away) kept.push_back(records[r]);
    }
    return kept;
  }

  // Each record's mail blocks, in no particular order, by its place at the
  // end (every spell comes after the packing).
  std::map<size_t, std::vector<std::string>> ExpectedMail() const {
    std::map<size_t, std::vector<std::string>> mail;
    for (const NodePlan& plan : plans) {
      for (const SpellCast& cast : SpellsDone(plan)) {
        mail[*FinalPlace(cast.victim)].push_back(
            MailBlock(cast.spell, CasterName(plan), players[cast.victim].record.Level));
      }
    }
    return mail;
  }

  bool BuysFairy(const NodePlan& plan) const {
    const std::span<const Purchase> done = PurchasesDone(plan);
    return std::any_of(done.begin(), done.end(),
                       [](const Purchase& p) { return p.goods == &kFairy; });
  }
};

// Every record byte for byte as its visit and the spells on it leave it: a
// lost raise, a lost purchase or a torn record shows as bytes that differ.
void CheckRecords(const ManyNodes& world, const std::map<int, int32_t>& coins_left,
                  const std::string& file) {
  const std::vector<PlayerRecord> expected = world.ExpectedRecords(coins_left);
  ASSERT_EQ(file.size(), expected.size() * kRecordSize) << "player.dat is not its records";
  for (size_t r = 0; r < expected.size(); ++r) {
    const lord::RecordBytes want = lord::EncodePlayerRecord(expected[r]);
    const std::string_view got = std::string_view(file).substr(r * kRecordSize, kRecordSize);
    if (got == std::string_view(reinterpret_cast<const char*>(want.data()), want.size())) continue;
    const PlayerRecord actual = RecordAt(file, r);
    ADD_FAILURE() << "record " << r << " (" << expected[r].Name << ") differs at bytes"
                  << Differences(want, got) << "; level " << actual.Level << " where "
                  << expected[r].Level << " is due, bank " << actual.Bank << " where "
                  << expected[r].Bank << " is due";
  }
}

void CheckMail(const ManyNodes& world) {
  const std::map<size_t, std::vector<std::string>> mail = world.ExpectedMail();
  for (size_t r = 0; r < world.players.size(); ++r) {
    const std::string path = world.lord + "/mail" + std::to_string(r) + ".dat";
    auto blocks = mail.find(r);
    if (blocks == mail.end()) {
      EXPECT_FALSE(Exists(path)) << path << " written, but nobody cast a spell on record " << r;
      continue;
    }
    const std::string text = ReadFile(path);
    EXPECT_TRUE(WholeBlocks(text, blocks->second))
        << path << " is not the " << blocks->second.size() << " blocks cast on record " << r
        << ": \"" << Printable(text) << "\"";
  }
}

// The node files: line 4 carries the fairy, line 5 the minutes left; every
// other line as the BBS wrote it.
void CheckNodeFiles(const ManyNodes& world) {
  for (const NodePlan& plan : world.plans) {
    const std::string path = NodeInfoPath(world.lord, world.NodeName(plan.node));
    std::vector<std::string> expected =
        NodeInfoLines(world.players[plan.record].record.Name, 60, false);
    if (world.BuysFairy(plan)) expected[3] = kFairyFlag;
    bool well_formed = false;
    std::vector<std::string> lines = ReadCrLfLines(path, &well_formed);
    EXPECT_TRUE(well_formed) << path;
    ASSERT_EQ(lines.size(), expected.size()) << path;
    const int minutes = std::atoi(lines[4].c_str());
    EXPECT_TRUE(minutes > 0 && minutes <= 60 && lines[4] == std::to_string(minutes))
        << path << " line 5: \"" << lines[4] << "\"";
    lines[4] = expected[4];
    EXPECT_EQ(lines, expected) << path;
  }
}

// Only the files the BBS wrote, player.dat and the victims' mail: no lock,
// no temporary file, no stray file.
void CheckDirectory(const ManyNodes& world) {
  std::set<std::string> expected = {"player.dat"};
  for (const NodePlan& plan : world.plans) {
    const std::string node = world.NodeName(plan.node);
    expected.insert("info." + node);
    expected.insert("node" + node + ".dat");
  }
  for (const auto& [record, blocks] : world.ExpectedMail()) {
    expected.insert("mail" + std::to_string(record) + ".dat");
  }
  std::set<std::string> names;
  for (const auto& [path, bytes] : SnapshotTree(world.lord)) names.insert(path);
  EXPECT_FALSE(names.contains("player.daX")) << "the player file's lock was left";
  EXPECT_EQ(names, expected);
}

// The BarCoins that the bar menu shows last, after the game: what the
// caller changes back, as the exchange on the way out must say.
int32_t CoinsAfterTheGame(const NodePlan& plan, const NodeResult& result) {
  const std::string& output = result.output;
  constexpr std::string_view kCoinsLine = "  You have ";
  const size_t at = output.rfind(kCoinsLine);
  const size_t out = output.rfind("On your way out");
  if (at == std::string::npos || out == std::string::npos || at > out) {
    ADD_FAILURE() << "node " << plan.node << " shows no bar menu after its game";
    return 0;
  }
  const int32_t coins = std::atoi(output.c_str() + at + kCoinsLine.size());
  const std::string line = std::string(kCoinsLine) + std::to_string(coins) + " BarCoins.\r\n";
  EXPECT_EQ(output.compare(at, line.size(), line), 0)
      << "node " << plan.node << ": " << Printable(output.substr(at, 40));
  EXPECT_NE(output.find(
                "You get " + std::to_string(coins * kRate) + " gold with the exchange woman", out),
            std::string::npos)
      << "node " << plan.node << ": " << Printable(output.substr(out));
  EXPECT_GE(coins, plan.kept_coins - kGameBet) << "node " << plan.node << " lost more than its bet";
  EXPECT_TRUE(output.find("Wanna play again? [Y/N] ") != std::string::npos)
      << "node " << plan.node << " did not finish its game";
  return coins;
}

// A node's events in the sysop's log, in order.
std::vector<std::string> EventsOf(const ManyNodes& world, const NodePlan& plan) {
  const std::string log = ReadFile(world.module + "/tuskden.log");
  const std::string prefix = " node " + world.NodeName(plan.node) + " \"" +
                             world.players[plan.record].record.Name + "\": ";
  std::vector<std::string> events;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    const size_t from = at + prefix.size();
    events.push_back(log.substr(from, log.find('\n', from) - from));
  }
  return events;
}

// The BarCoins that a cut node that was to play had after its game, by its
// log: its coins kept for the game, the bet lost or one of the table's
// prizes for it once the game was played out; and it changed back those
// and what the cut left unspent.
int32_t CoinsOfACutGame(const ManyNodes& world, const NodePlan& plan) {
  SCOPED_TRACE("node " + world.NodeName(plan.node) + ", cut at its game");
  std::optional<int32_t> changed_back;
  std::optional<int64_t> paid;
  int32_t bought = 0;
  for (const std::string& event : EventsOf(world, plan)) {
    const std::optional<visit::ParsedEvent> e = visit::ParseEvent(event);
    if (!e) continue;
    if (e->event == visit::Event::kChangesBack) {
      changed_back =
          static_cast<int32_t>(e->numbers[visit::NumberAt(visit::Event::kChangesBack, "coins")]);
    }
    if (e->event == visit::Event::kVisitStarts) {
      bought =
          static_cast<int32_t>(e->numbers[visit::NumberAt(visit::Event::kVisitStarts, "coins")]);
    }
    if (e->event == visit::Event::kGameLostPlayedOut || e->event == visit::Event::kGameLost) {
      paid = 0;
    }
    if (e->event == visit::Event::kGamePaidPlayedOut || e->event == visit::Event::kGamePaid) {
      constexpr visit::Event kPaid[] = {visit::Event::kGamePaidPlayedOut, visit::Event::kGamePaid};
      EXPECT_EQ(e->numbers[visit::NumberAt(kPaid, "bet")], kGameBet);
      paid = e->numbers[visit::NumberAt(kPaid, "paid")];
      const int64_t prizes[] = {kGameBet * 6,
                                gambling::SharedWinPrize(kGameBet, 0),
                                gambling::SharedWinPrize(kGameBet, 1),
                                gambling::SharedWinPrize(kGameBet, 2),
                                gambling::SharedWinPrize(kGameBet, 3),
                                gambling::PlacePrize(kGameBet, 1),
                                gambling::PlacePrize(kGameBet, 2),
                                gambling::PlacePrize(kGameBet, 3)};
      EXPECT_NE(std::find(std::begin(prizes), std::end(prizes), *paid), std::end(prizes))
          << "a prize the table does not pay: " << event;
    }
  }
  EXPECT_EQ(paid.has_value(), plan.done.bet) << "a game played exactly when its bet was taken";
  const int32_t expected = plan.kept_coins - (paid ? kGameBet - static_cast<int32_t>(*paid) : 0);
  std::string all;
  for (const std::string& event : EventsOf(world, plan)) all += event + "\n";
  const int32_t game = expected - plan.kept_coins;
  EXPECT_EQ(changed_back, bought - world.SpentDone(plan) + game) << all;
  return expected;
}

size_t CountStarting(const std::vector<std::string>& events, std::string_view start) {
  return static_cast<size_t>(std::count_if(
      events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(start); }));
}

// Each node's lines in the sysop's log add up to what its visit did, cut
// short or not: its purchases, its name change and its spells each once,
// and how it ended.
void CheckLog(const ManyNodes& world) {
  for (const NodePlan& plan : world.plans) {
    const std::vector<std::string> events = EventsOf(world, plan);
    SCOPED_TRACE("node " + world.NodeName(plan.node));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(CountStarting(events, "black market: "),
              world.PurchasesDone(plan).size() + (world.RenameDone(plan) ? 1 : 0));
    EXPECT_EQ(CountStarting(events, "witch: "), world.SpellsDone(plan).size());
    EXPECT_TRUE(events.back().starts_with(plan.cut_at ? "visit ends, saved after a hang-up: "
                                                      : "visit ends, saved: "))
        << events.back();
  }
}

void RunManyNodes(const Twists& twists) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("the hang-ups' seed " + std::to_string(seed));
  ManyNodes world(twists, seed);
  world.WriteFiles();
  // When callers are abandoned or renamed, they leave only after every
  // spell, so a caller's save comes after the level raises on its record.
  const std::vector<NodeScript> scripts = world.Scripts(twists.abandon_callers || twists.renames);
  const std::vector<NodeResult> results = RunNodesTogether(scripts);

  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].failure, "") << scripts[i].label;
    EXPECT_EQ(results[i].exit_code, 0)
        << scripts[i].label << " after " << results[i].steps_done << " of "
        << scripts[i].steps.size() << " steps; stderr: " << Printable(results[i].stderr_text);
  }
  std::map<int, int32_t> coins_left;
  for (size_t i = 0; i < world.plans.size(); ++i) {
    const NodePlan& plan = world.plans[i];
    if (!plan.plays) continue;
    coins_left[plan.node] =
        plan.cut_at ? CoinsOfACutGame(world, plan) : CoinsAfterTheGame(plan, results[i]);
  }
  CheckRecords(world, coins_left, ReadFile(world.lord + "/player.dat"));
  CheckMail(world);
  CheckNodeFiles(world);
  CheckDirectory(world);
  CheckLog(world);
}

TEST(ManyNodesTest, FiftyVisitsAtOnceKeepEveryRecordWhole) { RunManyNodes({}); }

// The same, with half of the abandonments on callers who are still in the
// bar: their own save at the end of the visit must keep the levels that
// other nodes raised in the meantime, because it writes back only the
// fields the visit changed over the record as it is on disk.
TEST(ManyNodesTest, AbandonedCallersKeepTheirRaisedLevels) {
  RunManyNodes({.abandon_callers = true, .hang_ups = true});
}

// Callers who abandon themselves (one also abandoned by another node),
// callers who rename themselves and then cast spells, some on themselves,
// and three records packed away while everyone is in the bar: each spell
// finds its victim by the name it was read under, at its place after the
// packing, and each mail block lands in the file of that place.
TEST(ManyNodesTest, SelfSpellsRenamesAndAPackingKeepEveryRecordWhole) {
  RunManyNodes({.abandon_callers = true,
                .self_spells = true,
                .renames = true,
                .packing = true,
                .hang_ups = true});
}

}  // namespace
}  // namespace tusk::test_support
