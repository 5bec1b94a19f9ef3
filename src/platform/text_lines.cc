/*
 * Splits a text at its line ends and joins lines again, so a text put through both has CR LF
 * throughout.
 */
#include "platform/text_lines.h"

namespace tusk::platform {

std::vector<std::string> TextLines(std::string_view contents) {
  size_t eof = contents.find('\x1a');
  if (eof != std::string_view::npos) contents = contents.substr(0, eof);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < contents.size(); ++i) {
    char c = contents[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // Skips the LF of a pair, else "a", CR, LF, "b" would give an empty line in between.
      if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace tusk::platform
