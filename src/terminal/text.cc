/*
 * Turns text with backtick colour codes into terminal calls, and keys into lines and answers. The
 * coded writers for the caller and for the local console share one decoder, whose pieces each
 * become a write or a colour change. ReadLine splits what was typed at the first semicolon; the
 * rest waits in the terminal's held_back_line, which later calls use up before they read a key.
 */
#include "terminal/text.h"

#include <limits>

namespace tusk::terminal {
namespace {

constexpr std::string_view kCodeCharacters = "1234567890!@#$%";
constexpr size_t kMaxText = 255;

template <typename WriteFn, typename ColourFn>
void WriteDecoded(std::string_view text, WriteFn write, ColourFn colour) {
  for (const CodedPiece& piece : DecodeColours(text)) {
    if (piece.is_colour) {
      colour(piece.colour);
    } else {
      write(piece.text);
    }
  }
}

}  // namespace

// The colour is the character's index plus one: "!" at index 10 gives 11, "%" at 14 gives 15.
int ColourOfCode(char c) {
  size_t pos = kCodeCharacters.find(c);
  if (c == '\0' || pos == std::string_view::npos) return -1;
  return static_cast<int>(pos) + 1;  // "1".."9" are 1..9, "0" is 10, ...
}

char CodeOfColour(int colour) {
  if (colour < 1 || colour > 15) return 0;
  return kCodeCharacters[static_cast<size_t>(colour - 1)];
}

// Text gathers in `plain` until a colour or the end flushes it, so no empty text piece is made. A
// backtick before another backtick is plain: "``2x" gives the text "`", colour 2 and the text "x".
std::vector<CodedPiece> DecodeColours(std::string_view text) {
  std::vector<CodedPiece> pieces;
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size() && ColourOfCode(text[i + 1]) > 0) {
      if (!plain.empty()) pieces.push_back({false, 0, std::move(plain)});
      plain.clear();
      pieces.push_back({true, ColourOfCode(text[i + 1]), {}});
      ++i;
    } else {
      plain += text[i];
    }
  }
  if (!plain.empty()) pieces.push_back({false, 0, std::move(plain)});
  return pieces;
}

void WriteCoded(Terminal& term, std::string_view text) {
  WriteDecoded(
      text, [&](std::string_view t) { term.WriteText(t); }, [&](int c) { term.SetColour(c); });
}

void WriteCodedLine(Terminal& term, std::string_view text) {
  WriteCoded(term, text);
  term.WriteTextLine("");
}

void BlankLine(Terminal& term) { WriteCodedLine(term, " "); }

bool IsCursorKey(int key) {
  return key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight;
}

// `safe` must not be a cursor key: after a cut it would come back on every pass, until ReadKey
// throws.
int ReadAnswerKey(Terminal& term, int safe) {
  for (;;) {
    const int key = term.ReadKey(safe);
    if (!IsCursorKey(key)) return key;
  }
}

std::string ReadLine(Terminal& term, std::string_view safe) {
  term.SetColour(15);
  if (term.Cut()) return std::string(safe);
  if (!term.held_back_line.empty()) {
    std::string rest = std::move(term.held_back_line);
    // With "b;;c" held, three calls return "b", an empty line and "c". The last piece has no
    // semicolon and leaves nothing held, so the call after it reads keys again.
    size_t semi = rest.find(';');
    std::string piece = rest.substr(0, semi);
    term.held_back_line = semi == std::string::npos ? "" : rest.substr(semi + 1);
    term.WriteText(piece);
    term.WriteTextLine("");
    return piece;
  }
  // A cut during the wait answers with Enter, which makes EditLine return instead of asking for
  // more keys.
  std::string line = EditLine([&] { return term.ReadKey(kKeyEnter); },
                              [&](std::string_view echo) { term.WriteText(echo); },
                              [](int key, size_t length) -> std::optional<char> {
                                // At 255 characters further keys are dropped without an echo;
                                // EditLine handles Enter and Backspace before it asks here, so
                                // both still work.
                                if (length >= kMaxText) return std::nullopt;
                                // A line has no cursor to move: the cursor keys (a terminal's
                                // arrows) type nothing rather than a dot each.
                                if (IsCursorKey(key)) return std::nullopt;
                                // What is kept is what was echoed: a key shown as "." is stored as
                                // "." too, so no typed control byte reaches a name, a file or a
                                // screen.
                                const bool shown = key == kKeyTab || (key >= ' ' && key <= '~');
                                return shown ? static_cast<char>(key) : '.';
                              });
  // A line the cut broke off was never sent.
  if (term.Cut()) return std::string(safe);
  term.WriteTextLine("");
  size_t semi = line.find(';');
  if (semi != std::string::npos) {
    term.held_back_line = line.substr(semi + 1);
    line.resize(semi);
  }
  return line;
}

void WaitMore(Terminal& term) {
  WriteCoded(term, "`2<`0MORE`2>");
  term.ReadKey(kGoOn);
  BlankLine(term);
}

// Ends the prompt's line before the wait, so the last line end leaves an empty line; WaitMore ends
// that line only after the key.
void WaitMoreLine(Terminal& term) {
  WriteCodedLine(term, "`2<`0MORE`2>");
  term.ReadKey(kGoOn);
  term.WriteTextLine("");
}

std::string WithoutColourCodes(std::string_view text) {
  std::string plain;
  for (const CodedPiece& piece : DecodeColours(text)) {
    if (!piece.is_colour) plain += piece.text;
  }
  return plain;
}

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ShownText(std::string_view outside) {
  std::string out(outside);
  for (char& c : out) {
    // Where char is signed, bytes 128 to 255 are negative and would pass as below 32; the cast
    // keeps them from turning into dots.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '.';
  }
  return out;
}

int UpperKey(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

int ReadUpperKey(Terminal& term, int safe) { return UpperKey(term.ReadKey(safe)); }

int ReadUpperAnswerKey(Terminal& term, int safe) { return UpperKey(ReadAnswerKey(term, safe)); }

std::string KeyEcho(int key) { return ShownText(std::string(1, static_cast<char>(key))); }

void WriteScreen(Terminal& term, ScreenLines lines) {
  // The explicit span selects the other overload; the list's array outlives this call.
  WriteScreen(term, std::span<const char* const>(lines.begin(), lines.size()));
}

void WriteScreen(Terminal& term, std::span<const char* const> lines) {
  for (const char* line : lines) WriteCodedLine(term, line);
}

void EmptyLine(Terminal& term) { WriteCodedLine(term, kEmptyLine); }

// Decodes as WriteCoded does, but calls the local operations directly, with no check for a cut on
// the way.
void WriteLocalCoded(Terminal& term, std::string_view text) {
  WriteDecoded(
      text, [&](std::string_view t) { term.WriteLocalText(t); },
      [&](int c) { term.SetLocalColour(c); });
}

void WriteLocalCodedLine(Terminal& term, std::string_view text) {
  WriteLocalCoded(term, text);
  term.WriteLocalLineEnd();
}

void WriteLocalScreen(Terminal& term, ScreenLines lines) {
  for (const char* line : lines) WriteLocalCodedLine(term, line);
}

void ClearLocalScreen(Terminal& term) { term.ClearLocalScreen(); }

void WriteLocalLine(Terminal& term, std::string_view text) {
  term.WriteLocalText(text);
  term.WriteLocalLineEnd();
}

int ReadLocalKey(Terminal& term) { return term.ReadLocalKey(); }

std::string ReadLocalLine(Terminal& term) { return term.ReadLocalLine(); }

}  // namespace tusk::terminal
