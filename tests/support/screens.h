// The texts the room tests and the end-to-end tests expect again and again,
// in one place: the pauses as the scripted terminal records them, the
// pause as the caller sees it, and the demo caller's name.
#pragma once

namespace tusk::test_support {

// terminal::WaitMore as coded text: the prompt, then a BlankLine.
inline constexpr char kMore[] = "`2<`0MORE`2> \n";
// terminal::WaitMoreLine as coded text: the prompt on a line of its own,
// then an empty line.
inline constexpr char kPause[] = "`2<`0MORE`2>\n\n";
// Either pause as plain text on the caller's screen.
inline constexpr char kMorePrompt[] = "<MORE>";

// The caller of the room tests and of the demo LORD directory.
inline constexpr char kDemoCaller[] = "Barak";

}  // namespace tusk::test_support
