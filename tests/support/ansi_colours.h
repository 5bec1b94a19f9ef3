// Reads what a terminal would show from the bytes a run sent: ANSI SGR
// sequences turned back into the 16 DOS colours, so a test can say which
// text came in which colour without pinning the exact sequences sent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tusk::test_support {

inline constexpr int kUnknownColour = -1;

struct ColouredText {
  int colour = kUnknownColour;  // DOS colour 0..15 of the foreground
  std::string text;             // bytes shown in it, other escapes removed

  bool operator==(const ColouredText&) const = default;
};

// The text of `bytes` in runs of one foreground colour. `start_colour` is
// the colour in force before the first byte. Adjacent runs of one colour
// are merged, so a test sees colour changes, not sequences.
std::vector<ColouredText> DecodeColours(std::string_view bytes, int start_colour = kUnknownColour);

// Groups of adjacent SGR sequences that left a known foreground colour as
// it was: output that sets the colour already in force.
int CountIdleColourChanges(std::string_view bytes);

// For failure messages: "[10]( [13]H ...".
std::string Describe(const std::vector<ColouredText>& pieces);

}  // namespace tusk::test_support
