// DOS text files: lines end in CR LF (a lone LF or CR is taken too) and a
// Ctrl-Z ends the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tusk::platform {

// The lines of a text, without their line ends. A last line without a line
// end counts; an empty text has no lines.
std::vector<std::string> TextLines(std::string_view contents);

// The lines joined, each ended by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

}  // namespace tusk::platform
