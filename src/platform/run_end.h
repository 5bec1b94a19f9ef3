// How a run ends short of a run-time error: one row per ending, read by
// the door kit and the rooms that end a run (RunEnd), the log that writes
// it ("visit ends: <words>", "saved after <cut short>") and the report
// that counts it (its column). A new ending is one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace tusk::platform {

enum class EndReason : uint8_t {
  kEnded,  // an end no row names more closely
  kKitFailed,
  kHangUp,
  kTimeLimit,
  kIdleTimeOut,
  kStopRequest,
  kTooTired,
  kNoNodeFile,
  kNoRecord,
  kNoCash,
  kNoExchangeRate,
  kRecordGone,
};

// The report's columns: how a visit ended, by its last line.
enum class Ending : uint8_t {
  kLeft,        // left by the exit, saved
  kCutOff,      // a hang-up, the time limit, an idle time-out, a stop request
  kTurnedAway,  // before the bar: too tired for the walk, turned away
  kError,       // a run-time error or another end that saved nothing
};

struct EndingRow {
  EndReason reason;
  // The log's words of a run that ended this way unsaved: "visit ends:
  // <words>". Stored in logs, so never reworded.
  std::string_view words;
  // How the line of a save says the visit was cut short ("saved after a
  // hang-up"); empty for an end that cuts no visit short.
  std::string_view cut_short;
  Ending column;
};

inline constexpr EndingRow kEndings[] = {
    {EndReason::kEnded, "ended", "", Ending::kError},
    {EndReason::kKitFailed, "the door kit could not start", "", Ending::kError},
    {EndReason::kHangUp, "hang-up", "a hang-up", Ending::kCutOff},
    {EndReason::kTimeLimit, "time limit", "the time limit", Ending::kCutOff},
    {EndReason::kIdleTimeOut, "idle time-out", "an idle time-out", Ending::kCutOff},
    {EndReason::kStopRequest, "stop request", "a stop request", Ending::kCutOff},
    {EndReason::kTooTired, "too tired for the walk", "", Ending::kTurnedAway},
    {EndReason::kNoNodeFile, "turned away, no node information file", "", Ending::kTurnedAway},
    {EndReason::kNoRecord, "turned away, no record of that name", "", Ending::kTurnedAway},
    {EndReason::kNoCash, "turned away, gold or bank below 0", "", Ending::kTurnedAway},
    {EndReason::kNoExchangeRate, "turned away, the exchange rate is not set up", "",
     Ending::kTurnedAway},
    {EndReason::kRecordGone, "the caller's record left player.dat, nothing saved", "",
     Ending::kError},
};

// Row n is EndReason n, words are one word of the log each (no ": ", which
// ends a word there), and only a cut-off's row says how it cut a visit short.
constexpr bool EndingsFit() {
  for (size_t i = 0; i < std::size(kEndings); ++i) {
    const EndingRow& row = kEndings[i];
    if (static_cast<size_t>(row.reason) != i || row.words.empty() ||
        row.words.find(": ") != std::string_view::npos ||
        row.cut_short.empty() != (row.column != Ending::kCutOff)) {
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      if (kEndings[j].words == row.words) return false;
    }
  }
  return true;
}
static_assert(EndingsFit(), "kEndings: a row per EndReason in order, each with words of its own");

constexpr const EndingRow& RowOf(EndReason reason) { return kEndings[static_cast<size_t>(reason)]; }

// The run ends here with this exit code; nothing more is written back.
// `reason` is its row of kEndings.
struct RunEnd {
  int exit_code = 0;
  EndReason reason = EndReason::kEnded;
};

}  // namespace tusk::platform
