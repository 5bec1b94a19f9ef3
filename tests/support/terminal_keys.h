// What the terminals callers use send for their function and editing keys:
// xterm, PuTTY (in its default, VT100+ and SCO modes), SyncTERM, the Linux
// console and rxvt, for F1-F12, the arrows, Home/End, Insert/Delete and
// PgUp/PgDn, each with the modifiers those terminals add (Shift, Alt,
// Ctrl), and xterm's paste brackets and focus reports. The key decoder
// unit test and the end-to-end test at the prompts share the table.
#pragma once

#include <string>
#include <vector>

namespace tusk::test_support {

struct TerminalKey {
  std::string terminal;
  std::string key;    // "F1", "Ctrl-Up", ...
  std::string bytes;  // what the terminal sends
  // The key code it must arrive as: a plain cursor key gives the design's
  // 5, 24, 4 or 19; 0 for every other sequence, which gives no key at all.
  int code = 0;
};

const std::vector<TerminalKey>& TerminalKeys();

}  // namespace tusk::test_support
