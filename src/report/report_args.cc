/*
 * Turns the arguments of a report command into options, or into one sentence saying why they are
 * refused. A single pass takes options and the directory in any order and stops at the first
 * fault, leaving its message in `error` and returning nullopt. Dates are checked against the
 * calendar here, so later code can compare them as plain text.
 */
#include "report/report_args.h"

#include "platform/errors.h"

namespace tusk::report {

// The length and digit checks come first, so the arithmetic below sees only digits. The fixed
// width with leading zeros is what makes text order the same as date order.
bool IsDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year =
      (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  // Must come before the table lookup, which month 00 or 13 would index out of bounds.
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 passes, as 28 + 1 allows day 29; 2023-02-29 and 1900-02-29 do not.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<ReportOptions> ParseReportArgs(std::span<const std::string> args,
                                             std::string& error) {
  ReportOptions options;
  // Kept apart from `options.dir`, so that even an empty argument counts as the one directory.
  bool have_dir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--player") {
      // An empty name is refused because an empty `options.player` means the option was not given.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--player needs a player's name";
        return std::nullopt;
      }
      if (!options.player.empty()) {
        error = "--report takes one --player, not \"" + platform::EscapedPath(options.player) +
                "\" and \"" + platform::EscapedPath(args[i + 1]) + "\"";
        return std::nullopt;
      }
      options.player = args[++i];
    } else if (arg == "--since" || arg == "--bulletin") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + " needs " + (arg == "--since" ? "a date, YYYY-MM-DD" : "a file name");
        return std::nullopt;
      }
      const std::string& value = args[++i];
      const std::string& before = arg == "--since" ? options.since : options.bulletin;
      if (!before.empty()) {
        // The later one silently in force would report a period or write a
        // file the sysop did not mean.
        error = "--report takes one " + arg + ", not \"" + platform::EscapedPath(before) +
                "\" and \"" + platform::EscapedPath(value) + "\"";
        return std::nullopt;
      }
      if (arg == "--since") {
        if (!IsDate(value)) {
          error = "--since needs a date, YYYY-MM-DD, not \"" + platform::EscapedPath(value) + "\"";
          return std::nullopt;
        }
        options.since = value;
      } else {
        options.bulletin = value;
      }
    } else if (arg.starts_with("--")) {
      error = "no option " + platform::EscapedPath(arg) + " for --report";
      return std::nullopt;
    } else if (have_dir) {
      error = "--report reads one module directory, not \"" + platform::EscapedPath(options.dir) +
              "\" and \"" + platform::EscapedPath(arg) + "\"";
      return std::nullopt;
    } else {
      options.dir = arg;
      have_dir = true;
    }
  }
  // Checked after the loop, so the pair is refused in either order.
  if (!options.player.empty() && !options.bulletin.empty()) {
    error = "--player tells a story and writes no bulletin: give --bulletin without it";
    return std::nullopt;
  }
  return options;
}

}  // namespace tusk::report
