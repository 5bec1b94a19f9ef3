/*
 * Builds a table of the byte sequences that several terminals send for their special keys, each
 * entry naming the terminal and the key. TerminalKeys runs one builder per terminal family on
 * first use, and they append to the same vector through Add. The same bytes can stand under
 * several names, even within one terminal, so an entry is identified by terminal and key and not
 * by its bytes.
 */
#include "support/terminal_keys.h"

#include <initializer_list>
#include <utility>

namespace tusk::test_support {
namespace {

// A std::string, so that E + E + "[A" joins text; two plain literals cannot be added.
const std::string E = "\x1b";

// xterm's modifier parameters: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl-Shift.
const std::pair<const char*, const char*> kModifiers[] = {
    {"Shift-", "2"}, {"Alt-", "3"}, {"Ctrl-", "5"}, {"Ctrl-Shift-", "6"}};

// Only arrow keys are given a code here, the same one in every terminal: Up 5, Down 24, Right 4,
// Left 19. Everything else keeps 0.
void Add(std::vector<TerminalKey>& keys, const std::string& terminal, const std::string& key,
         const std::string& bytes, int code = 0) {
  keys.push_back({terminal, key, bytes, code});
}

// Keys that are no cursor key, each sending ESC and the text given after it.
void AddEach(std::vector<TerminalKey>& keys, const std::string& terminal,
             std::initializer_list<std::pair<const char*, const char*>> sends) {
  for (const auto& [key, after_escape] : sends) Add(keys, terminal, key, E + after_escape);
}

void AddXterm(std::vector<TerminalKey>& keys) {
  const std::string t = "xterm";
  const char* ss3_f[] = {"P", "Q", "R", "S"};
  for (int i = 0; i < 4; ++i) {
    const std::string f = "F" + std::to_string(i + 1);
    // F1 to F4 change form with a modifier: F1 is ESC O P, but Ctrl-F1 is ESC [1;5P, where the 1
    // only holds the place before the modifier.
    Add(keys, t, f, E + "O" + ss3_f[i]);
    for (const auto& [name, m] : kModifiers) {
      Add(keys, t, std::string(name) + f, E + "[1;" + m + ss3_f[i]);
    }
    Add(keys, t, "old-style Shift-" + f, E + "O2" + ss3_f[i]);
    Add(keys, t, "old-style Ctrl-" + f, E + "O5" + ss3_f[i]);
    Add(keys, t, "meta-sends-escape Alt-" + f, E + E + "O" + ss3_f[i]);
  }
  // The numbers skip 16 and 22, so they are listed and not computed: F5 is 15, F6 is 17, F11 is
  // 23. Shift-F5 becomes ESC [15;2~.
  const char* tilde_f[] = {"15", "17", "18", "19", "20", "21", "23", "24"};
  for (int i = 0; i < 8; ++i) {
    const std::string f = "F" + std::to_string(i + 5);
    Add(keys, t, f, E + "[" + tilde_f[i] + "~");
    for (const auto& [name, m] : kModifiers) {
      Add(keys, t, std::string(name) + f, E + "[" + tilde_f[i] + ";" + m + "~");
    }
  }
  const std::pair<const char*, int> arrows[] = {
      {"Up", 5}, {"Down", 24}, {"Right", 4}, {"Left", 19}};
  // Must stay in the order of `arrows`: A is Up, B Down, C Right, D Left.
  const char* finals = "ABCD";
  for (int i = 0; i < 4; ++i) {
    const std::string fin(1, finals[i]);
    Add(keys, t, arrows[i].first, E + "[" + fin, arrows[i].second);
    Add(keys, t, std::string("application ") + arrows[i].first, E + "O" + fin, arrows[i].second);
    for (const auto& [name, m] : kModifiers) {
      // Modified arrows pass no code, unlike the plain and application forms: Ctrl-Left is ESC
      // [1;5D with code 0.
      Add(keys, t, std::string(name) + arrows[i].first, E + "[1;" + m + fin);
    }
  }
  for (const auto& [key, fin] : {std::pair{"Home", "H"}, std::pair{"End", "F"}}) {
    Add(keys, t, key, E + "[" + fin);
    Add(keys, t, std::string("application ") + key, E + "O" + fin);
    for (const auto& [name, m] : kModifiers)
      Add(keys, t, std::string(name) + key, E + "[1;" + m + fin);
  }
  for (const auto& [key, n] : {std::pair{"Insert", "2"}, std::pair{"Delete", "3"},
                               std::pair{"PgUp", "5"}, std::pair{"PgDn", "6"}}) {
    Add(keys, t, key, E + "[" + n + "~");
    for (const auto& [name, m] : kModifiers) {
      // The key's number comes first and the modifier second, so Ctrl-PgUp is ESC [5;5~.
      Add(keys, t, std::string(name) + key, E + "[" + n + ";" + m + "~");
    }
  }
  // Pastes and focus changes are no keys, but a terminal with those modes on reports them in the
  // same input stream.
  Add(keys, t, "paste start", E + "[200~");
  Add(keys, t, "paste end", E + "[201~");
  Add(keys, t, "focus in", E + "[I");
  Add(keys, t, "focus out", E + "[O");
  Add(keys, t, "Shift-Tab", E + "[Z");
}

void AddPutty(std::vector<TerminalKey>& keys) {
  const std::string t = "PuTTY";
  const char* tilde_f[] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21", "23", "24"};
  for (int i = 0; i < 12; ++i) {
    Add(keys, t, "F" + std::to_string(i + 1), E + "[" + tilde_f[i] + "~");
  }
  // Shift moves F1-F10 up by ten.
  const char* shifted[] = {"23", "24", "25", "26", "28", "29", "31", "32", "33", "34"};
  // Shift-F1 sends ESC [23~, exactly what F11 sends above, and Shift-F2 matches F12 in the same
  // way.
  for (int i = 0; i < 10; ++i) {
    Add(keys, t, "Shift-F" + std::to_string(i + 1), E + "[" + shifted[i] + "~");
  }
  AddEach(keys, t,
          {{"Home", "[1~"},
           {"Insert", "[2~"},
           {"Delete", "[3~"},
           {"End", "[4~"},
           {"PgUp", "[5~"},
           {"PgDn", "[6~"}});
  // Alt puts one more ESC before the plain sequence, so Alt-Up still carries the code of Up.
  Add(keys, t, "Alt-Up", E + E + "[A", 5);
  Add(keys, t, "Alt-F1", E + E + "[11~");
  // Ctrl with an arrow switches to the application form.
  Add(keys, t, "Ctrl-Up", E + "OA", 5);
  Add(keys, t, "Ctrl-Left", E + "OD", 19);
  // One character per key from F1 on; the run goes past Z to the next ASCII character, so F12 is
  // ESC O [.
  const std::string vt100 = "PQRSTUVWXYZ[";
  for (int i = 0; i < 12; ++i) {
    Add(keys, "PuTTY VT100+", "F" + std::to_string(i + 1), E + "O" + vt100[i]);
  }
  // The first twelve letters are F1 to F12 (M to X), the next twelve the shifted keys: Shift-F1 is
  // Y, Shift-F3 is a.
  const std::string sco = "MNOPQRSTUVWXYZabcdefghij";
  for (int i = 0; i < 12; ++i) {
    Add(keys, "PuTTY SCO", "F" + std::to_string(i + 1), E + "[" + sco[i]);
    Add(keys, "PuTTY SCO", "Shift-F" + std::to_string(i + 1), E + "[" + sco[i + 12]);
  }
  AddEach(keys, "PuTTY SCO",
          {{"Home", "[H"}, {"End", "[F"}, {"PgUp", "[I"}, {"PgDn", "[G"}, {"Insert", "[L"}});
}

void AddSyncterm(std::vector<TerminalKey>& keys) {
  const std::string t = "SyncTERM";
  const char* f[] = {"OP",   "OQ",   "OR",   "OS",   "[15~", "[17~",
                     "[18~", "[19~", "[20~", "[21~", "[23~", "[24~"};
  for (int i = 0; i < 12; ++i) Add(keys, t, "F" + std::to_string(i + 1), E + f[i]);
  // The bytes end in other letters than xterm's, and Insert in "@", the lowest byte that may end a
  // CSI sequence.
  AddEach(keys, t,
          {{"Home", "[H"}, {"End", "[K"}, {"Insert", "[@"}, {"PgUp", "[V"}, {"PgDn", "[U"}});
  Add(keys, t, "Up", E + "[A", 5);
  Add(keys, t, "Down", E + "[B", 24);
  Add(keys, t, "Shift-Tab", E + "[Z");
}

void AddLinuxConsole(std::vector<TerminalKey>& keys) {
  const std::string t = "Linux console";
  const std::string letters = "ABCDE";
  for (int i = 0; i < 5; ++i) {
    // The second "[" is itself in the range of CSI final bytes. A reader that stops there leaves
    // the letter behind as if it had been typed: for F1, an A.
    Add(keys, t, "F" + std::to_string(i + 1), E + "[[" + letters[i]);
  }
  const char* tilde_f[] = {"17", "18", "19", "20", "21", "23", "24"};
  for (int i = 0; i < 7; ++i) {
    Add(keys, t, "F" + std::to_string(i + 6), E + "[" + tilde_f[i] + "~");
  }
  // Starts at 25 where PuTTY's list starts at 23, so ESC [25~ is Shift-F1 here and Shift-F3 there.
  const char* shifted[] = {"25", "26", "28", "29", "31", "32", "33", "34"};
  for (int i = 0; i < 8; ++i) {
    Add(keys, t, "Shift-F" + std::to_string(i + 1), E + "[" + shifted[i] + "~");
  }
  AddEach(keys, t,
          {{"Home", "[1~"},
           {"Insert", "[2~"},
           {"Delete", "[3~"},
           {"End", "[4~"},
           {"PgUp", "[5~"},
           {"PgDn", "[6~"}});
  Add(keys, t, "Left", E + "[D", 19);
  Add(keys, t, "Right", E + "[C", 4);
  Add(keys, t, "keypad 5", E + "[G");
}

// Here the last byte carries the modifier: "~" for none, "^" for Ctrl, "$" for Shift, "@" for
// both, so Ctrl-F5 is ESC [15^. "$" lies outside the standard range of CSI final bytes, so a
// reader that knows only that range runs on past it.
void AddRxvt(std::vector<TerminalKey>& keys) {
  const std::string t = "rxvt";
  const char* f[] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21", "23", "24"};
  for (int i = 0; i < 12; ++i) {
    const std::string name = "F" + std::to_string(i + 1);
    Add(keys, t, name, E + "[" + f[i] + "~");
    Add(keys, t, "Ctrl-" + name, E + "[" + f[i] + "^");
  }
  // The last two repeat the first two, so only the ending tells Shift-F1 (ESC [23~) from Shift-F11
  // (ESC [23$). With Ctrl-Shift both send ESC [23@.
  const char* shifted[] = {"23", "24", "25", "26", "28", "29", "31", "32", "33", "34", "23", "24"};
  for (int i = 0; i < 12; ++i) {
    const std::string name = "F" + std::to_string(i + 1);
    const char* end = i < 10 ? "~" : "$";  // Shift-F11 and F12 end in "$"
    Add(keys, t, "Shift-" + name, E + "[" + shifted[i] + end);
    Add(keys, t, "Ctrl-Shift-" + name, E + "[" + shifted[i] + "@");
  }
  for (const auto& [key, n] :
       {std::pair{"Home", "7"}, std::pair{"End", "8"}, std::pair{"Insert", "2"},
        std::pair{"Delete", "3"}, std::pair{"PgUp", "5"}, std::pair{"PgDn", "6"}}) {
    Add(keys, t, key, E + "[" + n + "~");
    Add(keys, t, std::string("Shift-") + key, E + "[" + n + "$");
    Add(keys, t, std::string("Ctrl-") + key, E + "[" + n + "^");
    Add(keys, t, std::string("Ctrl-Shift-") + key, E + "[" + n + "@");
  }
  const char* arrows[] = {"Up", "Down", "Right", "Left"};
  // Only the case of the letter separates these from plain arrows: ESC [a is Shift-Up, ESC [A is
  // Up.
  const std::string lower = "abcd";
  for (int i = 0; i < 4; ++i) {
    Add(keys, t, std::string("Shift-") + arrows[i], E + "[" + lower[i]);
    Add(keys, t, std::string("Ctrl-") + arrows[i], E + "O" + lower[i]);
  }
  Add(keys, t, "Alt-Down", E + E + "[B", 24);
}

}  // namespace

const std::vector<TerminalKey>& TerminalKeys() {
  // Built once, on the first call; the returned reference stays valid for later calls, and entries
  // keep the order of the builders below.
  static const std::vector<TerminalKey> keys = [] {
    std::vector<TerminalKey> all;
    AddXterm(all);
    AddPutty(all);
    AddSyncterm(all);
    AddLinuxConsole(all);
    AddRxvt(all);
    return all;
  }();
  return keys;
}

}  // namespace tusk::test_support
