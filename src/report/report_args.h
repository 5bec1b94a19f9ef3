// The command line of the sysop's report:
//   tuskden --report [--since YYYY-MM-DD] [--bulletin FILE] [DIR]
//   tuskden --report [--since YYYY-MM-DD] --player NAME [DIR]
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tusk::report {

inline constexpr char kReportUsage[] =
    "  tuskden --report [--since YYYY-MM-DD] [--bulletin FILE] [DIR]\n"
    "                      the sysop's report of the log in the module directory DIR\n"
    "                      (default: the current one), and a bulletin screen in FILE\n"
    "  tuskden --report [--since YYYY-MM-DD] --player NAME [DIR]\n"
    "                      one player's visits from the log, and the record now\n";

struct ReportOptions {
  std::string dir;       // the module's directory; empty: the current one
  std::string since;     // "YYYY-MM-DD"; empty: the whole log
  std::string bulletin;  // the bulletin's file; empty: none
  std::string player;    // the player whose story is told in place of the report; empty: none
};

// The options after "--report"; nullopt with `error` set when they cannot
// be used: an option twice, a date that is not one, anything unknown. The
// error shows what was typed with its control bytes made visible.
std::optional<ReportOptions> ParseReportArgs(std::span<const std::string> args, std::string& error);

// A real calendar date "YYYY-MM-DD" (2028-02-29, not 2027-02-29 or
// 2027-04-31), in the Gregorian calendar's leap years.
bool IsDate(std::string_view text);

}  // namespace tusk::report
