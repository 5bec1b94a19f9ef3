// Telnet on a bare TCP connection. A door behind a BBS gets a line the BBS
// has already negotiated; a program served straight on a telnet port (by
// inetd, a systemd socket unit or socat) must ask the client itself, or the
// client stays in line mode and echoes every key as well.
//
// Every WILL and DO a client sends gets one answer, as the option rules
// require of both sides (RFC 854, and RFC 1143's "Q method" for keeping
// each option's state so that a side never answers an answer and two sides
// never loop): agreement only to what this side does anyway, ECHO of its
// own and SUPPRESS-GO-AHEAD either way; DONT or WONT to everything else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tusk::terminal {

inline constexpr unsigned char kTelnetIac = 255;
inline constexpr unsigned char kTelnetWill = 251;
inline constexpr unsigned char kTelnetWont = 252;
inline constexpr unsigned char kTelnetDo = 253;
inline constexpr unsigned char kTelnetDont = 254;
inline constexpr unsigned char kTelnetSb = 250;
inline constexpr unsigned char kTelnetSe = 240;
inline constexpr unsigned char kTelnetEcho = 1;
inline constexpr unsigned char kTelnetSuppressGoAhead = 3;

// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD: the server echoes and the line
// runs without go-aheads, so a client switches to character mode and stops
// echoing.
inline constexpr std::string_view kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03";

// True when `fd` is a TCP connection (an IPv4 or IPv6 stream socket). A
// pipe, a pseudo-terminal or a Unix socket pair is not: whoever hands one
// over speaks telnet to the client, if anyone does.
bool IsTcpConnection(int fd);

// Reads the telnet commands out of a line's bytes, a byte at a time, so a
// command split across reads is still one command. Subnegotiations and the
// two-byte commands are dropped; IAC IAC is the data byte 255. When it
// answers, option requests are answered per option by the Q method; the
// answers wait in TakeAnswers until the owner sends them. A reader that
// does not answer (a console, a pseudo-terminal) only drops the commands.
class TelnetReader {
 public:
  // A subnegotiation longer than this has lost its IAC SE: the bytes after
  // it are data again, so a broken client cannot swallow every key.
  static constexpr size_t kMaxSubnegotiation = 300;

  // Answers about one option, at most: a client that takes each answer for
  // a new request (one that asks and takes back at once, then echoes every
  // command it gets) would otherwise keep both sides talking for ever.
  static constexpr int kMostAnswersPerOption = 10;

  // From here on option requests are answered.
  void Answer() { answering_ = true; }
  bool answering() const { return answering_; }

  // Asks the other side for this side's ECHO and SUPPRESS-GO-AHEAD and
  // returns the bytes to send (kTelnetOffer); its agreement then needs no
  // answer. Only of an answering reader.
  std::string Offer();

  // One byte of the line: true when it is data (`data` set), false when it
  // belongs to a telnet command.
  bool Read(unsigned char byte, unsigned char& data);
  // True while a command has begun and not ended.
  bool InCommand() const { return state_ != State::kData; }

  // The answers read so far, in the order they are due; taken, they are gone.
  std::string TakeAnswers();
  bool HasAnswers() const { return !answers_.empty(); }

 private:
  enum class State : uint8_t {
    kData,
    kIac,     // after IAC
    kOption,  // after IAC WILL/WONT/DO/DONT: the option byte
    kSub,     // inside IAC SB ... IAC SE, for at most kMaxSubnegotiation bytes
    kSubIac,  // IAC inside a subnegotiation
  };
  // One side of one option (RFC 1143): us, what this side does; him, what
  // the other side does. kWantYes waits for the answer to this side's own
  // request. This side never asks to turn an option off and never changes
  // its mind while it waits, so RFC 1143's WANTNO and its queue never arise.
  enum class Q : uint8_t { kNo, kYes, kWantYes };
  struct Option {
    Q us = Q::kNo;
    Q him = Q::kNo;
    uint8_t answers = 0;  // sent about this option so far
  };

  void Negotiate(unsigned char verb, unsigned char option);
  // A WILL (`enable`) or WONT about `side`, answered with `yes` or `no`
  // (DO or DONT); for this side's own options a DO or DONT, answered with
  // WILL or WONT.
  void Received(Option& o, Q& side, bool enable, bool agree, unsigned char yes, unsigned char no,
                unsigned char option);
  void Send(Option& o, unsigned char verb, unsigned char option);

  bool answering_ = false;
  State state_ = State::kData;
  unsigned char verb_ = 0;
  size_t sub_bytes_ = 0;
  std::array<Option, 256> options_{};
  std::string answers_;
};

}  // namespace tusk::terminal
