#include "visit/event_log.h"

#include <unistd.h>

#include "platform/errors.h"
#include "platform/log_file.h"
#include "terminal/text.h"
#include "visit/visit.h"

namespace tusk::visit {
namespace {

// "2026-12-18 18:30:05 +0000", in the machine's local time.
std::string LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string(text, n);
}

// One write, so that the report is not torn by the kit's own lines; a
// terminal in raw mode needs the carriage return.
void Report(const EventLog& log, const std::string& failure) {
  const std::string line = "tuskden: the log " + platform::EscapedPath(log.path) +
                           " cannot be written (" + failure + "); the visit goes on without it." +
                           (isatty(2) ? "\r\n" : "\n");
  [[maybe_unused]] const ssize_t ignored = write(2, line.data(), line.size());
}

}  // namespace

std::string LogLine(const EventLog& log, std::string_view event, std::time_t when) {
  const std::string caller = log.caller.empty() ? "-" : log.caller;
  return LocalTime(when) + " node " + terminal::ShownText(log.node) + " " +
         terminal::ShownText(caller) + ": " + terminal::ShownText(event) + "\n";
}

void LogEvent(Visit& visit, std::string_view event) {
  EventLog& log = visit.Log;
  if (log.path.empty()) return;
  const std::string failure =
      platform::AppendLogLine(visit.fs, log.path, LogLine(log, event, std::time(nullptr)));
  if (failure.empty() || log.reported) return;
  log.reported = true;
  Report(log, failure);
}

}  // namespace tusk::visit
