#include "visit/event_log.h"

#include <unistd.h>

#include "platform/errors.h"
#include "platform/log_file.h"
#include "terminal/text.h"
#include "visit/visit.h"

namespace tusk::visit {
namespace {

// "2026-12-18 18:30:05 +0000", in the machine's local time.
std::string LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string(text, n);
}

// One write, so that the report is not torn by the kit's own lines; a
// terminal in raw mode needs the carriage return.
void Report(const EventLog& log, const std::string& failure) {
  const std::string line = "tuskden: the log " + platform::EscapedPath(log.path) +
                           " cannot be written (" + failure + "); the visit goes on without it." +
                           (isatty(2) ? "\r\n" : "\n");
  [[maybe_unused]] const ssize_t ignored = write(2, line.data(), line.size());
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// The ends that cut a visit short, as RunEnd names them (terminal/door_kit.cc),
// and as the line of the save says them.
constexpr struct {
  std::string_view reason, how;
} kCutShorts[] = {
    {"hang-up", "a hang-up"},
    {"time limit", "the time limit"},
    {"idle time-out", "an idle time-out"},
    {"stop request", "a stop request"},
};

// The reasons of a visit that ended before the bar (bar/bar.cc, main/visit_run.cc).
constexpr std::string_view kTooTired = "too tired for the walk";
constexpr std::string_view kTurnedAway = "turned away";

// --- reading -----------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text in double quotes at the start of `text`, as AppendQuoted wrote it:
// the bytes it took, 0 when there is none.
size_t ReadQuoted(std::string_view text, std::string& value) {
  if (!text.starts_with('"')) return 0;
  value.clear();
  for (size_t at = 1; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') return at + 1;
    if (c == '\\') {
      if (++at >= text.size()) return 0;
      c = text[at];
      if (c != '"' && c != '\\') return 0;
    }
    value += c;
  }
  return 0;
}

// Reads the shape's fields against a text. The quoted grammar reads in one
// pass; the unquoted one of earlier versions tries each place where a free
// text may end and counts the readings, so that a line readable in two
// ways is not read at all.
class ShapeReader {
 public:
  explicit ShapeReader(bool quoted) : quoted_(quoted) {}

  // The number of readings of `text` (0, 1, or 2 for "more than one"); the
  // first one in `found`.
  int Read(std::string_view pattern, std::string_view text, ParsedEvent& found) {
    found_ = &found;
    readings_ = 0;
    Step(pattern, text, 0, 0);
    return readings_;
  }

 private:
  void Step(std::string_view pattern, std::string_view text, size_t n_count, size_t t_count) {
    if (readings_ > 1) return;
    const size_t brace = pattern.find('{');
    const std::string_view literal = pattern.substr(0, brace);
    if (!text.starts_with(literal)) return;
    text.remove_prefix(literal.size());
    if (brace == std::string_view::npos) {
      if (text.empty() && ++readings_ == 1) *found_ = work_;
      return;
    }
    const char kind = pattern[brace + 1];
    pattern.remove_prefix(brace + 3);
    // The words up to the next field, which a field's value runs up to.
    const std::string_view next = pattern.substr(0, pattern.find('{'));
    if (kind == 'n') {
      size_t end = text.starts_with('-') ? 1 : 0;
      const size_t digits_from = end;
      while (end < text.size() && IsDigit(text[end])) ++end;
      const size_t digits = end - digits_from;
      if (digits == 0 || digits > 18) return;
      int64_t value = 0;
      for (size_t i = digits_from; i < end; ++i) value = value * 10 + (text[i] - '0');
      work_.numbers[n_count] = digits_from == 1 ? -value : value;
      Step(pattern, text.substr(end), n_count + 1, t_count);
    } else if (kind == 'w') {
      // A word runs up to the first place the next words stand.
      const size_t end = next.empty() ? text.size() : text.find(next);
      if (end == 0 || end == std::string_view::npos) return;
      const std::string_view word = text.substr(0, end);
      if (word.find_first_of("\"\\") != std::string_view::npos) return;
      if (word.find(": ") != std::string_view::npos) return;
      work_.texts[t_count].assign(word);
      Step(pattern, text.substr(end), n_count, t_count + 1);
    } else if (quoted_) {
      const size_t used = ReadQuoted(text, work_.texts[t_count]);
      if (used == 0) return;
      Step(pattern, text.substr(used), n_count, t_count + 1);
    } else {
      // A text of an earlier version: every place the next words stand.
      if (next.empty()) {
        if (text.empty()) return;
        work_.texts[t_count].assign(text);
        Step(pattern, {}, n_count, t_count + 1);
        return;
      }
      for (size_t end = text.find(next, 1); end != std::string_view::npos && readings_ < 2;
           end = text.find(next, end + 1)) {
        work_.texts[t_count].assign(text.substr(0, end));
        Step(pattern, text.substr(end), n_count, t_count + 1);
      }
    }
  }

  bool quoted_;
  ParsedEvent work_;
  ParsedEvent* found_ = nullptr;
  int readings_ = 0;
};

// The readings of an event text by the first shape that reads it (0 none,
// 1, or 2 for more than one). With both grammars, each shape is tried in
// the quoted one first: an earlier version's run-time error, its path
// unquoted, is read as that, not as a plain end of unknown words.
int ReadEvent(std::string_view text, bool quoted, bool unquoted, ParsedEvent& found,
              bool* older = nullptr) {
  ShapeReader quoted_reader(true), unquoted_reader(false);
  for (const EventShape& shape : kEventShapes) {
    int readings = quoted ? quoted_reader.Read(shape.pattern, text, found) : 0;
    if (readings == 0 && unquoted) {
      readings = unquoted_reader.Read(shape.pattern, text, found);
      if (readings > 0 && older != nullptr) *older = true;
    }
    if (readings > 0) {
      found.event = shape.event;
      return readings;
    }
  }
  return 0;
}

// "2026-12-18 18:37:54 +0000": digits where the pattern has 'd'.
constexpr std::string_view kStampShape = "dddd-dd-dd dd:dd:dd +dddd";

bool IsStamp(std::string_view text) {
  if (text.size() < kStampShape.size()) return false;
  for (size_t i = 0; i < kStampShape.size(); ++i) {
    const char want = kStampShape[i];
    const char c = text[i];
    if (want == 'd' ? !IsDigit(c) : want == '+' ? c != '+' && c != '-' : c != want) return false;
  }
  return true;
}

}  // namespace

std::string EventText(Event event, std::span<const EventValue> values) {
  const std::string_view pattern = PatternOf(event);
  std::string out;
  out.reserve(pattern.size() + 32);
  auto value = values.begin();
  for (size_t at = 0; at < pattern.size();) {
    const size_t brace = pattern.find('{', at);
    out.append(pattern.substr(at, brace - at));
    if (brace == std::string_view::npos) break;
    const char kind = pattern[brace + 1];
    at = brace + 3;
    if (value == values.end() || value->is_number != (kind == 'n')) {
      out += '?';
      continue;
    }
    if (kind == 'n') {
      out += std::to_string(value->number);
    } else if (kind == 't') {
      AppendQuoted(out, value->text);
    } else {
      out.append(value->text);
    }
    ++value;
  }
  return out;
}

std::string LogLine(const EventLog& log, std::string_view event, std::time_t when) {
  std::string caller;
  if (log.caller.empty()) {
    caller = "-";
  } else {
    AppendQuoted(caller, log.caller);
  }
  return LocalTime(when) + " node " + terminal::ShownText(log.node) + " " +
         terminal::ShownText(caller) + ": " + terminal::ShownText(event) + "\n";
}

void LogEventText(Visit& visit, std::string_view event) {
  EventLog& log = visit.Log;
  if (log.path.empty()) return;
  const std::string failure =
      platform::AppendLogLine(log.path, LogLine(log, event, std::time(nullptr)));
  if (failure.empty() || log.reported) return;
  log.reported = true;
  Report(log, failure);
}

std::string CutShortHow(std::string_view reason) {
  for (const auto& row : kCutShorts) {
    if (reason == row.reason) return std::string(row.how);
  }
  return "the run ended (" + std::string(reason) + ")";
}

std::optional<ParsedEvent> ParseEvent(std::string_view text, bool quoted) {
  ParsedEvent found;
  if (ReadEvent(text, quoted, !quoted, found) != 1) return std::nullopt;
  return found;
}

std::optional<ParsedLine> ParseLogLine(std::string_view line) {
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
  }
  if (!IsStamp(line)) return std::nullopt;
  ParsedLine out;
  out.stamp = line.substr(0, kStampShape.size());
  out.date = line.substr(0, 10);
  std::string_view rest = line.substr(kStampShape.size());
  if (!rest.starts_with(" node ")) return std::nullopt;
  rest.remove_prefix(6);
  size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  if (digits == 0 || digits >= rest.size() || rest[digits] != ' ') return std::nullopt;
  out.node = rest.substr(0, digits);
  rest.remove_prefix(digits + 1);

  if (rest.starts_with('"')) {
    const size_t used = ReadQuoted(rest, out.caller);
    if (used == 0) return std::nullopt;
    rest.remove_prefix(used);
    if (!rest.starts_with(": ") || ReadEvent(rest.substr(2), true, false, out.event) != 1) {
      return std::nullopt;
    }
    return out;
  }
  // No caller yet: a line of either version.
  if (rest.starts_with("-: ")) {
    if (ReadEvent(rest.substr(3), true, true, out.event, &out.older_format) != 1) {
      return std::nullopt;
    }
    return out;
  }
  // An earlier version's line: the caller without quotes, up to a ": ".
  // Read only when just one place there gives a caller and an event.
  out.older_format = true;
  int readings = 0;
  ParsedEvent event;
  for (size_t colon = rest.find(": ", 1); colon != std::string_view::npos && readings < 2;
       colon = rest.find(": ", colon + 1)) {
    const int here = ReadEvent(rest.substr(colon + 2), false, true, event);
    if (here == 0) continue;
    readings += here;
    if (readings == 1) {
      out.caller.assign(rest.substr(0, colon));
      out.event = event;
    }
  }
  if (readings != 1) return std::nullopt;
  return out;
}

std::optional<Ending> EndingOf(const ParsedEvent& event) {
  switch (event.event) {
    case Event::kSaved:
      return Ending::kLeft;
    case Event::kSavedAfter:
      return Ending::kCutOff;
    case Event::kRunTimeError:
      return Ending::kError;
    case Event::kEnds: {
      const std::string& reason = event.texts[0];
      for (const auto& row : kCutShorts) {
        if (reason == row.reason) return Ending::kCutOff;
      }
      if (reason == kTooTired || reason.starts_with(kTurnedAway)) return Ending::kTurnedAway;
      return Ending::kError;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tusk::visit
