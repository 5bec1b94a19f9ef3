/*
 * Runs the witch's menu: a key picks a row of the spell table, the caller hears a price worked out
 * from the caller's own level, confirms it and picks a victim by part of a name. The spell then
 * goes through CallerRecord.Cast together with the caller's record as it stands with the price
 * already paid. The visit's copies in memory, the balance and the victim's level, follow only when
 * that cast reports a hit. Backing out, choosing nobody or losing the victim therefore costs
 * nothing.
 */
#include "market/witch.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "lord/victim_record.h"
#include "platform/files.h"
#include "terminal/text.h"
#include "visit/leaving.h"
#include "visit/safe_answers.h"

namespace tusk::market {

using visit::Prompt;
using visit::SafeKey;
using visit::Visit;

namespace {

using terminal::WriteCoded;
using terminal::WriteCodedLine;

// The free lines of this menu are empty lines (no space).
constexpr std::array<const char*, 12> kMenuLines = {
    "`2As you approach the Old Witch, you feel that she would make a",
    "`2good match for the man in the black market.",
    terminal::kEmptyLine,
    "`2Her eyes burn your forehead.  Looks like you should make a descision.",
    terminal::kEmptyLine,
    "         `2(`5C`2)urse",
    "         `2(`5M`2)ind Fry",
    "         `2(`5D`2)warf",
    "         `2(`5A`2)bandonment",
    terminal::kEmptyLine,
    "         `2(`5L`2)eave!",
    terminal::kEmptyLine,
};

constexpr int kLeaveKey = 'L';
// Stops the build if this prompt's safe key is no longer the key that ends OldWitch's loop;
// another key would redraw the menu or start a spell.
static_assert(SafeKey(Prompt::kWitchMenu) == kLeaveKey);

// The victim left the player file since the visit read it.
constexpr std::array<const char*, 2> kVictimGone = {
    "`2The Old Witch peers into her cauldron.  That one is gone from the realm!",
    "`2She gives you back your BarCoins.",
};

struct SpellInfo {
  int key;  // the menu key, upper case
  Spell spell;
  int64_t factor;          // gold per level to the fourth
  // Replaces the formula at level 1: a Curse costs 1000 there, not 1 * 100. From level 2 the
  // factor counts, 16 * 100 = 1600.
  int32_t level_one_gold;  // the gold price at level 1
};

constexpr std::array<SpellInfo, 4> kSpells = {{
    {'C', Spell::kCurse, 100, 1000},
    {'M', Spell::kMindFry, 500, 2000},
    {'D', Spell::kDwarf, 1000, 2500},
    {'A', Spell::kAbandonment, 10000, 5000},
}};

// Relies on kSpells holding a row for each Spell, since the search result is dereferenced as it
// comes.
const SpellInfo& InfoOf(Spell spell) {
  return *std::find_if(kSpells.begin(), kSpells.end(),
                       [spell](const SpellInfo& info) { return info.spell == spell; });
}

std::string Rumour(std::string_view caller_name) {
  return "`2  Rumor has it that `%" + std::string(caller_name) + " `2was responsible.";
}

std::string CommandLine(std::string_view command, int64_t number) {
  return std::string(command) + std::to_string(number);
}

// Logs a spell cast on `victim` for `coins` BarCoins.
void LogSpell(Visit& visit, Spell spell, const lord::PlayerRecord& victim, int32_t coins) {
  // Indexed by the Spell value, so the order must follow the enum.
  static constexpr std::string_view kNames[] = {"Curse", "Mind Fry", "Dwarf", "Abandonment"};
  const std::string_view name = kNames[static_cast<int>(spell)];
  if (spell == Spell::kAbandonment) {
    visit::LogEvent<visit::Event::kAbandonment>(visit, name, victim.Name, coins, victim.Level);
  } else {
    visit::LogEvent<visit::Event::kSpell>(visit, name, victim.Name, coins);
  }
}

// Entries count from 1, so the name of entry n lands at index n - 1, in table order.
std::vector<std::string> NamesAsRead(const Visit& visit) {
  std::vector<std::string> names;
  for (int entry = 1; entry <= static_cast<int>(visit.PlayerTable.size()); ++entry) {
    names.push_back(visit.NameAsLoaded(entry));
  }
  return names;
}

// Asks and checks first, then writes, and changes the visit's memory last; each early return
// leaves the balance and the victim's level as they were.
void CastSpell(Visit& visit, const SpellInfo& spell) {
  terminal::Terminal& term = visit.term;
  const int32_t price =
      CoinPrice(spell.spell, lord::LevelForPrices(visit.Caller()), visit.ExchangeRate());
  if (visit.CoinBalance < price) {
    WriteCodedLine(term, "`2You cannot afford this.");
    terminal::WaitMore(term);
    return;
  }
  WriteCodedLine(term, "`2This will cost `$" + std::to_string(price) + " `2BarCoins.");
  WriteCoded(term, "`2Will you do it? `0[`2Y`0/`2n`0] ");
  const int answer = terminal::ReadAnswerKey(term, SafeKey(Prompt::kWillYouDoIt));
  WriteCoded(term, "`%" + terminal::KeyEcho(answer));
  // Yes is the default: only N, in either case, turns back.
  if (terminal::UpperKey(answer) == 'N') return;

  // The witch asks her price before the victim is chosen, but it leaves
  // the balance only with the spell, in the same write as the spell: a
  // visit cut before that has paid nothing.
  WriteCodedLine(term, "");
  WriteCodedLine(term, "");
  WriteCoded(term, "`2Partial Name? ");
  const VictimChoice choice =
      FindVictim(visit, terminal::ReadLine(term, visit::SafeLine(Prompt::kPartialName)));
  if (!choice.Chosen()) return;
  WriteCodedLine(term, "");
  WriteCodedLine(term, "`2That was a wicked thing... !");
  terminal::WaitMore(term);

  // Chosen() can be true only after FindVictim's loop has set the entry, so it is at least 1 here.
  // This is a reference because the new level is stored in the table further down.
  lord::PlayerRecord& victim = visit.PlayerTable[static_cast<size_t>(choice.entry - 1)];
  const bool abandonment = spell.spell == Spell::kAbandonment;
  // 0 <= price <= balance, so no wrap.
  const lord::PlayerRecord paid = visit::RecordAsLeaving(visit, visit.CoinBalance - price);
  const lord::VictimSpell cast{.name_as_read = visit.NameAsLoaded(choice.entry),
                               .entry_hint = choice.entry,
                               .raise_level = abandonment,
                               .mail = MailBlock(spell.spell, visit.Caller().Name, victim.Level),
                               .names_as_read = NamesAsRead(visit)};
  // Built before the cast but finished only after a hit; when the victim is gone, the function
  // returns without Finish.
  platform::PreparedRewrite node_info(visit.fs, visit::NodeInfoPath(visit),
                                      visit::NodeInfoAsLeaving(visit));
  const std::optional<lord::VictimHit> hit =
      visit.CallerRecord.Cast(visit.fs, visit.Config.LordPath, cast, paid, visit.CallerWatch());
  if (!hit) {
    for (const char* line : kVictimGone) WriteCodedLine(term, line);
    terminal::WaitMore(term);
    return;
  }
  // What the write saved, first: the ledger counts a visit killed after it.
  visit::LogEvent<visit::Event::kSavedWith>(visit, "a spell", paid.Bank, paid.Gold);
  node_info.Finish();
  visit.CoinBalance -= price;
  // Must come before LogSpell, which logs this level for an Abandonment.
  if (abandonment) victim.Level = hit->level;
  LogSpell(visit, spell.spell, victim, price);
}

}  // namespace

// A Curse at level 12 costs 12 to the fourth, 20,736, times 100: 2,073,600 gold. Abandonment still
// fits at level 21 with 1,944,810,000; at level 22 it would be 2,342,560,000 and is held at
// 2,147,483,647.
int32_t GoldPrice(Spell spell, uint8_t level) {
  const SpellInfo& info = InfoOf(spell);
  if (level == 1) return info.level_one_gold;
  const int64_t l = level;
  // 255 to the fourth times 10000 is below 2^46: no overflow in 64 bits.
  const int64_t gold = l * l * l * l * info.factor;
  return static_cast<int32_t>(std::min<int64_t>(gold, std::numeric_limits<int32_t>::max()));
}

// The division drops the remainder: 1000 gold at a rate of 300 make 3 BarCoins.
int32_t CoinPrice(Spell spell, uint8_t level, int32_t exchange_rate) {
  const int32_t gold = GoldPrice(spell, level);
  // A visit starts only with a positive rate; the guard keeps the division
  // defined for any caller.
  return exchange_rate > 0 ? gold / exchange_rate : gold;
}

// The number follows the minus sign that ends the command text. For a victim of level 5, a Curse
// gives 25 / 3 = 8, so "`D-8", and a Dwarf gives 25 / 2 = 12 in both of its lines. A square is
// never negative, so no second minus sign can appear.
std::vector<std::string> MailBlock(Spell spell, std::string_view caller_name,
                                   int16_t victim_level) {
  const int64_t v = victim_level;
  switch (spell) {
    case Spell::kCurse:
      return {"",
              "`2  You have been `4cursed `2by the Old Witch in Tuskgrave's Bar.",
              "`#  You feel weak....",
              Rumour(caller_name),
              CommandLine("`D-", v * v / 3),
              ""};
    case Spell::kMindFry:
      return {"",
              "`2  Your `4mind `2has been fried by the Old Witch in Tuskgrave's Bar.",
              "`#  You feel decimated...",
              Rumour(caller_name),
              CommandLine("`M-", v * v / 3),
              ""};
    case Spell::kDwarf:
      return {"",
              "`2  Your `4body `2has been dwarfed by the Old Witch in Tuskgrave's Bar.",
              "`#  You feel close to dead...",
              Rumour(caller_name),
              "",
              CommandLine("`M-", v * v / 2),
              CommandLine("`D-", v * v / 2)};
    case Spell::kAbandonment:
      return {"", "`2  You feel strangely alone... like everyone is better than you.", ""};
  }
  return {};
}

// The entry moves on even for names passed over, while last_key keeps the answer to the latest
// offer. A Y ends the loop at once, so a later entry can't inherit it. With an empty table the
// choice stays at entry 0 and key 'A', which is not chosen.
VictimChoice FindVictim(Visit& visit, std::string_view search) {
  terminal::Terminal& term = visit.term;
  const bool show_all = search.empty() || search == "?";
  const std::string wanted = terminal::UpperCaseText(search);
  const int count = static_cast<int>(visit.PlayerTable.size());
  VictimChoice choice;
  for (int entry = 1; entry <= count; ++entry) {
    choice.entry = entry;
    const std::string& name = visit.PlayerTable[static_cast<size_t>(entry - 1)].Name;
    // Compares the text as typed, letter case included: "Bob" passes over the player Bob, while
    // "BOB" still offers him. It comes before the show_all test, so it also holds when every
    // player is asked for.
    if (name == search) continue;
    if (!show_all && terminal::UpperCaseText(name).find(wanted) == std::string::npos) continue;
    WriteCoded(term, "`2" + terminal::ShownText(name) + " `0[`5Y`0] ");
    choice.last_key = term.ReadKey(SafeKey(Prompt::kVictimOffer));
    WriteCodedLine(term, "`%" + terminal::KeyEcho(choice.last_key));
    if (choice.Chosen()) break;
  }
  return choice;
}

void OldWitch(Visit& visit) {
  for (;;) {
    visit.term.ClearScreen();
    terminal::WriteScreen(visit.term, kMenuLines);
    const int key = terminal::ReadUpperKey(visit.term, SafeKey(Prompt::kWitchMenu));
    if (key == kLeaveKey) return;
    // A key without a row casts nothing, and the menu is drawn again. The keys in kSpells differ,
    // so one key press starts at most one spell.
    for (const SpellInfo& spell : kSpells) {
      if (spell.key == key) CastSpell(visit, spell);
    }
  }
}

}  // namespace tusk::market
