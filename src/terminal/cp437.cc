/*
 * Turns each CP437 byte into UTF-8 through two glyph tables, one for the upper half and one for
 * the control range; other bytes are plain ASCII and pass through, except 0x7F.
 */
#include "terminal/cp437.h"

#include <array>

namespace tusk::terminal {
namespace {

// Glyphs of 0x80..0xFF, sixteen to a row.
constexpr std::array<const char*, 128> kHigh = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// Glyphs of 0x00..0x1F; nullptr keeps the byte (it steers the terminal).
constexpr std::array<const char*, 32> kLow = {
    nullptr, "☺", "☻",     "♥", "♦", "♣",     "♠", nullptr, nullptr, nullptr, nullptr,
    "♂",     "♀", nullptr, "♫", "☼", "►",     "◄", "↕",     "‼",     "¶",     "§",
    "▬",     "↨", "↑",     "↓", "→", nullptr, "∟", "↔",     "▲",     "▼",
};

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // Only a starting size: a glyph such as "│" takes three bytes, so the string may grow.
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, 0x80 and above would be negative, fail the first test and index kLow
    // below its start.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // For example 0x9B gives index 27, the cent sign.
      out += kHigh[byte - 0x80];
    } else if (byte < 0x20 && kLow[byte] != nullptr) {
      out += kLow[byte];
    } else if (byte == 0x7f) {
      out += "⌂";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tusk::terminal
