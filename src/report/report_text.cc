/*
 * Lays a ledger out as fixed-width text. ReportText turns each player's tally into strings, and
 * TableLines measures those strings to set its columns, while the house's table has fixed widths.
 * The work is done on the log's code page 437 bytes, where one byte is one column. The conversion
 * to UTF-8 has to stay the last step: done earlier, size() would count more than the columns
 * shown, and names would be cut and aligned wrongly.
 */
#include "report/report_text.h"

#include <algorithm>
#include <cstdio>

#include "terminal/cp437.h"

namespace tusk::report {
namespace {

// The place in this table is the index into Endings, so a new kind of ending has to take the same
// place in both.
constexpr std::string_view kEndingNames[kEndingKinds] = {"left", "cut off", "turned away", "error",
                                                         "no end logged"};

// Only a gain needs a sign added: 5 becomes "+5", while 0 stays "0" and -5 brings its own minus.
std::string Signed(int64_t value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// "(left 1, cut off 2)": the endings that happened, in the table's order.
std::string EndingsText(const Endings& endings) {
  // An empty `text` means nothing has been listed yet, which picks the opening bracket over the
  // comma. With no endings at all the result is empty, without brackets.
  std::string text;
  for (size_t i = 0; i < kEndingKinds; ++i) {
    if (endings[i] == 0) continue;
    text += text.empty() ? "(" : ", ";
    text += std::string(kEndingNames[i]) + " " + std::to_string(endings[i]);
  }
  return text.empty() ? text : text + ")";
}

// A player's figures in the columns of the two tables.
std::vector<std::string> VisitFigures(const PlayerTally& p) {
  const Endings& e = p.endings;
  // The order has to match kVisitHeadings, since TableLines pairs a figure with its heading by
  // index alone.
  return {std::to_string(p.visits),
          std::to_string(e[static_cast<size_t>(platform::Ending::kLeft)]),
          std::to_string(e[static_cast<size_t>(platform::Ending::kCutOff)]),
          std::to_string(e[static_cast<size_t>(platform::Ending::kTurnedAway)]),
          std::to_string(e[static_cast<size_t>(platform::Ending::kError)]),
          std::to_string(e[kNoEndLogged]),
          std::to_string(p.coins_bought),
          std::to_string(p.coins_changed_back),
          Signed(p.gold)};
}

// Sums the player's games over their kinds first, as the table has one set of game columns per
// player; the kinds stay apart only in the house's table. The figures follow the order of
// kCoinHeadings.
std::vector<std::string> CoinFigures(const PlayerTally& p) {
  GameTally games;
  for (const auto& [kind, tally] : p.games) {
    games.games += tally.games;
    games.won += tally.won;
    AddTo(games.bet, tally.bet);
    AddTo(games.paid, tally.paid);
  }
  return {std::to_string(games.games),       std::to_string(games.won),
          std::to_string(games.bet),         std::to_string(games.paid),
          std::to_string(p.market_coins),    std::to_string(p.witch_coins),
          std::to_string(p.bartender_coins), std::to_string(p.spells_cast),
          std::to_string(p.spells_received)};
}

constexpr std::string_view kVisitHeadings[] = {"visits",  "left",   "cut",  "away", "error",
                                               "unended", "bought", "back", "gold"};
constexpr std::string_view kCoinHeadings[] = {"games", "won",    "bet",  "paid", "market",
                                              "witch", "drinks", "cast", "got"};

// One row of the house's table; the widths hold any 64-bit figure, 73
// columns in all.
std::string HouseRow(std::string_view kind, const GameTally& tally) {
  // The precision in %-15.15s cuts a long kind, so it cannot push the figures to the right. The
  // same widths stand in the header line of ReportText, and the two have to change together.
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

// `ending` must be below kEndingKinds; the index is not checked.
std::string_view EndingName(size_t ending) { return kEndingNames[ending]; }

std::string ShortenedTo(std::string_view text, size_t columns) {
  if (text.size() <= columns) return std::string(text);
  // Without this, columns - 1 below would wrap round to a huge length.
  if (columns == 0) return {};
  // The mark takes one of the columns: "Barbarian" in 6 columns becomes "Barba~".
  return std::string(text.substr(0, columns - 1)) + kShortened;
}

std::vector<std::string> TableLines(std::string_view name_heading,
                                    std::span<const std::string_view> headings,
                                    const std::vector<TableRow>& rows, size_t width) {
  std::vector<size_t> widths;
  for (size_t i = 0; i < headings.size(); ++i) {
    size_t w = headings[i].size();
    // at() throws for a row with fewer figures than headings, before the unchecked index further
    // down could read past its end.
    for (const TableRow& row : rows) w = std::max(w, row.figures.at(i).size());
    widths.push_back(w);
  }
  size_t longest_name = name_heading.size();
  for (const TableRow& row : rows) longest_name = std::max(longest_name, row.name.size());
  longest_name = std::min(longest_name, kTableNameColumns);

  std::vector<std::string> lines;
  // The columns in parts that fit beside a name of at least kTableShortestName;
  // a real log's figures fit in one.
  for (size_t first = 0; first < headings.size();) {
    // `used` counts each column with the blank before it. The first column of a part is taken
    // whatever its width, so every pass moves on and the loop ends. At width 80, nine columns 7
    // wide need 8 each: eight fit (12 + 64 = 76), the ninth would make 84 and goes to the next
    // part.
    size_t used = 0;
    size_t end = first;
    while (end < headings.size() &&
           (end == first || kTableShortestName + used + 1 + widths[end] <= width)) {
      used += 1 + widths[end];
      ++end;
    }
    // The name gets what the figures leave, but no more than the longest name needs: with 64 of 80
    // columns used, a name of 20 is cut to 16. Figures wider than the line leave it 0 columns, and
    // the test keeps the subtraction from wrapping.
    const size_t name_width = std::min(longest_name, width > used ? width - used : size_t{0});
    const auto line = [&](std::string_view name, auto figure) {
      std::string text = ShortenedTo(name, name_width);
      text.resize(name_width, ' ');
      for (size_t i = first; i < end; ++i) {
        const std::string shown(figure(i));
        // widths[i] is the largest size in the column, headings included, so there is at least one
        // blank here and the count cannot go below zero.
        text += std::string(1 + widths[i] - shown.size(), ' ') + shown;
      }
      return text;
    };
    if (!lines.empty()) lines.emplace_back();
    lines.push_back(line(name_heading, [&](size_t i) { return headings[i]; }));
    for (const TableRow& row : rows) {
      lines.push_back(line(row.name, [&](size_t i) -> std::string_view { return row.figures[i]; }));
    }
    first = end;
  }
  return lines;
}

std::string Percentage(int64_t part, int64_t whole) {
  if (whole == 0) return "-";
  // Worked in double, as 100 times a large part could overflow an int64_t. 975 of 1000 gives
  // "97.5%"; 30000 of 1 gives 3000000, past the cap, and shows as ">999999%".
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
  // An empty `lines` means the first line is still being built, which has the full width and no
  // indent; flush goes by the same test. `indent` must not exceed `width`, as the difference is
  // unsigned.
  const auto room = [&] { return lines.empty() ? width : width - indent; };
  const auto flush = [&] {
    lines.push_back(lines.empty() ? line : std::string(indent, ' ') + line);
    line.clear();
  };
  for (const std::string& piece : pieces) {
    // The 2 stands for the blanks between pieces: at width 80 a line of 50 takes a piece of 28,
    // but one of 29 starts a new line.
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
  // This qualifies the count before it, so it joins that piece instead of becoming one of its own,
  // which would put a comma between them.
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

  // Both tables are filled in one pass, so a player stands in the same place in each.
  std::vector<TableRow> visit_rows;
  std::vector<TableRow> coin_rows;
  for (const auto& [name, tally] : ledger.players) {
    visit_rows.push_back(TableRow{name, VisitFigures(tally)});
    coin_rows.push_back(TableRow{name, CoinFigures(tally)});
  }
  out +=
      "\nPlayers: visits and how they ended (left by the exit, cut off, turned away,\n"
      "a run-time error, no end logged), BarCoins bought and changed back, gold won\n"
      "or lost over the saved visits\n";
  if (ledger.players.empty()) {
    out += "  none\n";
  } else {
    AddLines(out, TableLines("Player", kVisitHeadings, visit_rows, kReportWidth));
  }
  int64_t nameless = 0;
  for (int64_t n : ledger.nameless_endings) nameless += n;
  if (nameless != 0) {
    AddLines(out,
             WrapPieces({"Visits before the node file named a caller: " + std::to_string(nameless) +
                         " " + EndingsText(ledger.nameless_endings)},
                        kReportWidth, 4));
  }
  if (!ledger.players.empty()) {
    out +=
        "\nWhere the BarCoins went: games played and won, BarCoins bet and paid out,\n"
        "spent at the black market, the witch and the bartender's table (drinks), and\n"
        "spells cast and received (got)\n";
    AddLines(out, TableLines("Player", kCoinHeadings, coin_rows, kReportWidth));
  }

  char header[160];
  std::snprintf(header, sizeof header, "%-15s%8s%20s%20s%10s\n", "The house", "games",
                "BarCoins bet", "paid out", "payout");
  out += std::string("\n") + header;
  // The last row's payout comes from the summed coins, not from the mean of the rows: 50 paid of
  // 100 and 900 of 900 give 95.0%, not 75.0%.
  GameTally all;
  for (const auto& [kind, tally] : ledger.house) {
    out += HouseRow(kind, tally) + "\n";
    all.games += tally.games;
    all.won += tally.won;
    AddTo(all.bet, tally.bet);
    AddTo(all.paid, tally.paid);
  }
  out += HouseRow("All games", all) + "\n";
  return terminal::Cp437ToUtf8(out);
}

}  // namespace tusk::report
