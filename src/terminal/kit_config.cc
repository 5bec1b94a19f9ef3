/*
 * Parses the kit's three inputs, each into a plain struct: the control file by keyword, the
 * command line by switch letter, the node information file by line position. Nothing here reports
 * an error by failing. A missing or malformed value leaves a default or falls back to 0, and only
 * a bad STATUS is noted, in invalid_parameter. The parsers share the number readers: DecimalOr
 * gives up on a number too large for it, while CountOr holds it at the bounds of int.
 */
#include "terminal/kit_config.h"

#include <charconv>
#include <limits>

#include "platform/node_info_format.h"
#include "platform/text_lines.h"
#include "terminal/text.h"

namespace tusk::terminal {
namespace {

// Only blanks separate words, and a run of them makes no empty word. A tab stays part of its word.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The rest of the line after its first word, blanks around it removed.
std::string TextValue(std::string_view line) {
  line = Trimmed(line);
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return {};
  return std::string(Trimmed(line.substr(space)));
}

// The digits stand without a prefix: "3f8" gives 1016, but "0x3f8" stops at the x and gives the
// fallback.
long HexOr(std::string_view text, long fallback) {
  long value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return (err == std::errc() && end == text.data() + text.size() && !text.empty()) ? value
                                                                                   : fallback;
}

// A keyword without a value, or with one that is no number, leaves the field as it was.
void SetNumber(int& field, const std::vector<std::string>& words) {
  if (words.size() > 1) field = static_cast<int>(DecimalOr(words[1], field));
}

void SetCount(int& field, const std::vector<std::string>& words) {
  if (words.size() > 1) field = CountOr(words[1], field);
}

}  // namespace

// The whole text must be used up, so "12a" gives the fallback. So does "+5", since from_chars
// takes no plus sign, and so does a number too large for long.
long DecimalOr(std::string_view text, long fallback) {
  long value = 0;
  if (text.empty()) return fallback;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return (err == std::errc() && end == text.data() + text.size()) ? value : fallback;
}

int CountOr(std::string_view text, int fallback) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return fallback;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return fallback;
    // Once past the int maximum the value stops growing, so no length of digits can overflow long
    // long. The loop still runs on, to reject a text with a later character that is no digit.
    if (value <= std::numeric_limits<int>::max()) value = value * 10 + (text[i] - '0');
  }
  // The text "-2147483648" makes value one more than the int maximum and so takes the first
  // branch, which is exactly its number.
  if (negative)
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::min()
                                                   : static_cast<int>(-value);
  return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(value);
}

// Lines apply in order, so a keyword given twice keeps its later valid value. Keywords match in
// any letter case.
ControlSettings ParseControlFile(std::string_view contents) {
  ControlSettings s;
  for (const std::string& line : platform::TextLines(contents)) {
    // A semicolon in the first or the second column makes the whole line a comment.
    if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) continue;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    // Only the words are upper-cased, not the line: TextValue reads names and the pause code from
    // the line, so they keep their case.
    for (size_t i = 0; i < words.size() && i < 3; ++i) words[i] = UpperCaseText(words[i]);
    const std::string& key = words[0];
    std::string second = words.size() > 1 ? words[1] : "";
    if (key == "SYSOPFIRST") {
      s.sysop_first = TextValue(line);
    } else if (key == "SYSOPLAST") {
      s.sysop_last = TextValue(line);
    } else if (key == "BBSNAME") {
      s.bbs_name = TextValue(line);
    } else if (key == "BBSTYPE") {
      static const char* kTypes[] = {"LOCAL",   "QUICK",    "PCB12",    "WWIV",  "PCB15",
                                     "RBBS",    "PHOENIX",  "CALLINFO", "PCB14", "WC30",
                                     "DOORSYS", "SPITFIRE", "2AM",      "TRIBBS"};
      // A type not in the list leaves the earlier one in place.
      for (const char* type : kTypes) {
        if (second == type) s.bbs_type = second;
      }
    } else if (key == "STATUS") {
      if (second == "ON") {
        s.status_on = true;
      } else if (second == "OFF") {
        s.status_on = false;
      } else {
        // STATUS with no value lands here too, as second is then empty. status_on keeps its
        // earlier setting.
        s.invalid_parameter = true;
      }
    } else if (key == "FOSSIL") {
      s.fossil = true;
    } else if (key == "XFOSSIL") {
      s.fossil = s.x_fossil = true;
    } else if (key == "LOCKBAUD") {
      s.lock_baud = DecimalOr(second, s.lock_baud);
    } else if (key.size() == 5 && key.compare(0, 4, "PORT") == 0 && key[4] >= '1' &&
               key[4] <= '4') {
      // The digit picks the array slot, from 0: PORT3 sets slot 2. The address is read as
      // hexadecimal, the interrupt after it as decimal, and the interrupt may be left out.
      int port = key[4] - '1';
      s.port_address[port] = HexOr(second, s.port_address[port]);
      if (words.size() > 2) {
        s.port_irq[port] = static_cast<int>(DecimalOr(words[2], s.port_irq[port]));
      }
    } else if (key == "STATFORE") {
      SetNumber(s.stat_fore, words);
    } else if (key == "STATBACK") {
      SetNumber(s.stat_back, words);
    } else if (key == "MAXTIME") {
      SetCount(s.max_time, words);
    } else if (key == "COLOR") {
      // COLOR and MONO each undo the other, so the last one in the file wins.
      s.colour = true;
      s.mono = false;
    } else if (key == "MONO") {
      s.mono = true;
      s.colour = false;
    } else if (key == "COLOR1") {
      s.colour_1 = true;
    } else if (key == "COMPORT") {
      SetNumber(s.com_port, words);
    } else if (key == "PAUSECODE") {
      s.pause_code = TextValue(line);
    }
    // Any other keyword would go to an application handler; none is installed.
  }
  return s;
}

KitSwitches ParseKitSwitches(const std::vector<std::string>& args) {
  KitSwitches k;
  // Argument 1 is the module's directory, an absolute path: "/lord/bar" is
  // not the local-run switch.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '/') continue;
    // Lower-case ASCII letters lie 32 above their capitals, so "/n5" works like "/N5".
    char letter = static_cast<char>(arg[1] >= 'a' && arg[1] <= 'z' ? arg[1] - 32 : arg[1]);
    // The value must touch its letter: "/N5" sets node 5, while "/N 5" sets 0 and the separate "5"
    // is skipped for want of a slash.
    std::string value = arg.substr(2);
    switch (letter) {
      case 'L':
        k.local = true;
        break;
      case 'N':
        k.node = static_cast<int>(DecimalOr(value, 0));
        break;
      case 'B':
        k.speed = DecimalOr(value, 0);
        break;
      case 'C':
        k.port = static_cast<int>(DecimalOr(value, 0));
        break;
      case 'P':
        k.drop_directory = value;
        // A bare "/P" gives "\", so after this switch the directory is never empty.
        if (k.drop_directory.empty() || k.drop_directory.back() != '\\') k.drop_directory += '\\';
        break;
      case 'V':
        k.no_local_display = true;
        break;
      case 'U':
        k.utf8 = true;
        break;
      default:
        break;  // E, M, R, W: no effect here
    }
  }
  return k;
}

CallerFacts ReadCallerFacts(std::string_view contents) {
  std::vector<std::string> lines = platform::TextLines(contents);
  // A file shorter than expected reads as empty lines, which the number readers turn into 0.
  auto line = [&](size_t index) -> std::string {
    return index < lines.size() ? std::string(Trimmed(lines[index])) : std::string();
  };
  CallerFacts f;
  f.graphics_mode = static_cast<int>(DecimalOr(line(platform::kNodeInfoGraphics), 0));
  f.minutes = CountOr(line(platform::kNodeInfoMinutesLeft), 0);
  // The name is taken as it stands, with its blanks, unlike the number lines, which are trimmed
  // first.
  f.name = platform::kNodeInfoCallerName < lines.size() ? lines[platform::kNodeInfoCallerName]
                                                        : std::string();
  f.port = static_cast<int>(DecimalOr(line(platform::kNodeInfoPort), 0));
  f.speed = DecimalOr(line(platform::kNodeInfoSpeed), 0);
  f.locked_speed = DecimalOr(line(platform::kNodeInfoLockedSpeed), 0);
  return f;
}

}  // namespace tusk::terminal
