#include "terminal/kit_config.h"

#include <charconv>
#include <limits>

#include "platform/text_lines.h"
#include "terminal/text.h"

namespace tusk::terminal {
namespace {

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

long HexOr(std::string_view text, long fallback) {
  long value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return (err == std::errc() && end == text.data() + text.size() && !text.empty()) ? value
                                                                                  : fallback;
}

void SetNumber(int& field, const std::vector<std::string>& words) {
  if (words.size() > 1) field = static_cast<int>(DecimalOr(words[1], field));
}

void SetCount(int& field, const std::vector<std::string>& words) {
  if (words.size() > 1) field = CountOr(words[1], field);
}

}  // namespace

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
    if (value <= std::numeric_limits<int>::max()) value = value * 10 + (text[i] - '0');
  }
  if (negative) return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::min()
                                                                : static_cast<int>(-value);
  return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(value);
}

ControlSettings ParseControlFile(std::string_view contents) {
  ControlSettings s;
  for (const std::string& line : platform::TextLines(contents)) {
    if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) continue;
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    for (size_t i = 0; i < words.size() && i < 3; ++i) words[i] = UpperCaseText(words[i]);
    const std::string& key = words[0];
    std::string second = words.size() > 1 ? words[1] : "";
    if (key == "SYSOPFIRST") {
      s.SysopFirst = TextValue(line);
    } else if (key == "SYSOPLAST") {
      s.SysopLast = TextValue(line);
    } else if (key == "BBSNAME") {
      s.BbsName = TextValue(line);
    } else if (key == "BBSTYPE") {
      static const char* kTypes[] = {"LOCAL", "QUICK",   "PCB12", "WWIV",     "PCB15",
                                     "RBBS",  "PHOENIX", "CALLINFO", "PCB14", "WC30",
                                     "DOORSYS", "SPITFIRE", "2AM", "TRIBBS"};
      for (const char* type : kTypes) {
        if (second == type) s.BbsType = second;
      }
    } else if (key == "STATUS") {
      if (second == "ON") {
        s.StatusOn = true;
      } else if (second == "OFF") {
        s.StatusOn = false;
      } else {
        s.InvalidParameter = true;
      }
    } else if (key == "FOSSIL") {
      s.Fossil = true;
    } else if (key == "XFOSSIL") {
      s.Fossil = s.XFossil = true;
    } else if (key == "LOCKBAUD") {
      s.LockBaud = DecimalOr(second, s.LockBaud);
    } else if (key.size() == 5 && key.compare(0, 4, "PORT") == 0 && key[4] >= '1' &&
               key[4] <= '4') {
      int port = key[4] - '1';
      s.PortAddress[port] = HexOr(second, s.PortAddress[port]);
      if (words.size() > 2) {
        s.PortIrq[port] = static_cast<int>(DecimalOr(words[2], s.PortIrq[port]));
      }
    } else if (key == "STATFORE") {
      SetNumber(s.StatFore, words);
    } else if (key == "STATBACK") {
      SetNumber(s.StatBack, words);
    } else if (key == "MAXTIME") {
      SetCount(s.MaxTime, words);
    } else if (key == "COLOR") {
      s.Colour = true;
      s.Mono = false;
    } else if (key == "MONO") {
      s.Mono = true;
      s.Colour = false;
    } else if (key == "COLOR1") {
      s.Colour1 = true;
    } else if (key == "COMPORT") {
      SetNumber(s.ComPort, words);
    } else if (key == "PAUSECODE") {
      s.PauseCode = TextValue(line);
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
    char letter = static_cast<char>(arg[1] >= 'a' && arg[1] <= 'z' ? arg[1] - 32 : arg[1]);
    std::string value = arg.substr(2);
    switch (letter) {
      case 'L': k.Local = true; break;
      case 'N': k.Node = static_cast<int>(DecimalOr(value, 0)); break;
      case 'B': k.Speed = DecimalOr(value, 0); break;
      case 'C': k.Port = static_cast<int>(DecimalOr(value, 0)); break;
      case 'P':
        k.DropDirectory = value;
        if (k.DropDirectory.empty() || k.DropDirectory.back() != '\\') k.DropDirectory += '\\';
        break;
      case 'V': k.NoLocalDisplay = true; break;
      case 'U': k.Utf8 = true; break;
      default: break;  // E, M, R, W: no effect here
    }
  }
  return k;
}

CallerFacts ReadCallerFacts(std::string_view contents) {
  std::vector<std::string> lines = platform::TextLines(contents);
  auto line = [&](size_t n) -> std::string {
    return n <= lines.size() ? std::string(Trimmed(lines[n - 1])) : std::string();
  };
  CallerFacts f;
  f.GraphicsMode = static_cast<int>(DecimalOr(line(2), 0));
  f.Minutes = CountOr(line(5), 0);
  f.Name = lines.size() >= 6 ? lines[5] : std::string();
  f.Port = static_cast<int>(DecimalOr(line(9), 0));
  f.Speed = DecimalOr(line(10), 0);
  f.LockedSpeed = DecimalOr(line(11), 0);
  return f;
}

}  // namespace tusk::terminal
