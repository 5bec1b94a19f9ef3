// The sysop's log of a visit, "tuskden.log" in the module's directory: one
// line per event, "<local date and time with offset> node <n> <caller>:
// <event>", for a sysop to grep (who cast a spell on whom, where the gold
// went, how a visit ended). Logging never ends, slows or changes a visit:
// a log that cannot be written is reported once on standard error and the
// visit goes on without it.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tusk::visit {

struct Visit;

inline constexpr char kLogName[] = "tuskden.log";

// Where the lines of a visit go and what each one starts with. Plain data:
// a test sets path to a file of its own and reads it, or leaves it empty.
struct EventLog {
  std::string path;       // the log's absolute path; empty: nothing is logged
  std::string node;       // the node number, as LORD gave it
  std::string caller;     // the caller's name as the node file gives it; empty until read
  bool reported = false;  // a failure to write it was reported on standard error
};

// The line for `event` at `when`, its line end included; control bytes
// anywhere in it (the caller's name, a victim's) show as ".".
std::string LogLine(const EventLog& log, std::string_view event, std::time_t when);

// Appends the line for `event`, now, to the visit's log.
void LogEvent(Visit& visit, std::string_view event);

}  // namespace tusk::visit
