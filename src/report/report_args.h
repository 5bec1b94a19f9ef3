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
// be used.
std::optional<ReportOptions> ParseReportArgs(std::span<const std::string> args, std::string& error);

// A date "YYYY-MM-DD" with a month 01..12 and a day 01..31.
bool IsDate(std::string_view text);

}  // namespace tusk::report
