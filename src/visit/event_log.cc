#include "visit/event_log.h"

#include <unistd.h>

#include <bit>
#include <cstring>
#include <ctime>

#include "platform/errors.h"
#include "platform/log_file.h"
#include "terminal/text.h"
#include "visit/visit.h"

namespace tusk::visit {
namespace {

void AppendDigits(std::string& out, long value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < width);
  while (n > 0) out += digits[--n];
}

// "2026-12-18 18:30:05 +0000", in the machine's local time. Put together by
// hand: strftime would bring pages of the C library in for one line.
std::string LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  std::string text;
  AppendDigits(text, local.tm_year + 1900L, 4);
  text += '-';
  AppendDigits(text, local.tm_mon + 1, 2);
  text += '-';
  AppendDigits(text, local.tm_mday, 2);
  text += ' ';
  AppendDigits(text, local.tm_hour, 2);
  text += ':';
  AppendDigits(text, local.tm_min, 2);
  text += ':';
  AppendDigits(text, local.tm_sec, 2);
  const long offset_minutes = local.tm_gmtoff / 60;
  text += offset_minutes < 0 ? " -" : " +";
  const long away = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  AppendDigits(text, away / 60, 2);
  AppendDigits(text, away % 60, 2);
  return text;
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

// --- reading -----------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte LogLine never writes: below 0x20, or DEL.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Whether a {w} field's value is one: no quote, no backslash, no ": ", no
// control byte.
bool IsWord(std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '"' || c == '\\' || (c == ':' && i + 1 < word.size() && word[i + 1] == ' ') ||
        IsControl(c)) {
      return false;
    }
  }
  return true;
}

// A text in double quotes at the start of `text`, as AppendQuoted wrote it:
// the bytes it took, 0 when there is none (or it holds a control byte).
size_t ReadQuoted(std::string_view text, std::string& value) {
  if (!text.starts_with('"')) return 0;
  value.clear();
  for (size_t at = 1;;) {
    size_t stop = at;
    while (stop < text.size() && text[stop] != '"' && text[stop] != '\\') {
      if (IsControl(text[stop])) return 0;
      ++stop;
    }
    if (stop == text.size()) return 0;
    value.append(text.substr(at, stop - at));
    if (text[stop] == '"') return stop + 1;
    // A backslash: the quote or backslash after it, as it is.
    if (stop + 1 >= text.size() || (text[stop + 1] != '"' && text[stop + 1] != '\\')) return 0;
    value += text[stop + 1];
    at = stop + 2;
  }
}

// A shape taken apart once, when the program is built: its fixed words
// and its fields in turn.
struct Piece {
  std::string_view words;  // before the field
  char field = 0;          // 'n', 't' or 'w'; 0: the end of the shape
};
inline constexpr size_t kMostPieces = 2 * kMostFields + 1;
struct CompiledShape {
  Event event = Event::kEnds;
  std::array<Piece, kMostPieces> pieces{};
};

constexpr CompiledShape Compile(const EventShape& shape) {
  CompiledShape out{.event = shape.event};
  std::string_view pattern = shape.pattern;
  for (Piece& piece : out.pieces) {
    const size_t brace = pattern.find('{');
    piece.words = pattern.substr(0, brace);
    if (brace == std::string_view::npos) break;
    piece.field = pattern[brace + 1];
    pattern.remove_prefix(pattern.find('}', brace) + 1);
  }
  return out;
}

constexpr auto kCompiledShapes = [] {
  std::array<CompiledShape, std::size(kEventShapes)> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = Compile(kEventShapes[i]);
  return out;
}();

// Every shape ends within its pieces, and its fields fit ParsedEvent.
constexpr bool ShapesFit() {
  for (const CompiledShape& shape : kCompiledShapes) {
    size_t numbers = 0, texts = 0;
    bool ended = false;
    for (const Piece& piece : shape.pieces) {
      if (piece.field == 0) {
        ended = true;
        break;
      }
      (piece.field == 'n' ? numbers : texts) += 1;
    }
    if (!ended || numbers > kMostFields || texts > kMostFields) return false;
  }
  return true;
}
static_assert(ShapesFit(), "a shape of kEventShapes has more fields than ParsedEvent holds");

// Every field has a name of its own among the fields of its kind
// ("{n:bet}"), by which the reader takes it.
constexpr bool FieldsNamed() {
  for (const EventShape& shape : kEventShapes) {
    size_t numbers = 0, texts = 0;
    for (size_t at = shape.pattern.find('{'); at != std::string_view::npos;
         at = shape.pattern.find('{', at + 1)) {
      const size_t close = shape.pattern.find('}', at);
      const char kind = shape.pattern[at + 1];
      if (close == std::string_view::npos || close < at + 4 || shape.pattern[at + 2] != ':' ||
          (kind != 'n' && kind != 't' && kind != 'w')) {
        return false;
      }
      size_t& count = kind == 'n' ? numbers : texts;
      const std::string_view name = shape.pattern.substr(at + 3, close - at - 3);
      if (FieldPlace(shape.event, name, kind == 'n') != count++) return false;
    }
  }
  return true;
}
static_assert(FieldsNamed(), "kEventShapes: each field {kind:name}, its name once in its shape");

// Whether the pieces of `a` and `b` agree before piece `end`: the same
// words and the same kind of field.
constexpr bool SameUpTo(const CompiledShape& a, const CompiledShape& b, size_t end) {
  for (size_t i = 0; i < end; ++i) {
    if (a.pieces[i].words != b.pieces[i].words || a.pieces[i].field != b.pieces[i].field) {
      return false;
    }
  }
  return true;
}

constexpr size_t EndPiece(const CompiledShape& shape) {
  size_t end = 0;
  while (shape.pieces[end].field != 0) ++end;
  return end;
}

// Whether `earlier`, tried first, could take the lines of `later` for its
// own: `later` is `earlier` and more, and `earlier` holds a free text that
// an earlier version's unquoted line lets run over the rest; or `earlier`
// ends in a text or a word, which reads the whole rest, and `later` starts
// with the words before it.
constexpr bool Shadows(const CompiledShape& earlier, const CompiledShape& later) {
  const size_t end = EndPiece(earlier);
  bool free_text = false;
  for (size_t i = 0; i < end; ++i) free_text = free_text || earlier.pieces[i].field == 't';
  if (free_text && SameUpTo(earlier, later, end) &&
      later.pieces[end].words.starts_with(earlier.pieces[end].words) &&
      (later.pieces[end].field != 0 ||
       later.pieces[end].words.size() > earlier.pieces[end].words.size())) {
    return true;
  }
  if (end == 0 || !earlier.pieces[end].words.empty()) return false;
  return SameUpTo(earlier, later, end - 1) &&
         later.pieces[end - 1].words.starts_with(earlier.pieces[end - 1].words);
}

// The order of kEventShapes, in which the reader tries them: no shape
// shadows one after it, and the shapes that start with a field (the games)
// come after every shape that starts with words.
constexpr bool ShapesInOrder() {
  bool field_first_seen = false;
  for (size_t i = 0; i < kCompiledShapes.size(); ++i) {
    const bool field_first = kCompiledShapes[i].pieces[0].words.empty();
    if (field_first_seen && !field_first) return false;
    field_first_seen = field_first_seen || field_first;
    for (size_t j = i + 1; j < kCompiledShapes.size(); ++j) {
      if (Shadows(kCompiledShapes[i], kCompiledShapes[j])) return false;
    }
  }
  return true;
}
static_assert(ShapesInOrder(),
              "kEventShapes: a shape the reader would take for an earlier one's comes first");

// For each first byte of an event text, the shapes that may read it (a bit
// per row of kCompiledShapes): those whose words start with that byte, and
// those that start with a field.
constexpr auto kShapesByFirstByte = [] {
  static_assert(std::size(kCompiledShapes) <= 32);
  std::array<uint32_t, 256> out{};
  for (size_t i = 0; i < kCompiledShapes.size(); ++i) {
    const std::string_view words = kCompiledShapes[i].pieces[0].words;
    for (size_t byte = 0; byte < out.size(); ++byte) {
      if (words.empty() || static_cast<unsigned char>(words[0]) == byte) out[byte] |= 1u << i;
    }
  }
  return out;
}();

bool StartsWith(std::string_view text, std::string_view words) {
  return text.size() >= words.size() && (words.empty() || text[0] == words[0]) &&
         text.starts_with(words);
}

// Reads the shape's fields against a text. The quoted grammar reads in one
// pass, straight into the result; the unquoted one of earlier versions
// tries each place where a free text may end and counts the readings, so
// that a line readable in two ways is not read at all.
class ShapeReader {
 public:
  ShapeReader(bool quoted, ParsedEvent& found)
      : quoted_(quoted), found_(found), work_(quoted ? found : unquoted_work_) {}

  // The number of readings of `text` (0, 1, or 2 for "more than one"); the
  // first one in `found`.
  int Read(const CompiledShape& shape, std::string_view text) {
    readings_ = 0;
    Step(shape.pieces.data(), text, 0, 0);
    return readings_;
  }

 private:
  void Step(const Piece* piece, std::string_view text, size_t n_count, size_t t_count) {
    if (!StartsWith(text, piece->words)) return;
    text.remove_prefix(piece->words.size());
    if (piece->field == 0) {
      if (text.empty() && ++readings_ == 1 && !quoted_) found_ = work_;
      return;
    }
    // The words up to the next field, which a field's value runs up to.
    const std::string_view next = piece[1].words;
    if (piece->field == 'n') {
      const size_t digits_from = text.starts_with('-') ? 1 : 0;
      size_t end = digits_from;
      int64_t value = 0;
      for (; end < text.size() && IsDigit(text[end]); ++end) {
        // 18 digits at most: a longer number is no log's.
        if (end - digits_from == 18) return;
        value = value * 10 + (text[end] - '0');
      }
      if (end == digits_from) return;
      work_.numbers[n_count] = digits_from == 1 ? -value : value;
      Step(piece + 1, text.substr(end), n_count + 1, t_count);
    } else if (piece->field == 'w') {
      // A word runs up to the first place the next words stand.
      const size_t end = next.empty() ? text.size() : text.find(next);
      if (end == 0 || end == std::string_view::npos) return;
      const std::string_view word = text.substr(0, end);
      if (!IsWord(word)) return;
      work_.texts[t_count].assign(word);
      Step(piece + 1, text.substr(end), n_count, t_count + 1);
    } else if (quoted_) {
      const size_t used = ReadQuoted(text, work_.texts[t_count]);
      if (used == 0) return;
      Step(piece + 1, text.substr(used), n_count, t_count + 1);
    } else if (next.empty()) {
      // A text of an earlier version at the end: the rest.
      if (text.empty()) return;
      work_.texts[t_count].assign(text);
      Step(piece + 1, {}, n_count, t_count + 1);
    } else {
      // A text of an earlier version: every place the next words stand.
      for (size_t end = text.find(next, 1); end != std::string_view::npos && readings_ < 2;
           end = text.find(next, end + 1)) {
        work_.texts[t_count].assign(text.substr(0, end));
        Step(piece + 1, text.substr(end), n_count, t_count + 1);
      }
    }
  }

  bool quoted_;
  ParsedEvent& found_;
  ParsedEvent unquoted_work_;
  ParsedEvent& work_;  // found_ itself in the quoted grammar
  int readings_ = 0;
};

// The readings of an event text by the first shape that reads it (0 none,
// 1, or 2 for more than one). With both grammars, each shape is tried in
// the quoted one first: an earlier version's run-time error, its path
// unquoted, is read as that, not as a plain end of unknown words.
int ReadEvent(std::string_view text, bool quoted, bool unquoted, ParsedEvent& found,
              bool* older = nullptr) {
  std::optional<ShapeReader> quoted_reader, unquoted_reader;
  if (quoted) quoted_reader.emplace(true, found);
  if (unquoted) unquoted_reader.emplace(false, found);
  if (text.empty()) return 0;
  // Most shapes are told apart by their first letter; the rest in order.
  for (uint32_t shapes = kShapesByFirstByte[static_cast<unsigned char>(text[0])]; shapes != 0;
       shapes &= shapes - 1) {
    const CompiledShape& shape = kCompiledShapes[static_cast<size_t>(std::countr_zero(shapes))];
    int readings = quoted ? quoted_reader->Read(shape, text) : 0;
    if (readings == 0 && unquoted) {
      readings = unquoted_reader->Read(shape, text);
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

// The places of the stamp's digits, and of its fixed characters.
constexpr auto kStampDigits = [] {
  std::array<uint8_t, 18> at{};
  size_t n = 0;
  for (size_t i = 0; i < kStampShape.size(); ++i) {
    if (kStampShape[i] == 'd') at[n++] = static_cast<uint8_t>(i);
  }
  return at;
}();

bool IsStamp(std::string_view text) {
  if (text.size() < kStampShape.size()) return false;
  for (const uint8_t at : kStampDigits) {
    if (!IsDigit(text[at])) return false;
  }
  return text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
         text[16] == ':' && text[19] == ' ' && (text[20] == '+' || text[20] == '-');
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
    at = pattern.find('}', brace) + 1;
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
  const auto now = static_cast<std::time_t>(visit.clock.WallSeconds());
  const std::string failure = platform::AppendLogLine(visit.fs, log.path, LogLine(log, event, now));
  if (failure.empty() || log.reported) return;
  log.reported = true;
  Report(log, failure);
}

std::string CutShortHow(platform::EndReason reason) {
  const platform::EndingRow& row = platform::RowOf(reason);
  if (!row.cut_short.empty()) return std::string(row.cut_short);
  return "the run ended (" + std::string(row.words) + ")";
}

std::optional<ParsedEvent> ParseEvent(std::string_view text, bool quoted) {
  ParsedEvent found;
  if (ReadEvent(text, quoted, !quoted, found) != 1) return std::nullopt;
  return found;
}

namespace {

// Whether a line holds a byte that LogLine never writes (below 0x20, or
// DEL), eight bytes at a time.
bool HasControlByte(std::string_view line) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  size_t at = 0;
  for (; at + 8 <= line.size(); at += 8) {
    uint64_t x;
    std::memcpy(&x, line.data() + at, 8);
    const uint64_t del = x ^ (0x7f * kOnes);
    // A byte below 0x20 or a zero byte of `del` sets its high bit here.
    if ((((x - 0x20 * kOnes) & ~x) | ((del - kOnes) & ~del)) & kHighs) return true;
  }
  for (; at < line.size(); ++at) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

bool ReadLogLine(std::string_view line, ParsedLine& out) {
  // A line of the quoted grammar holds free bytes only in its quoted texts
  // and its words, whose readers refuse a control byte; the others are
  // looked over whole.
  if (!IsStamp(line)) return false;
  out.older_format = false;
  out.caller.clear();
  out.stamp = line.substr(0, kStampShape.size());
  out.date = line.substr(0, 10);
  std::string_view rest = line.substr(kStampShape.size());
  if (!rest.starts_with(" node ")) return false;
  rest.remove_prefix(6);
  size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  if (digits == 0 || digits >= rest.size() || rest[digits] != ' ') return false;
  out.node = rest.substr(0, digits);
  rest.remove_prefix(digits + 1);

  if (rest.starts_with('"')) {
    const size_t used = ReadQuoted(rest, out.caller);
    if (used == 0) return false;
    rest.remove_prefix(used);
    return rest.starts_with(": ") && ReadEvent(rest.substr(2), true, false, out.event) == 1;
  }
  if (HasControlByte(line)) return false;
  // No caller yet: a line of either version.
  if (rest.starts_with("-: ")) {
    return ReadEvent(rest.substr(3), true, true, out.event, &out.older_format) == 1;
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
  return readings == 1;
}

std::optional<ParsedLine> ParseLogLine(std::string_view line) {
  ParsedLine out;
  if (!ReadLogLine(line, out)) return std::nullopt;
  return out;
}

std::optional<platform::Ending> EndingOf(const ParsedEvent& event) {
  using platform::Ending;
  switch (event.event) {
    case Event::kSaved:
      return Ending::kLeft;
    case Event::kSavedAfter:
      return Ending::kCutOff;
    case Event::kRunTimeError:
      return Ending::kError;
    case Event::kEnds:
      for (const platform::EndingRow& row : platform::kEndings) {
        if (event.texts[TextAt(Event::kEnds, "how")] == row.words) return row.column;
      }
      return Ending::kError;
    default:
      return std::nullopt;
  }
}

}  // namespace tusk::visit
