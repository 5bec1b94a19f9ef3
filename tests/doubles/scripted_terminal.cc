/*
 * Feeds keys from one queue to both the game side and the local console, and appends what each
 * side writes to its own string. All key reads meet in NextKey, which refills the queue from the
 * typist or ends the run by throwing.
 */
#include "doubles/scripted_terminal.h"

#include "platform/errors.h"
#include "terminal/text.h"

namespace tusk::terminal {

std::string CodeText(int colour) {
  char code = CodeOfColour(colour);
  // A colour without a one-character code is written as its number in brackets.
  if (code != 0) return std::string("`") + code;
  return "`[" + std::to_string(colour) + "]";
}

ScriptedTerminal::ScriptedTerminal(std::string_view keys) { AddKeys(keys); }

void ScriptedTerminal::AddKeys(std::string_view keys) {
  // The cast keeps bytes above 127 from becoming negative keys.
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
}

void ScriptedTerminal::AddKey(int key) { keys_.push_back(key); }

void ScriptedTerminal::PutText(std::string_view text) { output += text; }

void ScriptedTerminal::PutTextLine(std::string_view text) {
  output += text;
  output += '\n';
}

void ScriptedTerminal::PutClearScreen() { output += '\f'; }

void ScriptedTerminal::PutColour(int colour) {
  if (colour >= 32 || colour < 0) return;
  output += CodeText(colour);
}

int ScriptedTerminal::NextKey() {
  // The typist is asked only once the queue is empty; an empty answer leads to the throw below.
  if (keys_.empty() && typist) AddKeys(typist(*this));
  if (keys_.empty()) {
    keys_ran_out = true;
    throw platform::RunEnd{0, end_reason};
  }
  int key = keys_.front();
  keys_.pop_front();
  ++keys_read;
  return key;
}

int ScriptedTerminal::WaitKey() { return NextKey(); }

void ScriptedTerminal::WriteLocalText(std::string_view text) { local_output += text; }

void ScriptedTerminal::WriteLocalLineEnd() { local_output += '\n'; }

void ScriptedTerminal::SetLocalColour(int colour) {
  if (colour >= 32 || colour < 0) return;
  local_output += CodeText(colour);
}

void ScriptedTerminal::ClearLocalScreen() { local_output += '\f'; }

int ScriptedTerminal::ReadLocalKey() { return NextKey(); }

std::string ScriptedTerminal::ReadLocalLine() {
  std::string line;
  // Enter is consumed but not stored. If the keys run out first, the exception leaves before
  // anything is echoed.
  for (int key = NextKey(); key != kKeyEnter; key = NextKey()) {
    line += static_cast<char>(key);
  }
  local_output += line;
  local_output += '\n';
  return line;
}

}  // namespace tusk::terminal
