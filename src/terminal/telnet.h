// Telnet on a bare TCP connection. A door behind a BBS gets a line the BBS
// has already negotiated; a program served straight on a telnet port (by
// inetd, a systemd socket unit or socat) must ask the client itself, or the
// client stays in line mode and echoes every key as well.
#pragma once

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
// echoing. Its answers are telnet commands, which the key decoder drops.
inline constexpr std::string_view kTelnetOffer = "\xff\xfb\x01\xff\xfb\x03";

// True when `fd` is a TCP connection (an IPv4 or IPv6 stream socket). A
// pipe, a pseudo-terminal or a Unix socket pair is not: whoever hands one
// over speaks telnet to the client, if anyone does.
bool IsTcpConnection(int fd);

}  // namespace tusk::terminal
