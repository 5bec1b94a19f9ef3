/*
 * Judges a descriptor by its socket alone: its local address must be IPv4 or IPv6, its type a
 * stream and its protocol TCP, which rules out datagram sockets and other stream protocols. A
 * failed call counts as no.
 */
#include "terminal/telnet.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace tusk::terminal {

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

}  // namespace tusk::terminal
