/*
 * Opens the loopback listener and turns each waiting caller into a Connection, which joins
 * launcher.connections either with a visit started or already closing behind a refusal.
 */
#include "tools/serve_accept.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tools/serve_node.h"

namespace tusk::tools::serve {
namespace {

constexpr char kBusy[] = "Every node is in use; try again later.\r\n";

}  // namespace

int Listen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
    // close may overwrite errno, which the launcher's message about the port is built from.
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

void AcceptCallers(Launcher& launcher) {
  for (;;) {
    const int fd = accept4(launcher.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // The listener is non-blocking, so an empty queue ends the loop here; any other accept error
    // does too, until a later round.
    if (fd < 0) return;
    Connection c;
    c.caller = fd;
    c.telnet.Answer();
    c.node = FreeNode(launcher);
    if (c.node == 0) {
      // Only queued here: the connection still joins the list, whose rounds send and close it.
      c.to_caller = kBusy;
      StartClosing(c, launcher.clock.Now());
    } else if (!StartNode(launcher, c)) {
      CloseFd(&c.caller);
      continue;
    }
    launcher.connections.push_back(std::move(c));
  }
}

}  // namespace tusk::tools::serve
