/*
 * Checks Cp437ToUtf8 both ways: glyph bytes, even low ones such as 0x03, become Unicode, while CR,
 * LF, BS, BEL, tab and ESC stay.
 */
#include "terminal/cp437.h"

#include <gtest/gtest.h>

namespace tusk::terminal {
namespace {

TEST(Cp437, GlyphsBecomeUnicodeAndControlBytesStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"\x03\x04\x05\x06", "♥♦♣♠"},
      {"\xc4\xb3\xdb\x80\xe1\xff", "─│█Çß\u00a0"},
      {"a\r\n\b\a\t\x1b[0m", "a\r\n\b\a\t\x1b[0m"},
      {"\x7f", "⌂"},
      {"plain", "plain"},
  };
  for (auto [cp437, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(cp437), utf8);
}

}  // namespace
}  // namespace tusk::terminal
