#include "report/bulletin.h"

#include <algorithm>
#include <vector>

#include "terminal/kit_output.h"
#include "terminal/text.h"

namespace tusk::report {
namespace {

constexpr size_t kNameColumns = 20;  // a LORD name's length
constexpr char kRule = '\xcd';       // code page 437's double line

// A name as the bulletin shows it: in the bulletin's own colours, cut to a
// LORD name's length. A backtick left in it shows as an apostrophe, so
// that it cannot make a colour code with the text after it.
std::string Name(std::string_view name) {
  std::string shown = terminal::WithoutColourCodes(name).substr(0, kNameColumns);
  std::replace(shown.begin(), shown.end(), '`', '\'');
  return shown;
}

std::string DateOf(std::string_view stamp) { return std::string(stamp.substr(0, 10)); }

std::string Centred(std::string_view text, size_t columns) {
  return std::string((columns - std::min(columns, text.size())) / 2, ' ') + std::string(text);
}

std::vector<std::string> TopPlayers(const Ledger& ledger) {
  std::vector<std::pair<std::string, int64_t>> winners;
  for (const auto& [name, tally] : ledger.players) {
    if (tally.gold > 0) winners.emplace_back(name, tally.gold);
  }
  std::stable_sort(winners.begin(), winners.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> lines;
  for (size_t i = 0; i < winners.size() && i < kBulletinTopPlayers; ++i) {
    std::string name = Name(winners[i].first);
    name.resize(kNameColumns, ' ');
    lines.push_back("`2   " + std::to_string(i + 1) + ". `%" + name + " `$+" +
                    std::to_string(winners[i].second) + " `2gold");
  }
  if (lines.empty()) lines.push_back("`2   Nobody left with more gold than they brought.");
  return lines;
}

std::string BiggestWin(const Ledger& ledger) {
  if (!ledger.biggest_win) return "`2   No game paid a prize.";
  const Win& win = *ledger.biggest_win;
  return "`%   " + Name(win.player) + " `2won `$" + std::to_string(win.paid) + " `2BarCoins at `0" +
         win.game + " `2on a bet of `$" + std::to_string(win.bet) + "`2, " + DateOf(win.stamp);
}

std::string SpellLine(const SpellCast& spell) {
  return "`2   " + DateOf(spell.stamp) + "  `%" + Name(spell.caster) + " `2cast `5" + spell.spell +
         " `2on `%" + Name(spell.victim);
}

}  // namespace

std::string AnsiOfCoded(std::string_view coded) {
  std::string out;
  for (const terminal::CodedPiece& piece : terminal::DecodeColours(coded)) {
    out += piece.is_colour ? terminal::ColourSequence(piece.colour) : piece.text;
  }
  return out;
}

std::string FitCoded(std::string_view coded, size_t columns) {
  std::string out;
  size_t shown = 0;
  for (const terminal::CodedPiece& piece : terminal::DecodeColours(coded)) {
    if (piece.is_colour) {
      out += '`';
      out += terminal::CodeOfColour(piece.colour);
      continue;
    }
    const std::string text = piece.text.substr(0, columns - shown);
    out += text;
    shown += text.size();
    if (shown == columns) break;
  }
  return out;
}

std::string BulletinScreen(const Ledger& ledger) {
  std::vector<std::string> lines;
  lines.push_back("`%" + Centred("Tuskgrave's Bar: the talk of the tavern", kBulletinColumns));
  lines.push_back("`8" + std::string(kBulletinColumns - 1, kRule));
  if (ledger.lines_read == 0) {
    lines.push_back("`2   Nothing has happened at the bar" +
                    (ledger.since.empty() ? std::string(".") : " since " + ledger.since + "."));
  } else {
    lines.push_back("`2   From " + DateOf(ledger.first_stamp) + " to " + DateOf(ledger.last_stamp));
  }
  lines.push_back("");
  lines.push_back("`0  The richest callers");
  for (std::string& line : TopPlayers(ledger)) lines.push_back(std::move(line));
  lines.push_back("");
  lines.push_back("`0  The biggest win");
  lines.push_back(BiggestWin(ledger));
  lines.push_back("");
  lines.push_back("`0  The witch's work");
  const size_t room = kBulletinLines - lines.size();
  const std::vector<SpellCast>& spells = ledger.spells;
  if (spells.empty()) {
    lines.push_back("`2   No spell was cast.");
  } else if (spells.size() <= room) {
    for (const SpellCast& spell : spells) lines.push_back(SpellLine(spell));
  } else {
    // The latest ones, and how many came before them.
    const size_t shown = room - 1;
    lines.push_back("`2   ... " + std::to_string(spells.size() - shown) + " before these");
    for (size_t i = spells.size() - shown; i < spells.size(); ++i) {
      lines.push_back(SpellLine(spells[i]));
    }
  }

  std::string screen;
  for (const std::string& line : lines) {
    screen += AnsiOfCoded(FitCoded(line, kBulletinColumns)) + "\r\n";
  }
  return screen + terminal::kResetColour;
}

}  // namespace tusk::report
