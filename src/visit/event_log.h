// The sysop's log of a visit, "tuskden.log" in the module's directory: one
// line per event,
//
//   <local date and time with offset> node <n> "<caller>": <event>
//
// for a sysop to grep (who cast a spell on whom, where the gold went, how a
// visit ended) and for `tuskden --report` to read back. Logging never ends,
// slows or changes a visit: a log that cannot be written is reported once
// on standard error and the visit goes on without it.
//
// Every event has one shape, a row of kEventShapes: fixed words, and fields
// in braces, each with its kind and its name ({n:bet}), by which the reader
// takes it (NumberAt, TextAt). {n} is a whole number; {t} is free text (a caller's, victim's
// or item's name, a path), written in double quotes with `"` and `\`
// escaped, so a name holding ": " or " for " cannot be mistaken for the
// words around it; {w} is one of the program's own words (a game, a spell,
// how a visit ended), which never hold `"`, `\` or ": ", written as it is.
// The writer (LogEvent) and the reader (ParseLogLine) go by the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/run_end.h"

namespace tusk::visit {

struct Visit;

inline constexpr char kLogName[] = "tuskden.log";

// Where the lines of a visit go and what each one starts with. Plain data:
// a test sets path to a file of its own and reads it, or leaves it empty.
struct EventLog {
  std::string path;       // the log's absolute path; empty: nothing is logged
  std::string node;       // the node number, as LORD gave it
  std::string caller;     // the caller's name as the node file gives it; empty until read
  bool reported = false;  // a failure to write it was reported on standard error
};

enum class Event : uint8_t {
  kVisitStarts,
  kNameChange,
  kClassChange,
  kPurchase,
  kTrade,
  kTradeNoneSold,
  kGameLostCutShort,
  kGamePaidCutShort,
  kGameLostPlayedOut,
  kGamePaidPlayedOut,
  kGameLost,
  kGamePaid,
  kAbandonment,
  kSpell,
  kBartender,
  kChangesBack,
  kSavedWith,
  kSaved,
  kSavedAfter,
  kRunTimeError,
  kEnds,
};

struct EventShape {
  Event event;
  std::string_view pattern;
};

// In the reader's order, the first that reads a text whole is its shape:
// of two shapes that share their start, the longer comes first where a
// free text of an earlier version's line could swallow its end, and the
// run-time error before the plain end it would otherwise be read as; the
// games, which start with their word, come last (checked when built,
// ShapesInOrder in event_log.cc).
inline constexpr EventShape kEventShapes[] = {
    // The exchange at the door (the bank's gold is on hand by then): gold on
    // hand, BarCoins bought, the gold they cost.
    {Event::kVisitStarts,
     "visit starts: {n:gold} gold on hand, {n:coins} BarCoins bought for {n:cost} gold"},
    // A purchase at the black market: count, item, BarCoins; the name
    // change and the skill change say what they changed to.
    {Event::kNameChange,
     "black market: {n:count} {t:item} for {n:coins} BarCoins, new name {t:name}"},
    {Event::kClassChange,
     "black market: {n:count} {t:item} for {n:coins} BarCoins, class {n:class}"},
    {Event::kPurchase, "black market: {n:count} {t:item} for {n:coins} BarCoins"},
    // A weapon or armour trade, paid in gold: the new one, its gold, the
    // old one and what it sold for.
    {Event::kTrade,
     "black market: 1 {t:item} for {n:gold} gold, {t:old} sold for {n:sold_for} gold"},
    {Event::kTradeNoneSold, "black market: 1 {t:item} for {n:gold} gold, none sold"},
    // A spell: the spell, the victim, its price; an Abandonment the level
    // it raised the victim to.
    {Event::kAbandonment,
     "witch: {w:spell} on {t:victim} for {n:coins} BarCoins, now level {n:level}"},
    {Event::kSpell, "witch: {w:spell} on {t:victim} for {n:coins} BarCoins"},
    {Event::kBartender, "bartender: {n:coins} BarCoins spent"},
    // The exchange on the way out, or of the coins in hand of a visit cut
    // short: BarCoins, the gold the record took.
    {Event::kChangesBack, "changes back {n:coins} BarCoins for {n:gold} gold"},
    // The caller's record written during the visit, as leaving then would
    // write it, with a spell or a name change: what it holds, gold in the
    // bank, gold on hand (a visit killed afterwards ends with this).
    {Event::kSavedWith, "saved with {w:what}: {n:bank} gold in the bank, {n:on_hand} on hand"},
    // The record written back: gold in the bank, gold on hand.
    {Event::kSaved, "visit ends, saved: {n:bank} gold in the bank, {n:on_hand} on hand"},
    {Event::kSavedAfter,
     "visit ends, saved after {w:how}: {n:bank} gold in the bank, {n:on_hand} on hand"},
    // Nothing saved: the error's number, its meaning, the file.
    {Event::kRunTimeError, "visit ends: run-time error {n:number} ({w:meaning}) on {t:file}"},
    // Nothing saved: how the run ended (a RunEnd's reason).
    {Event::kEnds, "visit ends: {w:how}"},
    // A game at the table: the game, the bet, the prize paid, the balance
    // after; a game played out with the safe answers after a cut says which
    // (as the save's line says it). Earlier versions forfeited a game the
    // visit's end cut short: their lines are still read.
    {Event::kGameLost, "{w:game}: bet {n:bet}, lost, balance {n:balance} BarCoins"},
    {Event::kGamePaid, "{w:game}: bet {n:bet}, paid {n:paid}, balance {n:balance} BarCoins"},
    {Event::kGameLostPlayedOut,
     "{w:game}: bet {n:bet}, lost, balance {n:balance} BarCoins, played out after {w:how}"},
    {Event::kGamePaidPlayedOut,
     "{w:game}: bet {n:bet}, paid {n:paid}, balance {n:balance} BarCoins, "
     "played out after {w:how}"},
    {Event::kGameLostCutShort,
     "{w:game}: bet {n:bet}, lost, balance {n:balance} BarCoins, cut short"},
    {Event::kGamePaidCutShort,
     "{w:game}: bet {n:bet}, paid {n:paid}, balance {n:balance} BarCoins, cut short"},
};

inline constexpr size_t kMostFields = 4;  // of either kind, in any shape

constexpr std::string_view PatternOf(Event event) {
  for (const EventShape& shape : kEventShapes) {
    if (shape.event == event) return shape.pattern;
  }
  return {};
}

// Whether values whose kinds are `numbers` (true: a number, false: a text)
// fill the fields of `pattern`, in order.
constexpr bool ValuesFit(std::string_view pattern, std::initializer_list<bool> numbers) {
  const bool* next = numbers.begin();
  for (size_t at = pattern.find('{'); at != std::string_view::npos;
       at = pattern.find('{', at + 1)) {
    if (next == numbers.end() || *next != (pattern[at + 1] == 'n')) return false;
    ++next;
  }
  return next == numbers.end();
}

// The place of the field `name` of `event`'s shape among the fields of its
// kind, in ParsedEvent's numbers ({n}) or texts ({t}, {w}); npos for a
// name the shape has not, or one of the other kind.
constexpr size_t FieldPlace(Event event, std::string_view name, bool number) {
  const std::string_view pattern = PatternOf(event);
  size_t place = 0;
  for (size_t at = pattern.find('{'); at != std::string_view::npos;
       at = pattern.find('{', at + 1)) {
    const size_t close = pattern.find('}', at);
    if ((pattern[at + 1] == 'n') != number) continue;
    if (pattern.substr(at + 3, close - at - 3) == name) return place;
    ++place;
  }
  return std::string_view::npos;
}

// Where a read event's field `name` is: event.numbers[NumberAt(Event::kX,
// "bet")], event.texts[TextAt(Event::kX, "game")]. A name the shape has not
// does not build.
consteval size_t NumberAt(Event event, std::string_view name) {
  const size_t place = FieldPlace(event, name, true);
  if (place == std::string_view::npos) throw "no number field of that name in the event's shape";
  return place;
}
consteval size_t TextAt(Event event, std::string_view name) {
  const size_t place = FieldPlace(event, name, false);
  if (place == std::string_view::npos) throw "no text field of that name in the event's shape";
  return place;
}
// The same for events read alike, where the field stands at one place in each.
// (FieldPlace within: clang 14 refuses a consteval call on a parameter.)
template <size_t kCount>
consteval size_t NumberAt(const Event (&events)[kCount], std::string_view name) {
  const size_t place = FieldPlace(events[0], name, true);
  if (place == std::string_view::npos) throw "no number field of that name in the event's shape";
  for (const Event event : events) {
    if (FieldPlace(event, name, true) != place) throw "the field stands at different places";
  }
  return place;
}
template <size_t kCount>
consteval size_t TextAt(const Event (&events)[kCount], std::string_view name) {
  const size_t place = FieldPlace(events[0], name, false);
  if (place == std::string_view::npos) throw "no text field of that name in the event's shape";
  for (const Event event : events) {
    if (FieldPlace(event, name, false) != place) throw "the field stands at different places";
  }
  return place;
}

// One value of an event's field: a number for {n}, a text for {t} and {w}.
struct EventValue {
  EventValue(int64_t value) : is_number(true), number(value) {}
  EventValue(std::string_view value) : text(value) {}
  EventValue(const char* value) : text(value) {}
  EventValue(const std::string& value) : text(value) {}
  bool is_number = false;
  int64_t number = 0;
  std::string_view text;
};

// The event's text: its pattern with the values in its fields. Values that
// do not fit leave a field as "?" (LogEvent checks them when built).
std::string EventText(Event event, std::span<const EventValue> values);
inline std::string EventText(Event event, std::initializer_list<EventValue> values) {
  return EventText(event, std::span<const EventValue>(values.begin(), values.size()));
}

// The line for the event text `event` at `when`, its line end included;
// the caller quoted, "-" before the node file is read; control bytes
// anywhere in it (the caller's name, a victim's) show as ".".
std::string LogLine(const EventLog& log, std::string_view event, std::time_t when);

// Appends the line for an event text, now, to the visit's log. LogEvent
// below is the way in.
void LogEventText(Visit& visit, std::string_view event);

// Appends `event` with its values, now, to the visit's log:
//   LogEvent<Event::kBartender>(visit, spent);
// The values' kinds are checked against the event's shape when built.
template <Event kEvent, typename... Values>
void LogEvent(Visit& visit, const Values&... values) {
  static_assert(ValuesFit(PatternOf(kEvent), {std::is_arithmetic_v<Values>...}),
                "the values do not fit the event's shape in kEventShapes");
  LogEventText(visit, EventText(kEvent, {EventValue(values)...}));
}

// How a visit that `reason` (a RunEnd's) cut short ended, as the line of
// its save says it (kEndings): "a hang-up", "the time limit", ...; a reason
// of no such end, "the run ended (<its words>)".
std::string CutShortHow(platform::EndReason reason);

// --- reading the log back ---------------------------------------------------

// An event read back: the numbers of its {n} fields and the texts of its
// {t} and {w} fields, each kind in the order of the pattern.
struct ParsedEvent {
  Event event = Event::kEnds;
  std::array<int64_t, kMostFields> numbers{};
  std::array<std::string, kMostFields> texts;
};

// The event of an event text; `quoted` false reads the lines of earlier
// versions, whose free texts were not quoted: there a text ends at any
// place where the rest still fits the shape, and a text that could end at
// two places is not read.
std::optional<ParsedEvent> ParseEvent(std::string_view text, bool quoted = true);

struct ParsedLine {
  std::string_view stamp;  // "2026-12-18 18:37:54 +0000"
  std::string_view date;   // "2026-12-18", the local date of the stamp
  std::string_view node;
  std::string caller;         // empty: the line says "-", no caller known yet
  bool older_format = false;  // a line of an earlier version, without quotes
  ParsedEvent event;
};

// A line of the log, its line end taken off. Nothing is read from a line
// with a control byte, one that fits no shape, or one of an earlier
// version that could be read in two ways.
std::optional<ParsedLine> ParseLogLine(std::string_view line);
// The same into `out`, whose texts keep their room from line to line;
// false for a line not read (`out` then holds no reading).
bool ReadLogLine(std::string_view line, ParsedLine& out);

// The report's column (kEndings) of the event of a visit's end; nullopt for
// the other events. An end whose words no row has is an error.
std::optional<platform::Ending> EndingOf(const ParsedEvent& event);

}  // namespace tusk::visit
