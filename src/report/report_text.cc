#include "report/report_text.h"

#include <cstdio>

#include "terminal/cp437.h"

namespace tusk::report {
namespace {

constexpr std::string_view kEndingNames[kEndingKinds] = {"left", "cut off", "turned away", "error",
                                                         "no end logged"};

std::string Signed(int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// "(left 1, cut off 2)": the endings that happened, in the table's order.
std::string EndingsText(const Endings& endings) {
  std::string text;
  for (size_t i = 0; i < kEndingKinds; ++i) {
    if (endings[i] == 0) continue;
    text += text.empty() ? "(" : ", ";
    text += std::string(kEndingNames[i]) + " " + std::to_string(endings[i]);
  }
  return text.empty() ? text : text + ")";
}

std::vector<std::string> PlayerPieces(const std::string& name, const PlayerTally& p) {
  std::vector<std::string> pieces = {name};
  std::string visits = "visits " + std::to_string(p.visits);
  if (const std::string how = EndingsText(p.endings); !how.empty()) visits += " " + how;
  pieces.push_back(visits);
  if (p.coins_bought != 0 || p.coins_changed_back != 0 || p.gold != 0) {
    pieces.push_back("bought " + std::to_string(p.coins_bought));
    pieces.push_back("back " + std::to_string(p.coins_changed_back));
    pieces.push_back("gold " + Signed(p.gold));
  }
  for (const auto& [game, tally] : p.games) {
    pieces.push_back(game + " " + std::to_string(tally.games) + "/" + std::to_string(tally.won));
  }
  if (p.market_coins != 0) pieces.push_back("market " + std::to_string(p.market_coins));
  if (p.witch_coins != 0) pieces.push_back("witch " + std::to_string(p.witch_coins));
  if (p.bartender_coins != 0) pieces.push_back("bartender " + std::to_string(p.bartender_coins));
  if (p.spells_cast != 0 || p.spells_received != 0) {
    pieces.push_back("spells " + std::to_string(p.spells_cast) + "/" +
                     std::to_string(p.spells_received));
  }
  return pieces;
}

// One row of the house's table; the widths hold any 64-bit figure, 73
// columns in all.
std::string HouseRow(std::string_view kind, const GameTally& tally) {
  char row[160];
  std::snprintf(row, sizeof row, "%-15.15s%8lld%20lld%20lld%10s", std::string(kind).c_str(),
                static_cast<long long>(tally.games), static_cast<long long>(tally.bet),
                static_cast<long long>(tally.paid), Percentage(tally.paid, tally.bet).c_str());
  return row;
}

void AddLines(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out += line + "\n";
}

}  // namespace

std::string_view EndingName(size_t ending) { return kEndingNames[ending]; }

std::string Percentage(int64_t part, int64_t whole) {
  if (whole == 0) return "-";
  const double percent = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  // A column of the house's table holds it; only a doctored log goes past.
  if (percent >= 1e6 || percent <= -1e6) return percent > 0 ? ">999999%" : "<-999999%";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f%%", percent);
  return text;
}

std::vector<std::string> WrapPieces(const std::vector<std::string>& pieces, size_t width,
                                    size_t indent) {
  std::vector<std::string> lines;
  std::string line;
  const auto room = [&] { return lines.empty() ? width : width - indent; };
  const auto flush = [&] {
    lines.push_back(lines.empty() ? line : std::string(indent, ' ') + line);
    line.clear();
  };
  for (const std::string& piece : pieces) {
    if (!line.empty() && line.size() + 2 + piece.size() > room()) flush();
    if (!line.empty()) line += "  ";
    line += piece;
    if (line.size() > room()) line.resize(room());
  }
  if (!line.empty()) flush();
  return lines;
}

std::string ReportText(const Ledger& ledger) {
  std::string out = "Tuskgrave's Bar: the sysop's report\n";
  std::string period = "Period: ";
  if (!ledger.since.empty()) period += "since " + ledger.since + ", ";
  if (ledger.lines_read == 0) {
    period += "no events logged";
  } else {
    period += ledger.first_stamp + " to " + ledger.last_stamp;
  }
  AddLines(out, WrapPieces({period}, kReportWidth, 2));
  std::vector<std::string> lines = {"Lines: " + std::to_string(ledger.lines_read) + " read"};
  if (ledger.older_lines != 0) {
    lines.back() += " (" + std::to_string(ledger.older_lines) + " of an earlier version)";
  }
  lines.push_back(std::to_string(ledger.unread_lines) + " could not be read");
  if (ledger.earlier_lines != 0) {
    lines.push_back(std::to_string(ledger.earlier_lines) + " before " + ledger.since);
  }
  std::string counts;
  for (const std::string& piece : lines) counts += (counts.empty() ? "" : ", ") + piece;
  AddLines(out, WrapPieces({counts}, kReportWidth, 2));

  out +=
      "\nPlayers: visits (how they ended), BarCoins bought and changed back, gold won\n"
      "or lost over the saved visits, games played/won by kind, BarCoins spent at the\n"
      "black market, the witch and the bartender's table, spells cast/received\n";
  if (ledger.players.empty()) out += "  none\n";
  for (const auto& [name, tally] : ledger.players) {
    AddLines(out, WrapPieces(PlayerPieces(name, tally), kReportWidth, 4));
  }
  int64_t nameless = 0;
  for (int64_t n : ledger.nameless_endings) nameless += n;
  if (nameless != 0) {
    AddLines(out,
             WrapPieces({"Visits before the node file named a caller: " + std::to_string(nameless) +
                         " " + EndingsText(ledger.nameless_endings)},
                        kReportWidth, 4));
  }

  char header[160];
  std::snprintf(header, sizeof header, "%-15s%8s%20s%20s%10s\n", "The house", "games",
                "BarCoins bet", "paid out", "payout");
  out += std::string("\n") + header;
  GameTally all;
  for (const auto& [kind, tally] : ledger.house) {
    out += HouseRow(kind, tally) + "\n";
    all.games += tally.games;
    all.won += tally.won;
    all.bet += tally.bet;
    all.paid += tally.paid;
  }
  out += HouseRow("All games", all) + "\n";
  return terminal::Cp437ToUtf8(out);
}

}  // namespace tusk::report
