// Any bytes as the two logs the report reads (tuskden.log.1, then
// tuskden.log, split at the first NUL, a byte no log line holds): the
// ledger, the report and the bulletin never crash, the report stays in 80
// columns and the bulletin in its screen, and a text fed in pieces cut at
// line ends reads as the same text fed whole.
//
// The first byte chooses the period: its low bit a --since date.
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/bulletin.h"
#include "report/ledger.h"
#include "report/report_text.h"

namespace {

using tusk::report::Ledger;
using tusk::report::LedgerReader;

size_t CodePoints(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xc0) != 0x80;
  return n;
}

// The bulletin's line as it shows: its colour sequences (ESC [ ... m) left out.
size_t Shown(std::string_view line) {
  size_t n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && line[i] != 'm') ++i;
      continue;
    }
    ++n;
  }
  return n;
}

void CheckReport(const Ledger& ledger) {
  const std::string report = tusk::report::ReportText(ledger);
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    if (CodePoints(std::string_view(report).substr(start, end - start)) >
        tusk::report::kReportWidth) {
      __builtin_trap();
    }
    start = end + 1;
  }
}

void CheckBulletin(const Ledger& ledger) {
  const std::string screen = tusk::report::BulletinScreen(ledger);
  size_t lines = 0;
  size_t start = 0;
  while (start < screen.size()) {
    size_t end = screen.find("\r\n", start);
    if (end == std::string::npos) end = screen.size();
    if (Shown(std::string_view(screen).substr(start, end - start)) >
        tusk::report::kBulletinColumns) {
      __builtin_trap();
    }
    ++lines;
    start = end + 2;
  }
  if (lines > tusk::report::kBulletinLines) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string since = (data[0] & 1) != 0 ? "2026-12-19" : "";
  // A buffer of exactly the bytes given, so ASan sees any overread.
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view all(bytes);
  const size_t nul = all.find('\0');
  const std::string_view old_log =
      nul == std::string_view::npos ? std::string_view() : all.substr(0, nul);
  const std::string_view log = nul == std::string_view::npos ? all : all.substr(nul + 1);

  LedgerReader reader(since);
  reader.AddText(old_log);
  reader.AddText(log);
  const Ledger ledger = reader.Close();
  if (ledger.older_lines > ledger.lines_read) __builtin_trap();
  if (ledger.earlier_lines > 0 && since.empty()) __builtin_trap();
  CheckReport(ledger);
  CheckBulletin(ledger);

  // The current log cut after its first line: the same lines, the same report.
  const size_t cut = log.find('\n');
  if (cut != std::string_view::npos) {
    LedgerReader pieces(since);
    pieces.AddText(old_log);
    pieces.AddText(log.substr(0, cut + 1));
    pieces.AddText(log.substr(cut + 1));
    if (tusk::report::ReportText(pieces.Close()) != tusk::report::ReportText(ledger)) {
      __builtin_trap();
    }
  }
  return 0;
}
