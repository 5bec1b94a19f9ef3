#include "terminal/telnet.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace tusk::terminal {
namespace {

// What this side agrees to: it echoes the caller's keys itself and never
// sends a go-ahead, so ECHO of its own and SUPPRESS-GO-AHEAD both ways
// change nothing it does. Everything else (terminal type, window size,
// environment, authentication, ...) it has no use for.
bool WeWill(unsigned char option) {
  return option == kTelnetEcho || option == kTelnetSuppressGoAhead;
}
bool TheyMay(unsigned char option) { return option == kTelnetSuppressGoAhead; }

}  // namespace

bool IsTcpConnection(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  int type = 0;
  socklen_t type_length = sizeof type;
  int protocol = 0;
  socklen_t protocol_length = sizeof protocol;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM &&
         getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &protocol_length) == 0 &&
         protocol == IPPROTO_TCP;
}

std::string TelnetReader::Offer() {
  std::string offer;
  for (unsigned char option : {kTelnetEcho, kTelnetSuppressGoAhead}) {
    Q& us = options_[option].us;
    if (us != Q::kNo) continue;
    us = Q::kWantYes;
    offer += static_cast<char>(kTelnetIac);
    offer += static_cast<char>(kTelnetWill);
    offer += static_cast<char>(option);
  }
  return offer;
}

bool TelnetReader::Read(unsigned char byte, unsigned char& data) {
  switch (state_) {
    case State::kData:
      if (byte == kTelnetIac) {
        state_ = State::kIac;
        return false;
      }
      data = byte;
      return true;
    case State::kIac:
      if (byte == kTelnetIac) {
        state_ = State::kData;
        data = byte;
        return true;
      }
      if (byte >= kTelnetWill && byte <= kTelnetDont) {
        verb_ = byte;
        state_ = State::kOption;
      } else if (byte == kTelnetSb) {
        sub_bytes_ = 0;
        state_ = State::kSub;
      } else {
        state_ = State::kData;  // a two-byte command: dropped
      }
      return false;
    case State::kOption:
      state_ = State::kData;
      Negotiate(verb_, byte);
      return false;
    case State::kSub:
      if (++sub_bytes_ > kMaxSubnegotiation) {
        state_ = State::kData;
        return Read(byte, data);
      }
      if (byte == kTelnetIac) state_ = State::kSubIac;
      return false;
    case State::kSubIac:
      ++sub_bytes_;
      state_ = byte == kTelnetSe ? State::kData : State::kSub;
      return false;
  }
  return false;
}

void TelnetReader::Negotiate(unsigned char verb, unsigned char option) {
  Option& o = options_[option];
  if (!answering_ || o.answers >= kMostAnswersPerOption) return;
  switch (verb) {
    case kTelnetWill:
    case kTelnetWont:
      Received(o, o.him, verb == kTelnetWill, TheyMay(option), kTelnetDo, kTelnetDont, option);
      break;
    default:
      Received(o, o.us, verb == kTelnetDo, WeWill(option), kTelnetWill, kTelnetWont, option);
      break;
  }
}

void TelnetReader::Received(Option& o, Q& side, bool enable, bool agree, unsigned char yes,
                            unsigned char no, unsigned char option) {
  switch (side) {
    case Q::kNo:
      // A request: agreed to or refused, once. A refusal confirmed (WONT
      // after our DONT) is already the state.
      if (!enable) return;
      if (agree) side = Q::kYes;
      Send(o, agree ? yes : no, option);
      return;
    case Q::kYes:
      // Already on: a repeated request is no request. Turning it off is
      // the other side's right, and is confirmed.
      if (enable) return;
      side = Q::kNo;
      Send(o, no, option);
      return;
    case Q::kWantYes:
      // The answer to our own request, either way: nothing to say to it.
      side = enable ? Q::kYes : Q::kNo;
      return;
  }
}

void TelnetReader::Send(Option& o, unsigned char verb, unsigned char option) {
  ++o.answers;
  answers_ += static_cast<char>(kTelnetIac);
  answers_ += static_cast<char>(verb);
  answers_ += static_cast<char>(option);
}

std::string TelnetReader::TakeAnswers() {
  std::string taken;
  taken.swap(answers_);
  return taken;
}

}  // namespace tusk::terminal
