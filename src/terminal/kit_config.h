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
  std::string SysopFirst = "Sysop";
  std::string SysopLast;
  std::string BbsName = "The BBS";
  std::string BbsType = "LOCAL";  // the drop-file type
  bool StatusOn = true;            // status line and time-limit check
  bool InvalidParameter = false;   // STATUS had a value other than ON/OFF
  bool Fossil = false;
  bool XFossil = false;
  long LockBaud = 0;
  long PortAddress[4] = {0x3f8, 0x2f8, 0x3e8, 0x2e8};
  int PortIrq[4] = {4, 3, 4, 3};
  int StatFore = 7;
  int StatBack = 1;
  int MaxTime = 999;  // most minutes a run may take
  bool Colour = true;
  bool Mono = false;
  bool Colour1 = false;
  int ComPort = 0;
  std::string PauseCode = "@PAUSE@";
};

ControlSettings ParseControlFile(std::string_view contents);

// The kit's own switches: a slash, a letter, and a value straight after.
struct KitSwitches {
  bool Local = false;         // /L
  int Node = 0;               // /N
  long Speed = 0;             // /B
  int Port = 0;               // /C
  std::string DropDirectory;  // /P, with a trailing "\"
  bool NoLocalDisplay = false;  // /V
  bool Utf8 = false;  // /U: a remote caller's terminal shows UTF-8, not CP437
};

// `args` are the program's arguments after its name; the first, the module
// directory, is never a switch.
KitSwitches ParseKitSwitches(const std::vector<std::string>& args);

// The caller's facts from the node information file.
struct CallerFacts {
  int GraphicsMode = 0;  // line 2
  int Minutes = 0;       // line 5, the allowance, held at the bounds of int
  std::string Name;      // line 6
  int Port = 0;          // line 9
  long Speed = 0;        // line 10
  long LockedSpeed = 0;  // line 11
};

CallerFacts ReadCallerFacts(std::string_view contents);

// A whole decimal number, or `fallback` when the text is not one.
long DecimalOr(std::string_view text, long fallback);

// A count (minutes): a whole decimal number with an optional sign, held at
// the bounds of int when it is larger, never wrapped; `fallback` when the
// text is not a number.
int CountOr(std::string_view text, int fallback);

}  // namespace tusk::terminal
