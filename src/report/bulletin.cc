#include "report/bulletin.h"

#include <algorithm>
#include <span>
#include <vector>

#include "terminal/kit_output.h"
#include "terminal/text.h"

namespace tusk::report {
namespace {

constexpr size_t kNameColumns = 20;        // a LORD name's length
constexpr char kRule = '\xcd';             // code page 437's double line
constexpr size_t kContinuationIndent = 5;  // a wrapped line's rest, under its words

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

std::vector<std::string> TopPlayers(const Ledger &ledger) {
  std::vector<std::pair<std::string, int64_t>> winners;
  for (const auto &[name, tally] : ledger.players) {
    if (tally.gold > 0) winners.emplace_back(name, tally.gold);
  }
  std::stable_sort(winners.begin(), winners.end(),
                   [](const auto &a, const auto &b) { return a.second > b.second; });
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

std::string BiggestWin(const Ledger &ledger) {
  if (!ledger.biggest_win) return "`2   No game paid a prize.";
  const Win &win = *ledger.biggest_win;
  return "`%   " + Name(win.player) + " `2won `$" + std::to_string(win.paid) + " `2BarCoins at `0" +
         win.game + " `2on a bet of `$" + std::to_string(win.bet) + "`2, " + DateOf(win.stamp);
}

std::string SpellLine(const SpellCast &spell) {
  return "`2   " + DateOf(spell.stamp) + "  `%" + Name(spell.caster) + " `2cast `5" + spell.spell +
         " `2on `%" + Name(spell.victim);
}

}  // namespace

std::string AnsiOfCoded(std::string_view coded) {
  std::string out;
  for (const terminal::CodedPiece &piece : terminal::DecodeColours(coded)) {
    out += piece.is_colour ? terminal::ColourSequence(piece.colour) : piece.text;
  }
  return out;
}

std::string FitCoded(std::string_view coded, size_t columns) {
  std::string out;
  size_t shown = 0;
  for (const terminal::CodedPiece &piece : terminal::DecodeColours(coded)) {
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

namespace {

// A coded text as characters that show, each with the codes before it.
struct Shown {
  std::string codes;
  char c;
};

std::vector<Shown> ShownCharacters(std::string_view coded) {
  std::vector<Shown> shown;
  std::string codes;
  for (const terminal::CodedPiece &piece : terminal::DecodeColours(coded)) {
    if (piece.is_colour) {
      codes += '`';
      codes += terminal::CodeOfColour(piece.colour);
      continue;
    }
    for (char c : piece.text) {
      shown.push_back(Shown{std::move(codes), c});
      codes.clear();
    }
  }
  return shown;
}

// The last colour code among `chars`, or "" when none.
std::string LastColour(std::span<const Shown> chars) {
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (it->codes.size() >= 2) return it->codes.substr(it->codes.size() - 2);
  }
  return {};
}

std::string CodedOf(std::span<const Shown> chars) {
  std::string out;
  for (const Shown &s : chars) out += s.codes + s.c;
  return out;
}

// Each coded line of `coded`, wrapped as WrapCoded says, onto `lines`.
void AddWrapped(std::vector<std::string> &lines, std::string_view coded) {
  for (std::string &line : WrapCoded(coded, kBulletinColumns, kContinuationIndent)) {
    lines.push_back(std::move(line));
  }
}

}  // namespace

std::vector<std::string> WrapCoded(std::string_view coded, size_t columns, size_t indent) {
  const std::vector<Shown> all = ShownCharacters(coded);
  std::span<const Shown> rest(all);
  std::vector<std::string> lines;
  std::string colour;  // in force where the line before ended
  while (true) {
    const size_t room = lines.empty() ? columns : columns - indent;
    const std::string lead = lines.empty() ? "" : colour + std::string(indent, ' ');
    if (rest.size() <= room) {
      lines.push_back(lead + CodedOf(rest));
      return lines;
    }
    // The last blank that the line can end before, past the line's own
    // leading blanks; none: a word wider than a line, cut as a last resort.
    size_t first = 0;
    while (first < rest.size() && rest[first].c == ' ') ++first;
    size_t cut = room;
    while (cut > first && rest[cut].c != ' ') --cut;
    if (cut == first) cut = room;
    size_t end = cut;
    while (end > 0 && rest[end - 1].c == ' ') --end;
    lines.push_back(lead + CodedOf(rest.first(end)));
    if (const std::string last = LastColour(rest.first(cut)); !last.empty()) colour = last;
    size_t next = cut;
    while (next < rest.size() && rest[next].c == ' ') ++next;
    // Codes on the blanks skipped still count for what follows.
    if (const std::string skipped = LastColour(rest.subspan(cut, next - cut)); !skipped.empty()) {
      colour = skipped;
    }
    rest = rest.subspan(next);
    if (rest.empty()) return lines;
  }
}

std::string BulletinScreen(const Ledger &ledger) {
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
  for (const std::string &line : TopPlayers(ledger)) AddWrapped(lines, line);
  lines.push_back("");
  lines.push_back("`0  The biggest win");
  AddWrapped(lines, BiggestWin(ledger));
  lines.push_back("");
  lines.push_back("`0  The witch's work");
  const size_t room = kBulletinLines - lines.size();
  const std::vector<SpellCast> &spells = ledger.spells;
  if (spells.empty()) lines.push_back("`2   No spell was cast.");
  // The latest ones that fit, and how many came before them.
  std::vector<std::vector<std::string>> latest;
  size_t used = 0;
  for (size_t i = spells.size(); i-- > 0;) {
    std::vector<std::string> spell_lines;
    AddWrapped(spell_lines, SpellLine(spells[i]));
    // A line kept for the count of those before, while any are.
    if (used + spell_lines.size() + (i > 0 ? 1 : 0) > room) break;
    used += spell_lines.size();
    latest.push_back(std::move(spell_lines));
  }
  if (latest.size() < spells.size()) {
    lines.push_back("`2   ... " + std::to_string(spells.size() - latest.size()) + " before these");
  }
  for (auto it = latest.rbegin(); it != latest.rend(); ++it) {
    for (std::string &line : *it) lines.push_back(std::move(line));
  }

  std::string screen;
  for (const std::string &line : lines) {
    screen += AnsiOfCoded(FitCoded(line, kBulletinColumns)) + "\r\n";
  }
  return screen + terminal::kResetColour;
}

}  // namespace tusk::report
