// Turns the bytes of a caller's connection or the console into keys. A pure
// state machine, fed in whatever pieces the reads deliver, so a telnet
// command or an escape sequence split across two reads still decodes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tusk::terminal {

class KeyDecoder {
 public:
  // A telnet subnegotiation longer than this has lost its IAC SE: the bytes
  // after it are keys again, so a broken client cannot swallow every key.
  static constexpr size_t kMaxSubnegotiation = 300;

  // Decodes bytes and appends the finished keys.
  void Feed(std::string_view bytes, std::vector<int>& keys);
  // The input went quiet: a lone ESC (or ESC "[") was typed as such.
  void Flush(std::vector<int>& keys);
  // True while an escape sequence waits for more bytes.
  bool Pending() const { return state_ == State::kEscape || state_ == State::kEscapeBracket; }

 private:
  enum class State {
    kNormal,
    kAfterCr,        // an LF or NUL next belongs to the Enter just given
    kIac,            // after telnet's IAC
    kIacOption,      // after IAC WILL/WONT/DO/DONT: the option byte
    kIacSub,         // inside IAC SB ... IAC SE, for at most kMaxSubnegotiation bytes
    kIacSubIac,      // IAC inside a subnegotiation
    kEscape,         // after ESC
    kEscapeBracket,  // after ESC "[" or ESC "O"
  };
  void Normal(unsigned char byte, std::vector<int>& keys);

  State state_ = State::kNormal;
  char bracket_ = '[';
  size_t sub_bytes_ = 0;  // bytes of the subnegotiation so far
};

}  // namespace tusk::terminal
