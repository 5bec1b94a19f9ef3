// Any bytes as LORD's list of modules: never crashes, and what a rewrite
// writes reads back as the same lines and the same tail, so an install or
// an uninstall loses nothing of the file.
//
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "setup/module_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tusk::setup::ModuleList list = tusk::setup::ParseModuleList(text);
  const tusk::setup::ModuleList again =
      tusk::setup::ParseModuleList(tusk::setup::ModuleListText(list));
  if (again.lines != list.lines || again.tail != list.tail) abort();
  for (const std::string& line : list.lines) {
    tusk::setup::IsModuleLine(line, "/opt/lord/bar/tuskden");
  }
  tusk::setup::CountEntryLines(list.lines);
  return 0;
}
