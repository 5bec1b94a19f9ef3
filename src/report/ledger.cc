/*
 * Turns the text of the two log generations into sums per player and for the house. Text is cut
 * into lines, and each line that parses and falls in the period is booked on the visit open at its
 * node, which points to its player's tally. Gold is settled only when a visit ends, from its start
 * and its last save. Open visits carry over from one text to the next, so the older text must go
 * in first, and Close must come last to settle those still open.
 */
#include "report/ledger.h"

#include <cstring>

#include "platform/files.h"

namespace tusk::report {
namespace {

using visit::Event;
using visit::NumberAt;
using visit::ParsedEvent;
using visit::TextAt;

// Any prize counts as won, even one below the stake: bet 10, paid 5 adds one to `won`.
void AddGame(GameTally& tally, int64_t bet, int64_t paid) {
  ++tally.games;
  if (paid > 0) ++tally.won;
  AddTo(tally.bet, bet);
  AddTo(tally.paid, paid);
}

// The map compares string_views directly, so a string is built only the first time a game is seen.
GameTally& TallyOf(GameTallies& tallies, std::string_view game) {
  auto found = tallies.find(game);
  if (found == tallies.end()) found = tallies.emplace(std::string(game), GameTally{}).first;
  return found->second;
}

// An empty `dir` becomes ".", which keeps the result relative and gives back() a character to look
// at. "logs" and "logs/" both lead to "logs/name".
std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir.empty() ? "." : dir);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

// The texts in the result are views into `event`, so a GameLine must not outlive it or be used
// after the event is overwritten. Lines of lost games leave `paid` at its default of 0.
std::optional<GameLine> GameOf(const visit::ParsedEvent& event) {
  const auto& n = event.numbers;
  const auto& t = event.texts;
  static constexpr Event kAll[] = {Event::kGameLost,          Event::kGameLostCutShort,
                                   Event::kGamePaid,          Event::kGamePaidCutShort,
                                   Event::kGameLostPlayedOut, Event::kGamePaidPlayedOut};
  static constexpr Event kPaid[] = {Event::kGamePaid, Event::kGamePaidCutShort,
                                    Event::kGamePaidPlayedOut};
  static constexpr Event kPlayedOut[] = {Event::kGameLostPlayedOut, Event::kGamePaidPlayedOut};
  const std::string& game = t[TextAt(kAll, "game")];
  const int64_t bet = n[NumberAt(kAll, "bet")];
  switch (event.event) {
    case Event::kGameLost:
      return GameLine{.game = game, .bet = bet};
    case Event::kGameLostCutShort:
      return GameLine{.game = game, .bet = bet, .cut_short = true};
    case Event::kGamePaid:
      return GameLine{.game = game, .bet = bet, .paid = n[NumberAt(kPaid, "paid")]};
    case Event::kGamePaidCutShort:
      return GameLine{
          .game = game, .bet = bet, .paid = n[NumberAt(kPaid, "paid")], .cut_short = true};
    case Event::kGameLostPlayedOut:
      return GameLine{.game = game, .bet = bet, .played_out_after = t[TextAt(kPlayedOut, "how")]};
    case Event::kGamePaidPlayedOut:
      return GameLine{.game = game,
                      .bet = bet,
                      .paid = n[NumberAt(kPaid, "paid")],
                      .played_out_after = t[TextAt(kPlayedOut, "how")]};
    default:
      return std::nullopt;
  }
}

LedgerReader::LedgerReader(std::string since) { ledger_.since = std::move(since); }

void LedgerReader::AddText(std::string_view text) {
  // The stamp is a view into the text of the call before, which may be gone by now. If no line of
  // this text is read, ledger_.last_stamp keeps its value.
  last_stamp_ = {};
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (newline == nullptr) {
      ++ledger_.unread_lines;  // torn: the write of its last bytes never came
      break;
    }
    const bool read = visit::ReadLogLine(std::string_view(at, newline - at), line_);
    // Moved on before the result is looked at, so a junk line is counted and skipped without
    // stopping the ones after it.
    at = newline + 1;
    if (!read) {
      ++ledger_.unread_lines;
    } else if (!ledger_.since.empty() && line_.date < ledger_.since) {
      // Dates in the form YYYY-MM-DD sort as text in calendar order. A visit that began before
      // `since` is opened by its first line inside the period, without a start, so it adds to
      // `visits` but not to `gold`.
      ++ledger_.earlier_lines;
    } else {
      AddLine(line_);
    }
  }
  // Kept as a view while the text is read, copied once.
  if (!last_stamp_.empty()) ledger_.last_stamp = last_stamp_;
}

// Makes the tally when the name is new. Adding to a std::map leaves references to its other
// entries valid, which is why open visits can hold pointers to their tallies.
PlayerTally& LedgerReader::Player(std::string_view name) {
  auto found = ledger_.players.find(name);
  if (found == ledger_.players.end()) {
    found = ledger_.players.emplace(std::string(name), PlayerTally{}).first;
  }
  return found->second;
}

// The visit a line belongs to: the one open on its node, unless the line
// starts a new one or names another caller (the one before ended without
// a line of its own).
OpenVisit& LedgerReader::VisitOf(const visit::ParsedLine& line, bool starts) {
  auto found = open_.find(line.node);
  if (found != open_.end() && (starts || found->second.player != line.caller)) {
    EndVisit(line.node, kNoEndLogged);
    // EndVisit erased the entry, so the old iterator must not be used again.
    found = open_.end();
  }
  if (found == open_.end()) {
    found = open_.emplace(std::string(line.node), OpenVisit{}).first;
    OpenVisit& visit = found->second;
    visit.player = line.caller;
    visit.tally = &Player(line.caller);
    visit.started = starts;
    ++visit.tally->visits;
  }
  return found->second;
}

// `ending` is an index into the tally's endings and must be below kEndingKinds. A node without an
// open visit changes nothing.
void LedgerReader::EndVisit(std::string_view node, size_t ending) {
  const auto found = open_.find(node);
  if (found == open_.end()) return;
  OpenVisit& visit = found->second;
  ++visit.tally->endings[ending];
  // Both ends are needed for a difference: 500 on hand at the start and a last save of 300 in the
  // bank plus 450 on hand give 250 won.
  if (visit.gold_last_saved && visit.started) {
    AddTo(visit.tally->gold, *visit.gold_last_saved - visit.gold_at_start);
  }
  // `node` may be a view of this entry's own key, as when Close calls, so it must not be read
  // after the erase.
  open_.erase(found);
}

void LedgerReader::AddLine(const visit::ParsedLine& line) {
  ++ledger_.lines_read;
  if (line.older_format) ++ledger_.older_lines;
  if (ledger_.first_stamp.empty()) ledger_.first_stamp = line.stamp;
  last_stamp_ = line.stamp;

  const ParsedEvent& event = line.event;
  const std::optional<platform::Ending> ending = visit::EndingOf(event);
  if (line.caller.empty()) {
    // Before the node file was read: only the end of the run is logged.
    if (ending) ++ledger_.nameless_endings[static_cast<size_t>(*ending)];
    return;
  }
  // Comes before the switch, so any line with a caller opens a visit if none is open, even one
  // such as a trade that adds to no sum.
  OpenVisit& visit = VisitOf(line, event.event == Event::kVisitStarts);
  PlayerTally& player = *visit.tally;
  const auto& n = event.numbers;
  const auto& t = event.texts;
  switch (event.event) {
    case Event::kVisitStarts:
      AddTo(player.coins_bought, n[NumberAt(Event::kVisitStarts, "coins")]);
      visit.gold_at_start = n[NumberAt(Event::kVisitStarts, "gold")];
      break;
    case Event::kPurchase:
    case Event::kNameChange:
    case Event::kClassChange:
      AddTo(player.market_coins,
            n[NumberAt({Event::kPurchase, Event::kNameChange, Event::kClassChange}, "coins")]);
      break;
    case Event::kTrade:
    case Event::kTradeNoneSold:
      break;  // paid in gold, outside the BarCoins
    case Event::kGameLost:
    case Event::kGameLostPlayedOut:
    case Event::kGameLostCutShort:
    case Event::kGamePaid:
    case Event::kGamePaidPlayedOut:
    case Event::kGamePaidCutShort: {
      // The cases above are the same six shapes that GameOf knows, so the optional holds a value
      // here.
      const GameLine game = *GameOf(event);
      AddGame(TallyOf(player.games, game.game), game.bet, game.paid);
      AddGame(TallyOf(ledger_.house, game.game), game.bet, game.paid);
      // Strictly greater, so of two equal prizes the earlier one in the log stays.
      if (game.paid > 0 && (!ledger_.biggest_win || game.paid > ledger_.biggest_win->paid)) {
        ledger_.biggest_win = Win{.player = line.caller,
                                  .game = std::string(game.game),
                                  .stamp = std::string(line.stamp),
                                  .bet = game.bet,
                                  .paid = game.paid};
      }
      break;
    }
    case Event::kSpell:
    case Event::kAbandonment: {
      ++player.spells_cast;
      static constexpr Event kSpells[] = {Event::kSpell, Event::kAbandonment};
      const std::string& victim = t[TextAt(kSpells, "victim")];
      AddTo(player.witch_coins, n[NumberAt(kSpells, "coins")]);
      // This may add the victim to the players, with no visits; `player` stays valid through that,
      // and may even be the same entry.
      ++Player(victim).spells_received;
      ledger_.spells.push_back(SpellCast{.stamp = std::string(line.stamp),
                                         .caster = line.caller,
                                         .spell = t[TextAt(kSpells, "spell")],
                                         .victim = victim});
      break;
    }
    case Event::kBartender:
      AddTo(player.bartender_coins, n[NumberAt(Event::kBartender, "coins")]);
      break;
    case Event::kChangesBack:
      AddTo(player.coins_changed_back, n[NumberAt(Event::kChangesBack, "coins")]);
      break;
    case Event::kSavedWith:
    case Event::kSaved:
    case Event::kSavedAfter: {
      static constexpr Event kSaves[] = {Event::kSavedWith, Event::kSaved, Event::kSavedAfter};
      // Each save replaces the one before, so only the last counts. Two figures of at most 18
      // digits add up to less than 2 * 10^18, which fits an int64_t.
      visit.gold_last_saved = n[NumberAt(kSaves, "bank")] + n[NumberAt(kSaves, "on_hand")];
      // kSavedWith is a save in mid-visit and leaves it open; the other two close it. EndVisit
      // destroys what `visit` refers to, so it must be the last use.
      if (event.event != Event::kSavedWith) EndVisit(line.node, static_cast<size_t>(*ending));
      break;
    }
    case Event::kRunTimeError:
    case Event::kEnds:
      EndVisit(line.node, static_cast<size_t>(*ending));
      break;
  }
}

// Each EndVisit erases the first entry, so the loop ends. The ledger is moved out, which leaves
// the reader with nothing to go on with.
Ledger LedgerReader::Close() {
  while (!open_.empty()) EndVisit(open_.begin()->first, kNoEndLogged);
  return std::move(ledger_);
}

std::string LogPath(platform::FileSystem& fs, std::string_view dir) {
  return platform::FindOnDisk(fs, JoinPath(dir, visit::kLogName));
}

std::string OldLogPath(platform::FileSystem& fs, std::string_view dir) {
  return platform::FindOnDisk(fs, JoinPath(dir, std::string(visit::kLogName) + ".1"));
}

namespace {

// A missing older log is normal and reads as empty, while one that exists but cannot be read still
// throws.
std::string OldLogText(platform::FileSystem& fs, std::string_view dir) {
  const std::string path = OldLogPath(fs, dir);
  return platform::FileExists(fs, path) ? platform::ReadWholeFile(fs, path) : std::string();
}

}  // namespace

LogTexts ReadLogTexts(platform::FileSystem& fs, std::string_view dir) {
  // A node may rotate the log between the two reads: then the text read as
  // tuskden.log is where tuskden.log.1 now starts, and tuskden.log is read
  // again (a second rotation in that moment would take another megabyte).
  LogTexts texts;
  texts.newer = platform::ReadWholeFile(fs, LogPath(fs, dir));
  texts.older = OldLogText(fs, dir);
  // A prefix is enough, since lines may be added before the rotation: "A B" read first, then "A B
  // C" found as the older text. An empty text is left out because every text starts with it.
  if (!texts.newer.empty() && texts.older.starts_with(texts.newer)) {
    texts.newer = platform::ReadWholeFile(fs, LogPath(fs, dir));
  }
  return texts;
}

Ledger ReadLedger(platform::FileSystem& fs, std::string_view dir, std::string_view since) {
  const LogTexts texts = ReadLogTexts(fs, dir);
  LedgerReader reader{std::string(since)};
  // A visit may start in the older text and save in the newer one; in the other order its start
  // would come after its end and its gold would be lost.
  reader.AddText(texts.older);
  reader.AddText(texts.newer);
  return reader.Close();
}

}  // namespace tusk::report
