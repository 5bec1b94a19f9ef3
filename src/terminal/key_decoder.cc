/*
 * Turns the caller's bytes into key codes, one byte at a time, with a state that survives between
 * calls, so a sequence split over two reads is still recognised. Feed strips telnet commands, then
 * acts by state; Normal handles a byte outside a sequence and Final ends one. Flush settles an
 * Escape that nothing followed.
 */
#include "terminal/key_decoder.h"

#include "terminal/telnet.h"
#include "terminal/terminal.h"

namespace tusk::terminal {
namespace {

int CursorKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    default:
      return -1;
  }
}

}  // namespace

void KeyDecoder::Normal(unsigned char byte, std::vector<int>& keys) {
  switch (byte) {
    case '\r':
      keys.push_back(kKeyEnter);
      // Enter is reported at once; this state only swallows the LF or NUL that may follow, so CR
      // LF counts as one Enter, not two.
      state_ = State::kAfterCr;
      return;
    case '\n':
      keys.push_back(kKeyEnter);
      return;
    case 127:
      keys.push_back(kKeyBackspace);
      return;
    case kKeyEscape:
      state_ = State::kEscape;
      return;
    default:
      keys.push_back(byte);
  }
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<int>& keys) {
  for (char c : bytes) {
    // Telnet commands come out first, wherever they stand: a command in
    // the middle of an escape sequence leaves the sequence whole.
    unsigned char byte = 0;
    if (!telnet_.Read(static_cast<unsigned char>(c), byte)) continue;
    switch (state_) {
      case State::kNormal:
        Normal(byte, keys);
        break;
      case State::kAfterCr:
        state_ = State::kNormal;
        if (byte != '\n' && byte != '\0') Normal(byte, keys);
        break;
      case State::kEscape:
        if (byte == '[' || byte == 'O') {
          state_ = byte == '[' ? State::kCsi : State::kSs3;
          sequence_plain_ = true;
          after_digit_ = false;
        } else if (byte == kKeyEscape) {
          // ESC ESC: a meta prefix (rxvt's and xterm's Alt), one ESC.
        } else {
          // The Escape was a key of its own, so ESC x gives two keys, Escape and x.
          keys.push_back(kKeyEscape);
          state_ = State::kNormal;
          Normal(byte, keys);
        }
        break;
      case State::kCsi:
        if (byte == '[' && sequence_plain_) {
          // A second '[' straight after the first means one more byte belongs to the sequence: in
          // ESC [ [ A the A is dropped and no key results.
          state_ = State::kCsiLinux;
        } else if (byte == '$' && after_digit_) {
          // '$' (0x24) also lies in the range tested next, so it must be caught here, or the
          // sequence would stay open and swallow the next key.
          state_ = State::kNormal;  // rxvt's shifted keys: ESC [ 2 3 $
        } else if (byte >= 0x20 && byte <= 0x3f) {
          sequence_plain_ = false;  // a parameter or an intermediate byte
          after_digit_ = byte >= '0' && byte <= '9';
        } else if (byte >= 0x40 && byte <= 0x7e) {
          Final(byte, keys);
        } else {
          state_ = State::kNormal;  // broken off: the byte is itself
          Normal(byte, keys);
        }
        break;
      case State::kCsiLinux:
        state_ = State::kNormal;
        if (byte < 0x20 || byte > 0x7e) Normal(byte, keys);
        break;
      case State::kSs3:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
          sequence_plain_ = false;  // xterm's old modifier: ESC O 5 P
        } else if (byte >= 0x40 && byte <= 0x7e) {
          Final(byte, keys);
        } else {
          state_ = State::kNormal;
          Normal(byte, keys);
        }
        break;
    }
  }
}

void KeyDecoder::Final(unsigned char byte, std::vector<int>& keys) {
  state_ = State::kNormal;
  // Only a bare sequence is a cursor key: ESC [ A gives up, while ESC [ 1 ; 5 A is consumed
  // without a key.
  if (!sequence_plain_) return;
  const int key = CursorKey(byte);
  if (key >= 0) keys.push_back(key);
}

void KeyDecoder::Flush(std::vector<int>& keys) {
  // Only a lone Escape is released; an unfinished longer sequence keeps its state and waits for
  // its remaining bytes.
  if (state_ == State::kEscape) {
    keys.push_back(kKeyEscape);
    state_ = State::kNormal;
  }
}

}  // namespace tusk::terminal
