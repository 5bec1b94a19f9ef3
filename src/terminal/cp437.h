// Code page 437, the character set of the program's texts and of LORD's
// files, shown on a UTF-8 console as the matching Unicode characters.
#pragma once

#include <string>
#include <string_view>

namespace tusk::terminal {

// The UTF-8 form of a CP437 text. Bytes that steer the terminal (bell,
// backspace, tab, line ends, escape) stay as they are.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace tusk::terminal
