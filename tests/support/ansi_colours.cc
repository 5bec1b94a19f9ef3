/*
 * Replays the foreground part of SGR sequences on a small state and reads the DOS colour in force
 * from it. Both public decoders walk the bytes in the same way: ScanEscape() finds where a
 * sequence ends, and ApplySgr() feeds its parameters to the state in order. DecodeColours() notes
 * the colour at each shown byte, while CountIdleColourChanges() compares the colour before and
 * after each group of sequences. Other escape sequences are skipped without a trace.
 */
#include "support/ansi_colours.h"

#include <array>

#include "support/pty_session.h"

namespace tusk::test_support {
namespace {

// ANSI colour order (red first) to DOS order (blue first).
constexpr std::array<int, 8> kAnsiToDos = {0, 4, 2, 6, 1, 5, 3, 7};

// Bold and the bright codes are kept apart because code 22 ends the first but not the second.
struct SgrState {
  int base = kUnknownColour;  // ANSI 0..7
  bool bold = false;
  bool bright_code = false;  // set by 90..97

  int Colour() const {
    if (base == kUnknownColour) return kUnknownColour;
    // Bold red is ANSI 1, so 4 + 8 gives DOS colour 12; bold and a bright code together still add
    // 8 once.
    return kAnsiToDos[base] + (bold || bright_code ? 8 : 0);
  }
};

// The inverse of Colour(): 12 gives 12 % 8 = 4, which is ANSI 1, and bold for the 8.
SgrState StateFor(int colour) {
  SgrState state;
  if (colour == kUnknownColour) return state;
  for (int ansi = 0; ansi < 8; ++ansi) {
    if (kAnsiToDos[ansi] == colour % 8) state.base = ansi;
  }
  state.bold = colour >= 8;
  return state;
}

void ApplyParameter(int value, SgrState& state) {
  if (value == 0) {
    // A reset makes the colour known, 7, even if it was unknown before.
    state = SgrState{.base = 7};
  } else if (value == 1) {
    state.bold = true;
  } else if (value == 22) {
    state.bold = false;
  } else if (value >= 30 && value <= 37) {
    state.base = value - 30;
    state.bright_code = false;
  } else if (value == 39) {
    state.base = 7;
    state.bright_code = false;
  } else if (value >= 90 && value <= 97) {
    state.base = value - 90;
    state.bright_code = true;
  }
}

void ApplySgr(std::string_view params, SgrState& state) {
  int value = 0;
  for (char c : params) {
    if (c == ';') {
      ApplyParameter(value, state);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  // The last parameter has no ';' after it. In "1;33" the loop applies 1 and this call 33, giving
  // 6 + 8 = 14.
  ApplyParameter(value, state);  // also the empty list, which means 0
}

// One escape sequence starting at `at`; returns its end. `sgr` gets the
// parameters when it is an SGR sequence.
size_t ScanEscape(std::string_view bytes, size_t at, bool& is_sgr, std::string_view& params) {
  is_sgr = false;
  // A sequence cut off by the end of the bytes swallows the rest, so the callers' loops still end.
  if (at + 1 >= bytes.size()) return bytes.size();
  if (bytes[at + 1] != '[') return at + 2;
  size_t end = at + 2;
  while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
  if (end >= bytes.size()) return bytes.size();
  is_sgr = bytes[end] == 'm';
  params = bytes.substr(at + 2, end - at - 2);
  return end + 1;
}

}  // namespace

std::vector<ColouredText> DecodeColours(std::string_view bytes, int start_colour) {
  std::vector<ColouredText> pieces;
  SgrState state = StateFor(start_colour);
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1b') {
      bool is_sgr = false;
      std::string_view params;
      const size_t end = ScanEscape(bytes, i, is_sgr, params);
      if (is_sgr) ApplySgr(params, state);
      i = end;
      continue;
    }
    // Compares colours and not states, so bold red and bright red share one piece.
    if (pieces.empty() || pieces.back().colour != state.Colour()) {
      pieces.push_back({state.Colour(), ""});
    }
    pieces.back().text += bytes[i++];
  }
  return pieces;
}

int CountIdleColourChanges(std::string_view bytes) {
  SgrState state;
  int idle = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      ++i;
      continue;
    }
    const int before = state.Colour();
    bool any_sgr = false;
    // Takes adjacent sequences as one group: a reset followed by "1;32" while colour 10 is in
    // force passes through 7 but counts as one idle change.
    while (i < bytes.size() && bytes[i] == '\x1b') {
      bool is_sgr = false;
      std::string_view params;
      i = ScanEscape(bytes, i, is_sgr, params);
      if (is_sgr) ApplySgr(params, state);
      any_sgr = any_sgr || is_sgr;
    }
    if (any_sgr && before != kUnknownColour && state.Colour() == before) ++idle;
  }
  return idle;
}

std::string Describe(const std::vector<ColouredText>& pieces) {
  std::string text;
  for (const ColouredText& piece : pieces) {
    text += "[" + std::to_string(piece.colour) + "]" + Printable(piece.text) + " ";
  }
  return text;
}

}  // namespace tusk::test_support
