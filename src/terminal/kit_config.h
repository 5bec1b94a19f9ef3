// What the door kit reads before it opens the caller's line: its control
// file, its switches on the command line and the caller's facts from the
// node information file. Pure parsers, tested with tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tusk::terminal {

// The control file's settings. The kit acts on STATUS (and an invalid value
// of it), STATFORE, STATBACK, MONO and MAXTIME. Every other keyword is read
// only to keep the DOS kit's format, so a sysop's existing control file is
// accepted line for line and the parser's tests pin it whole:
// - FOSSIL, XFOSSIL, LOCKBAUD, PORT1..PORT4, COMPORT: serial hardware; this
//   platform has no serial driver (the line is standard input and output);
// - SYSOPFIRST, SYSOPLAST, BBSNAME, BBSTYPE: for drop files, which this
//   program never reads (info.<node> always exists when the kit starts);
// - COLOR, COLOR1: the local screen is always in colour unless MONO;
// - PAUSECODE: the program shows no text file that could hold the code.
struct ControlSettings {
  std::string sysop_first = "Sysop";
  std::string sysop_last;
  std::string bbs_name = "The BBS";
  std::string bbs_type = "LOCAL";  // the drop-file type
  bool status_on = true;           // status line and time-limit check
  bool invalid_parameter = false;  // STATUS had a value other than ON/OFF
  bool fossil = false;
  bool x_fossil = false;
  long lock_baud = 0;
  long port_address[4] = {0x3f8, 0x2f8, 0x3e8, 0x2e8};
  int port_irq[4] = {4, 3, 4, 3};
  int stat_fore = 7;
  int stat_back = 1;
  int max_time = 999;  // most minutes a run may take
  bool colour = true;
  bool mono = false;
  bool colour_1 = false;
  int com_port = 0;
  std::string pause_code = "@PAUSE@";
};

ControlSettings ParseControlFile(std::string_view contents);

// The kit's own switches: a slash, a letter, and a value straight after.
struct KitSwitches {
  bool local = false;             // /L
  int node = 0;                   // /N
  long speed = 0;                 // /B
  int port = 0;                   // /C
  std::string drop_directory;     // /P, with a trailing "\"
  bool no_local_display = false;  // /V
  bool utf8 = false;              // /U: a remote caller's terminal shows UTF-8, not CP437
};

// `args` are the program's arguments after its name; the first, the module
// directory, is never a switch.
KitSwitches ParseKitSwitches(const std::vector<std::string>& args);

// The caller's facts from the node information file, each from its line
// (platform/node_info_format.h).
struct CallerFacts {
  int graphics_mode = 0;
  int minutes = 0;  // the allowance, held at the bounds of int
  std::string name;
  int port = 0;
  long speed = 0;
  long locked_speed = 0;
};

CallerFacts ReadCallerFacts(std::string_view contents);

// A whole decimal number, or `fallback` when the text is not one.
long DecimalOr(std::string_view text, long fallback);

// A count (minutes): a whole decimal number with an optional sign, held at
// the bounds of int when it is larger, never wrapped; `fallback` when the
// text is not a number.
int CountOr(std::string_view text, int fallback);

}  // namespace tusk::terminal
