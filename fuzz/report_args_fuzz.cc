// Any words after `tuskden --report` (the bytes split at each NUL, as the
// command line arrives): the options are read or refused with a reason,
// never both and never neither; a refusal shows no control byte, a date
// taken is a date, and the options written back as words read back the
// same.
//
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/report_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(word);

  std::string error;
  const std::optional<tusk::report::ReportOptions> options =
      tusk::report::ParseReportArgs(args, error);
  if (!options) {
    if (error.empty()) __builtin_trap();
    for (unsigned char c : error) {
      if (c < 0x20 || c == 0x7f) __builtin_trap();
    }
    return 0;
  }
  if (!error.empty()) __builtin_trap();
  if (!options->since.empty() && !tusk::report::IsDate(options->since)) __builtin_trap();

  std::vector<std::string> again;
  if (!options->since.empty()) again.insert(again.end(), {"--since", options->since});
  if (!options->bulletin.empty()) again.insert(again.end(), {"--bulletin", options->bulletin});
  if (!options->dir.empty()) again.push_back(options->dir);
  const std::optional<tusk::report::ReportOptions> reread =
      tusk::report::ParseReportArgs(again, error);
  if (!reread || reread->dir != options->dir || reread->since != options->since ||
      reread->bulletin != options->bulletin) {
    __builtin_trap();
  }
  return 0;
}
