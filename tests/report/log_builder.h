// Log text for the report's tests, written by the program's own writer
// (visit::LogLine and EventText) one second apart, in UTC.
#pragma once

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "visit/event_log.h"

namespace tusk::report::testing {

using visit::Event;
using visit::EventValue;

// 2026-12-18 16:30:05 UTC.
inline constexpr std::time_t kDecember18 = 1'797'611'405;
inline constexpr std::time_t kDay = 24 * 60 * 60;

// TZ=UTC while it lives, so the lines' dates do not depend on the machine.
class UtcZone {
 public:
  UtcZone() {
    const char* saved = std::getenv("TZ");
    had_ = saved != nullptr;
    if (had_) saved_ = saved;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

struct LogBuilder {
  std::time_t when = kDecember18;
  std::string text;

  // A line of `caller` on `node`; an empty caller is the "-" of a visit
  // whose node file was not read yet.
  LogBuilder& Add(std::string_view node, std::string_view caller, Event event,
                  std::initializer_list<EventValue> values) {
    const visit::EventLog log{.node = std::string(node), .caller = std::string(caller)};
    text += visit::LogLine(log, visit::EventText(event, values), when++);
    return *this;
  }
  LogBuilder& Raw(std::string_view bytes) {
    text += bytes;
    return *this;
  }
  LogBuilder& NextDay() {
    when += kDay;
    return *this;
  }
};

}  // namespace tusk::report::testing
