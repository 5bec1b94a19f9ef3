// The end of the caller's line, the kit's last step.
#pragma once

#include "platform/clock.h"

namespace tusk::terminal {

// True when `fd` is a socket (a TCP connection or a socket pair): an
// outgoing byte 255 is doubled for telnet, and the line is closed with care.
bool IsSocket(int fd);

// Closing a TCP socket with the caller's bytes unread (telnet answers, keys
// typed ahead) sends a reset, and the client throws away what it has not
// shown yet: the last words. So on a socket the sending side is shut first
// and the caller's bytes read and dropped until the client closes or
// kLastWordsWait passes; then standard input and output become /dev/null,
// so the descriptors stay valid for whatever the exit still does. Nothing
// on any other line. Waits on `clock`; needs no memory.
void CloseCallerLine(platform::Clock& clock) noexcept;

}  // namespace tusk::terminal
