// Turns the bytes of a caller's connection or the console into keys. A pure
// state machine, fed in whatever pieces the reads deliver, so a telnet
// command or an escape sequence split across two reads still decodes.
//
// Escape sequences are consumed whole: CSI (ESC "[", parameter bytes 0-9 ; :
// < = > ?, intermediate bytes, a final byte "@" to "~"), the Linux
// console's ESC "[" "[" letter, rxvt's "$" after a parameter, and SS3 (ESC
// "O", an optional modifier of digits, a final byte). Only the four plain
// cursor keys (ESC "[" or ESC "O", then A, B, C or D) give a key, the codes
// 5, 24, 4 and 19; every other sequence (function keys, Home, End, Insert,
// Delete, PgUp, PgDn, modified keys, a paste's brackets) gives none. A
// control byte inside a sequence ends it unfinished and counts as itself.
// ESC ESC is a meta prefix: one ESC. A lone ESC is the Escape key once the
// input goes quiet (Flush).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "terminal/telnet.h"

namespace tusk::terminal {

class KeyDecoder {
 public:
  // A telnet subnegotiation longer than this has lost its IAC SE: the bytes
  // after it are keys again, so a broken client cannot swallow every key.
  static constexpr size_t kMaxSubnegotiation = TelnetReader::kMaxSubnegotiation;

  // Decodes bytes and appends the finished keys.
  void Feed(std::string_view bytes, std::vector<int>& keys);
  // The input went quiet: a lone ESC was typed as such. A sequence begun
  // (ESC "[" or ESC "O") waits for its final byte instead: no one types
  // those two keys within a few milliseconds, a terminal sends them.
  void Flush(std::vector<int>& keys);
  // True while a lone ESC waits to be told from the start of a sequence.
  bool Pending() const { return state_ == State::kEscape; }
  // The telnet commands among the bytes: dropped, or answered once the
  // line is known to be a telnet client's (TelnetReader::Answer).
  TelnetReader& Telnet() { return telnet_; }

 private:
  enum class State {
    kNormal,
    kAfterCr,   // an LF or NUL next belongs to the Enter just given
    kEscape,    // after ESC
    kCsi,       // after ESC "[": parameters, intermediates, a final byte
    kCsiLinux,  // after ESC "[" "[": one letter (the Linux console's F1-F5)
    kSs3,       // after ESC "O": an optional modifier, a final byte
  };
  void Normal(unsigned char byte, std::vector<int>& keys);
  // The final byte of a CSI or SS3 sequence: a plain cursor key gives its key.
  void Final(unsigned char byte, std::vector<int>& keys);

  State state_ = State::kNormal;
  bool sequence_plain_ = true;  // no parameter or intermediate byte so far
  bool after_digit_ = false;    // the last byte of the sequence was a digit
  TelnetReader telnet_;         // the telnet commands, read out before the keys
};

}  // namespace tusk::terminal
