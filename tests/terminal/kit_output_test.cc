/*
 * Checks the bytes an OutputStream gathers in its buffer when text or a colour change is emitted.
 * The tests build a fresh stream, set its flags before the first emit and compare the whole
 * buffer, so an extra byte fails as surely as a missing one. The stream also remembers the colour
 * in force, which decides whether a change is sent at all.
 */
#include "terminal/kit_output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tusk::terminal {
namespace {

// A stream whose bytes stay in its buffer: every case is far below the size
// at which a buffer is sent, so nothing is written to the descriptor.
OutputStream Buffered(bool utf8, bool socket) {
  OutputStream s;
  s.fd = -1;
  s.utf8 = utf8;
  s.socket = socket;
  return s;
}

TEST(KitOutput, ATextGoesOutAsTheStreamShowsIt) {
  struct Case {
    const char* name;
    bool utf8;
    bool socket;
    std::string text;
    std::string sent;
  };
  // The last case fixes the order of the two steps: 255 first becomes U+00A0, sent as C2 A0, which
  // holds no 255 to double. Doubling first would give two no-break spaces.
  const Case cases[] = {
      {"CP437 as it is", false, false, "\x03\xc4\xff", "\x03\xc4\xff"},
      {"CP437 as UTF-8", true, false, "\x03\xc4", "♥─"},
      {"255 doubled on a socket", false, true,
       "a\xff"
       "b\xff",
       "a\xff\xff"
       "b\xff\xff"},
      {"a socket's text without 255", false, true, "plain", "plain"},
      {"UTF-8 before doubling", true, true, "\xff", "\u00a0"},
  };
  for (const Case& c : cases) {
    OutputStream s = Buffered(c.utf8, c.socket);
    s.EmitText(c.text);
    EXPECT_EQ(s.buffer, c.sent) << c.name;
  }
}

TEST(KitOutput, AColourIsSentOnceWhileItIsInForce) {
  struct Case {
    const char* name;
    bool mono;
    std::vector<int> colours;
    std::string sent;
  };
  // The low three bits choose the hue, 8 adds bold and 16 adds blinking: 15 is 8 + 7, sent as
  // 1;37, and 20 is 16 + 4, sent as 5;31.
  const Case cases[] = {
      {"each change", false, {2, 15}, "\x1b[0;32m\x1b[0;1;37m"},
      {"the same twice", false, {3, 3}, "\x1b[0;36m"},
      {"out of range", false, {-1, 32, 40}, ""},
      {"blinking red", false, {20}, "\x1b[0;5;31m"},
      {"mono: none sent", true, {2, 15}, ""},
  };
  for (const Case& c : cases) {
    OutputStream s = Buffered(false, false);
    s.mono = c.mono;
    for (int colour : c.colours) s.EmitColour(colour);
    EXPECT_EQ(s.buffer, c.sent) << c.name;
  }
}

TEST(KitOutput, MonoStillKeepsTrackOfTheColourInForce) {
  OutputStream s = Buffered(false, false);
  s.mono = true;
  s.EmitColour(12);
  EXPECT_EQ(s.colour, 12);
  s.mono = false;
  // Colour 12 was recorded while mono was on, so this is no change and sends nothing.
  s.EmitColour(12);
  EXPECT_EQ(s.buffer, "");
  s.EmitColour(4);
  EXPECT_EQ(s.buffer, "\x1b[0;31m");
}

}  // namespace
}  // namespace tusk::terminal
