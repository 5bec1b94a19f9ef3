#include "report/player_story.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "lord/locked_player_file.h"
#include "lord/player_file_bytes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "report/report_text.h"
#include "terminal/cp437.h"
#include "terminal/text.h"
#include "visit/bar_config.h"
#include "visit/player_name.h"

namespace tusk::report {
namespace {

using visit::Event;
using visit::NumberAt;
using visit::ParsedEvent;
using visit::ParsedLine;
using visit::TextAt;

// Where a line is in the two texts, the older first: one number that orders
// every line.
using LinePlace = uint64_t;

// Calls `each(line, place)` for every line of the two texts that reads.
template <typename Each>
void ForEachLine(const LogTexts& texts, Each each) {
  ParsedLine line;
  LinePlace base = 0;
  for (const std::string* text : {&texts.older, &texts.newer}) {
    const char* const begin = text->data();
    const char* const end = begin + text->size();
    for (const char* at = begin; at < end;) {
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
      if (newline == nullptr) break;  // torn
      if (visit::ReadLogLine(std::string_view(at, newline - at), line)) {
        each(line, base + static_cast<LinePlace>(at - begin));
      }
      at = newline + 1;
    }
    base += text->size() + 1;
  }
}

struct NameChange {
  LinePlace place = 0;
  std::string stamp;
  std::string old_name;
  std::string new_name;
};

// Every name change of the two texts, in order: only the lines that may be
// one are read, so this costs a search, not a second reading of the log.
std::vector<NameChange> NameChanges(const LogTexts& texts) {
  static constexpr std::string_view kMark = ", new name ";
  std::vector<NameChange> changes;
  ParsedLine line;
  LinePlace base = 0;
  for (const std::string* text : {&texts.older, &texts.newer}) {
    const std::string_view all(*text);
    for (size_t at = all.find(kMark); at != std::string_view::npos; at = all.find(kMark, at + 1)) {
      const size_t start =
          all.rfind('\n', at) == std::string_view::npos ? 0 : all.rfind('\n', at) + 1;
      const size_t end = all.find('\n', at);
      if (end == std::string_view::npos) break;  // torn
      if (visit::ReadLogLine(all.substr(start, end - start), line) &&
          line.event.event == Event::kNameChange && !line.caller.empty()) {
        changes.push_back(
            NameChange{.place = base + start,
                       .stamp = std::string(line.stamp),
                       .old_name = line.caller,
                       .new_name = line.event.texts[TextAt(Event::kNameChange, "name")]});
      }
      at = end;
    }
    base += text->size() + 1;
  }
  return changes;
}

// The names the player went by: from each `from` on, the name `key` (as
// visit::ShownName gives it), until the next one. Before the first, the
// player had no name the log shows (another held it, or none did).
struct NameSpan {
  LinePlace from = 0;
  std::string key;
};

struct Timeline {
  std::vector<NameSpan> spans;              // by `from`
  std::vector<const NameChange*> followed;  // oldest first

  std::string_view KeyAt(LinePlace place) const {
    std::string_view key;
    for (const NameSpan& span : spans) {
      if (span.from > place) break;
      key = span.key;
    }
    return key;
  }
};

// From the name the player goes by now back through the changes to it; a
// change away from that name before the player took it again is another
// player's, and the story starts after it.
Timeline TimelineOf(const std::vector<NameChange>& changes, const std::string& now) {
  Timeline timeline;
  std::string key = now;
  LinePlace from = 0;
  bool ended = false;
  for (auto it = changes.rbegin(); it != changes.rend() && !ended; ++it) {
    const std::string old_key = visit::ShownName(it->old_name);
    const std::string new_key = visit::ShownName(it->new_name);
    if (old_key == new_key) continue;  // a change of letter case or colours only
    if (new_key == key) {
      timeline.spans.push_back(NameSpan{it->place, key});
      timeline.followed.push_back(&*it);
      key = old_key;
    } else if (old_key == key) {
      from = it->place;
      ended = true;
    }
  }
  timeline.spans.push_back(NameSpan{from, key});
  std::reverse(timeline.spans.begin(), timeline.spans.end());
  std::reverse(timeline.followed.begin(), timeline.followed.end());
  // The story's visits start before the change that ends their name: a span
  // begins at the change, and a visit belongs by where it starts.
  return timeline;
}

// The name the player goes by now, of `asked`: the name itself while a
// record carries it, else where its changes in the log lead.
std::string KeyNow(const std::vector<NameChange>& changes, const std::string& asked,
                   const std::vector<lord::PlayerRecord>* records) {
  if (records != nullptr) {
    for (const lord::PlayerRecord& record : *records) {
      if (visit::ShownName(record.Name) == asked) return asked;
    }
  }
  std::string key = asked;
  for (const NameChange& change : changes) {
    if (visit::ShownName(change.old_name) == key) key = visit::ShownName(change.new_name);
  }
  return key;
}

// A name typed at a UTF-8 terminal as the log's code page 437 bytes: each
// character the code page has, its byte; a text that is not such UTF-8
// stays as it is.
std::string AsCp437(std::string_view typed) {
  std::map<std::string, char, std::less<>> bytes;
  for (int b = 0x80; b < 0x100; ++b) {
    bytes.emplace(terminal::Cp437ToUtf8(std::string(1, static_cast<char>(b))),
                  static_cast<char>(b));
  }
  std::string out;
  for (size_t at = 0; at < typed.size();) {
    const auto c = static_cast<unsigned char>(typed[at]);
    if (c < 0x80) {
      out += typed[at++];
      continue;
    }
    const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    const auto found = bytes.find(typed.substr(at, length));
    if (found == bytes.end()) return std::string(typed);
    out += found->second;
    at += length;
  }
  return out;
}

std::string Trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string N(int64_t value) { return std::to_string(value); }

// What a line of the player's own visit adds to its story; empty for none.
std::string PieceOf(const ParsedEvent& event) {
  const auto& n = event.numbers;
  const auto& t = event.texts;
  if (const std::optional<GameLine> game = GameOf(event)) {
    std::string piece = std::string(game->game) + " bet " + N(game->bet) +
                        (game->paid > 0 ? " paid " + N(game->paid) : std::string(" lost"));
    if (game->cut_short) piece += " (cut short)";
    if (!game->played_out_after.empty()) {
      piece += " (played out after " + std::string(game->played_out_after) + ")";
    }
    return piece;
  }
  switch (event.event) {
    case Event::kVisitStarts: {
      constexpr Event kE = Event::kVisitStarts;
      return "bought " + N(n[NumberAt(kE, "coins")]) + " BarCoins for " +
             N(n[NumberAt(kE, "cost")]) + " gold";
    }
    case Event::kPurchase: {
      constexpr Event kE = Event::kPurchase;
      return N(n[NumberAt(kE, "count")]) + " " + Trimmed(t[TextAt(kE, "item")]) + " for " +
             N(n[NumberAt(kE, "coins")]);
    }
    case Event::kNameChange: {
      constexpr Event kE = Event::kNameChange;
      return "name changed to " + t[TextAt(kE, "name")] + " for " + N(n[NumberAt(kE, "coins")]);
    }
    case Event::kClassChange: {
      constexpr Event kE = Event::kClassChange;
      return Trimmed(t[TextAt(kE, "item")]) + " to class " + N(n[NumberAt(kE, "class")]) + " for " +
             N(n[NumberAt(kE, "coins")]);
    }
    case Event::kTrade: {
      constexpr Event kE = Event::kTrade;
      return Trimmed(t[TextAt(kE, "item")]) + " for " + N(n[NumberAt(kE, "gold")]) + " gold, " +
             Trimmed(t[TextAt(kE, "old")]) + " sold for " + N(n[NumberAt(kE, "sold_for")]) +
             " gold";
    }
    case Event::kTradeNoneSold: {
      constexpr Event kE = Event::kTradeNoneSold;
      return Trimmed(t[TextAt(kE, "item")]) + " for " + N(n[NumberAt(kE, "gold")]) + " gold";
    }
    case Event::kSpell: {
      constexpr Event kE = Event::kSpell;
      return "cast " + t[TextAt(kE, "spell")] + " on " + t[TextAt(kE, "victim")] + " for " +
             N(n[NumberAt(kE, "coins")]);
    }
    case Event::kAbandonment: {
      constexpr Event kE = Event::kAbandonment;
      return "cast " + t[TextAt(kE, "spell")] + " on " + t[TextAt(kE, "victim")] + " for " +
             N(n[NumberAt(kE, "coins")]) + ", now level " + N(n[NumberAt(kE, "level")]);
    }
    case Event::kBartender:
      return "drinks " + N(n[NumberAt(Event::kBartender, "coins")]);
    case Event::kChangesBack:
      return "changed back " + N(n[NumberAt(Event::kChangesBack, "coins")]) + " for " +
             N(n[NumberAt(Event::kChangesBack, "gold")]) + " gold";
    case Event::kSaved:
    case Event::kSavedAfter: {
      static constexpr Event kSaves[] = {Event::kSaved, Event::kSavedAfter};
      const int64_t on_hand = n[NumberAt(kSaves, "on_hand")];
      return "bank " + N(n[NumberAt(kSaves, "bank")]) +
             (on_hand != 0 ? ", on hand " + N(on_hand) : std::string());
    }
    default:
      return {};
  }
}

// How a visit ended, as its last line says it.
std::string EndingPiece(const ParsedEvent& event) {
  switch (event.event) {
    case Event::kSaved:
      return "left";
    case Event::kSavedAfter:
      return "saved after " + event.texts[TextAt(Event::kSavedAfter, "how")];
    case Event::kRunTimeError:
      return "run-time error " + N(event.numbers[NumberAt(Event::kRunTimeError, "number")]) + " (" +
             event.texts[TextAt(Event::kRunTimeError, "meaning")] + "), nothing saved";
    case Event::kEnds:
      return "ended: " + event.texts[TextAt(Event::kEnds, "how")];
    default:
      return {};
  }
}

// A visit of the player's being read: its entry, and where in it the
// ending goes once it is known.
struct OpenVisit {
  std::string caller;
  bool ours = false;
  size_t entry = 0;  // in story.entries, when ours
};

class StoryReader {
 public:
  StoryReader(PlayerStory& story, const Timeline& timeline) : story_(story), timeline_(timeline) {}

  void Add(const ParsedLine& line, LinePlace place) {
    if (!story_.since.empty() && line.date < story_.since) return;
    if (line.caller.empty()) return;  // before the node file named the caller
    const ParsedEvent& event = line.event;
    OpenVisit& visit = VisitOf(line, place);
    const bool spell = event.event == Event::kSpell || event.event == Event::kAbandonment;
    static constexpr Event kSpells[] = {Event::kSpell, Event::kAbandonment};
    const std::string& victim = event.texts[TextAt(kSpells, "victim")];
    if (spell && !visit.ours && visit::ShownName(victim) == timeline_.KeyAt(place)) {
      ++story_.spells_received;
      story_.entries.push_back(StoryEntry{
          std::string(line.stamp),
          {"node " + std::string(line.node),
           line.caller + " cast " + event.texts[TextAt(kSpells, "spell")] + " on " + victim +
               (event.event == Event::kAbandonment
                    ? ", now level " + N(event.numbers[NumberAt(Event::kAbandonment, "level")])
                    : std::string())}});
    }
    if (!visit.ours) {
      if (visit::EndingOf(event)) open_.erase(std::string(line.node));
      return;
    }
    std::vector<std::string>& pieces = story_.entries[visit.entry].pieces;
    if (const std::string piece = PieceOf(event); !piece.empty()) pieces.push_back(piece);
    if (visit::EndingOf(event)) {
      pieces[kEndingPiece] = EndingPiece(event);
      open_.erase(std::string(line.node));
    }
  }

 private:
  // pieces: the node, how the visit ended, the name it went under when not
  // the story's, then what it did.
  static constexpr size_t kEndingPiece = 1;

  // The visit the line belongs to, as the ledger reads it: the one open on
  // its node, unless the line starts a new one or names another caller.
  OpenVisit& VisitOf(const ParsedLine& line, LinePlace place) {
    const bool starts = line.event.event == Event::kVisitStarts;
    auto found = open_.find(line.node);
    if (found != open_.end() && (starts || found->second.caller != line.caller)) {
      open_.erase(found);  // its ending piece stays "no end logged"
      found = open_.end();
    }
    if (found != open_.end()) return found->second;
    OpenVisit visit{.caller = line.caller};
    visit.ours = visit::ShownName(line.caller) == timeline_.KeyAt(place);
    if (visit.ours) {
      ++story_.visits;
      visit.entry = story_.entries.size();
      StoryEntry entry{std::string(line.stamp),
                       {"node " + std::string(line.node), "no end logged"}};
      if (line.caller != story_.name) entry.pieces.push_back("as " + line.caller);
      story_.entries.push_back(std::move(entry));
    }
    return open_.emplace(std::string(line.node), std::move(visit)).first->second;
  }

  PlayerStory& story_;
  const Timeline& timeline_;
  std::map<std::string, OpenVisit, std::less<>> open_;  // by node
};

std::string ClassName(int skill_class) {
  switch (skill_class) {
    case 1:
      return " (Death Knights)";
    case 2:
      return " (Mystical)";
    case 3:
      return " (Thieving)";
    default:
      return {};
  }
}

// The record's figures: what LORD shows of a player, and every field the
// bar changes.
std::vector<std::string> RecordPieces(const lord::PlayerRecord& r) {
  // The player file is outside data: its texts show no control byte.
  std::vector<std::string> pieces = {
      terminal::ShownText(r.Name),
      "level " + N(r.Level),
      "gold " + N(r.Gold),
      "bank " + N(r.Bank),
      "forest fights " + N(r.ForestFights),
      "player fights " + N(r.UserFights),
      "hit points " + N(r.HitPoints),
      "strength " + N(r.Strength),
      "defence " + N(r.Defense),
      "charm " + N(r.Charm),
      "gems " + N(r.Gems),
      "experience " + N(r.Experience),
      "weapon " + N(r.WeaponNumber & 0xff) + " " + terminal::ShownText(r.WeaponName),
      "armour " + N(r.ArmorNumber & 0xff) + " " + terminal::ShownText(r.ArmorName),
      "class " + N(r.SkillClass) + ClassName(r.SkillClass),
      "death knight skill " + N(r.DeathKnightSkill),
      "mystical skill " + N(r.MysticalSkill) + " (" + N(r.MysticalToday) + " today)",
      "thieving skill " + N(r.ThievingSkill) + " (" + N(r.ThievingToday) + " today)",
      std::string(r.Sex == 5 ? "female" : "male"),
      std::string(r.HasHorse == 1 ? "a horse" : "no horse"),
      "card games left " + N(r.TableGamesLeft & 0xff),
  };
  if (r.Flirted == 5) pieces.push_back("may flirt again");
  if (r.MasterSeen == 5) pieces.push_back("may see the master again");
  if (r.BardHeard == 5) pieces.push_back("may hear the bard again");
  return pieces;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir.empty() ? "." : dir);
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

// The player file named by tuskden.cfg in `dir`, as found on disk.
std::string PlayerFileOf(platform::FileSystem& fs, std::string_view dir) {
  const std::string config_path = platform::FindOnDisk(fs, JoinPath(dir, visit::kConfigName));
  const visit::BarConfig config = visit::ParseConfig(platform::ReadWholeFile(fs, config_path));
  const std::string lord = platform::AbsoluteDirectory(fs, visit::LordDirectory(config), dir);
  return platform::FindOnDisk(fs, lord::PlayerFileName(lord + "/"));
}

// A sentence in lines of 80 columns broken at its blanks, the lines after
// the first indented; a word too long for a line (a path) is cut only there.
std::string Sentence(std::string_view text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::string out;
  std::string line;
  for (const std::string& word : words) {
    const std::string indent = out.empty() ? "" : "    ";
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kReportWidth) {
      out += (indent + line).substr(0, kReportWidth) + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  const std::string indent = out.empty() ? "" : "    ";
  if (!line.empty()) out += (indent + line).substr(0, kReportWidth) + "\n";
  return out;
}

}  // namespace

PlayerStory StoryOf(const LogTexts& texts, std::string_view name, std::string_view since,
                    const std::vector<lord::PlayerRecord>* records) {
  PlayerStory story;
  story.asked = std::string(name);
  story.since = std::string(since);
  const std::vector<NameChange> changes = NameChanges(texts);
  const std::string now = KeyNow(changes, visit::ShownName(AsCp437(name)), records);
  const Timeline timeline = TimelineOf(changes, now);
  for (const NameChange* change : timeline.followed) {
    story.name_changes.push_back(NameChangeSeen{change->stamp, change->old_name, change->new_name});
  }
  if (records != nullptr) {
    for (size_t i = 0; i < records->size(); ++i) {
      if (visit::ShownName((*records)[i].Name) != now) continue;
      story.record = (*records)[i];
      story.record_number = i + 1;
      break;
    }
  }
  // Told under the record's name, else the last the log gives it.
  if (story.record) {
    story.name = story.record->Name;
  } else if (!story.name_changes.empty()) {
    story.name = story.name_changes.back().new_name;
  } else {
    story.name = story.asked;
    ForEachLine(texts, [&](const ParsedLine& line, LinePlace) {
      if (!line.caller.empty() && visit::ShownName(line.caller) == now) story.name = line.caller;
    });
  }
  StoryReader reader(story, timeline);
  ForEachLine(texts, [&](const ParsedLine& line, LinePlace place) { reader.Add(line, place); });
  return story;
}

PlayerStory ReadStory(platform::FileSystem& fs, std::string_view dir, std::string_view name,
                      std::string_view since) {
  const LogTexts texts = ReadLogTexts(fs, dir);
  std::vector<lord::PlayerRecord> records;
  std::string player_file;
  std::string error;
  try {
    player_file = PlayerFileOf(fs, dir);
    // Read as it stands, without the lock: the story only reads, and a
    // record half written by a node at this moment is one visit's lag.
    records = lord::DecodePlayerFile(platform::ReadWholeFile(fs, player_file));
  } catch (const platform::IoError& failure) {
    // tuskden.cfg, the LORD directory it names, or the player file.
    const std::string what =
        player_file.empty() ? "the player file is not known: " : "the player file ";
    error = what + platform::EscapedPath(failure.path) + " cannot be read (" +
            platform::IoErrorMeaning(failure.number) + ")";
  }
  PlayerStory story = StoryOf(texts, name, since, error.empty() ? &records : nullptr);
  story.player_file = player_file;
  story.record_error = error;
  return story;
}

std::string StoryText(const PlayerStory& story) {
  // What comes from the log and the player file is code page 437; the paths
  // are the system's own, and go as they are.
  using terminal::Cp437ToUtf8;
  std::string out = Cp437ToUtf8("Tuskgrave's Bar: the story of " + story.name) + "\n";
  const auto add = [&out](const std::vector<std::string>& pieces, size_t indent) {
    for (const std::string& line : WrapPieces(pieces, kReportWidth, indent)) {
      out += Cp437ToUtf8(line) + "\n";
    }
  };
  if (!story.name_changes.empty()) {
    std::vector<std::string> names = {"Names: " + story.name_changes.front().old_name};
    for (const NameChangeSeen& change : story.name_changes) {
      names.push_back("renamed " + change.new_name + " " + change.stamp);
    }
    add(names, 4);
  }
  add({"Visits: " + N(story.visits) + (story.since.empty() ? "" : " since " + story.since) +
       ", spells cast on the player: " + N(story.spells_received)},
      4);
  for (const StoryEntry& entry : story.entries) {
    std::vector<std::string> pieces = {entry.stamp};
    pieces.insert(pieces.end(), entry.pieces.begin(), entry.pieces.end());
    add(pieces, 4);
  }
  out += "\n";
  const std::string path = platform::EscapedPath(story.player_file);
  if (!story.record_error.empty()) {
    out += Sentence("Now: " + story.record_error + ".");
  } else if (!story.record) {
    out += Sentence("Now: no record in the player file " + path + " carries the name " +
                    Cp437ToUtf8(story.name) + ".");
  } else {
    out += Sentence("Now, as record " + N(static_cast<int64_t>(story.record_number)) + " of " +
                    path + " stands (read without the lock):");
    add(RecordPieces(*story.record), 4);
  }
  return out;
}

std::string NotFoundLine(const PlayerStory& story, std::string_view dir) {
  std::string where = "the log in " + platform::EscapedPath(dir);
  where += story.record_error.empty()
               ? " nor the player file " + platform::EscapedPath(story.player_file)
               : " (and " + story.record_error + ")";
  return "tuskden: no player \"" + platform::EscapedPath(story.asked) + "\" in " + where + ".";
}

}  // namespace tusk::report
