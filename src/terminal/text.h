// The text layer on top of the terminal seam: colour codes, the line input
// with its semicolon queue, the number rule and the pauses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.h"

namespace tusk::terminal {

// One piece of a decoded text: either plain text or a colour change.
struct CodedPiece {
  bool is_colour = false;  // true: `colour` is set; false: `text` is
  int colour = 0;          // 1..15
  std::string text;
};

// The colour a code character selects, or -1 when it is not a code.
int ColourOfCode(char c);
// The code character of colour 1..15; 0 for colours no code selects.
char CodeOfColour(int colour);

// Splits a coded text into text and colour changes. A backtick before a
// character that is not a code, or at the very end, is plain text.
std::vector<CodedPiece> DecodeColours(std::string_view text);
// The text with its colour codes left out: what a reader sees of it.
std::string WithoutColourCodes(std::string_view text);

void WriteCoded(Terminal& term, std::string_view text);
void WriteCodedLine(Terminal& term, std::string_view text);
void BlankLine(Terminal& term);

// SetColour(15), then the line input: echo rules, Backspace, the semicolon
// queue. A key that is not Tab, a printable character (space to "~"),
// Backspace or Enter is echoed as "." and stored as ".". After a cut, or
// when a cut breaks off the line being typed, the line is `safe`.
std::string ReadLine(Terminal& term, std::string_view safe);

// The editing every line input shares: keys until Enter, Backspace rubs out
// the last character kept ("\b \b" echoed), and any other key is what
// `kept(key, length so far)` makes of it: the character kept and echoed, or
// none.
template <typename ReadKey, typename Echo, typename Kept>
std::string EditLine(ReadKey read_key, Echo echo, Kept kept) {
  std::string line;
  for (;;) {
    const int key = read_key();
    if (key == kKeyEnter) return line;
    if (key == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        echo("\b \b");
      }
      continue;
    }
    const std::optional<char> c = kept(key, line.size());
    if (!c) continue;
    line += *c;
    echo(std::string_view(&*c, 1));
  }
}

// The four cursor keys (a terminal's arrows, as the key decoder gives them).
bool IsCursorKey(int key);

// A key that answers a question on its own ("[Y/n]", where any key but N
// is a yes): the cursor keys, which no question offers, answer nothing and
// are passed over. `safe` after a cut.
int ReadAnswerKey(Terminal& term, int safe);

// The pauses; after a cut they go on at once.
void WaitMore(Terminal& term);
void WaitMoreLine(Terminal& term);
std::string UpperCaseText(std::string_view text);

// Text from outside (a name from the player file or the node information
// file, another player's words, a line the caller typed) as it may be shown:
// every control byte (below 32, and 127) becomes ".", as the line input
// echoes it, so no outside text can send terminal commands. LORD's backtick
// colour codes stay.
std::string ShownText(std::string_view outside);

// Keys. A key is a byte (0..255) or one of the kKey codes; a..z become A..Z,
// every other key stays as it is.
int UpperKey(int key);
// One key (no echo), in upper case; `safe` after a cut.
int ReadUpperKey(Terminal& term, int safe);
// ReadAnswerKey, in upper case: the cursor keys are passed over.
int ReadUpperAnswerKey(Terminal& term, int safe);
// A key as the caller is shown it back: its character, a control key as ".".
std::string KeyEcho(int key);

// A screen's fixed lines, each written with WriteCodedLine. The two ways a
// screen leaves a line free are spelled out, because they differ in their
// bytes: kBlankLine is the design's BlankLine (a line holding one space),
// kEmptyLine a line end alone.
inline constexpr char kBlankLine[] = " ";
inline constexpr char kEmptyLine[] = "";
using ScreenLines = std::initializer_list<const char*>;
void WriteScreen(Terminal& term, ScreenLines lines);
void WriteScreen(Terminal& term, std::span<const char* const> lines);
// A line end alone (kEmptyLine), beside BlankLine.
void EmptyLine(Terminal& term);

void WriteLocalCoded(Terminal& term, std::string_view text);
void WriteLocalCodedLine(Terminal& term, std::string_view text);
// WriteScreen's counterpart on the local console.
void WriteLocalScreen(Terminal& term, ScreenLines lines);
void ClearLocalScreen(Terminal& term);
void WriteLocalLine(Terminal& term, std::string_view text);
int ReadLocalKey(Terminal& term);
std::string ReadLocalLine(Terminal& term);

}  // namespace tusk::terminal
