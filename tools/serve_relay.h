// Carrying the bytes: between each caller's connection and the line of its
// visit, both ways, and the visit's standard error to the console, a line at
// a time under its node. No descriptor is ever waited on: the launcher's
// loop polls them all and each job does what poll found.
#pragma once

#include <poll.h>

#include <cstddef>
#include <list>
#include <vector>

#include "tools/console_queue.h"
#include "tools/serve_state.h"

namespace tusk::tools::serve {

// The descriptors of one poll.
class PollList {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Its index, or kNone (never ready) when there is no descriptor or
  // nothing to wait for.
  size_t Add(int fd, short events);
  // poll(2) on them all on `clock` until `deadline`: its result, errno set
  // when negative.
  int Wait(platform::Clock& clock, platform::Clock::TimePoint deadline);
  // What poll found at `index`; 0 for kNone.
  short Ready(size_t index) const;

 private:
  std::vector<pollfd> fds_;
};

// A connection's descriptors in a poll list.
struct Watched {
  Connection* connection;
  size_t caller, module, errors;
};

// Adds each connection's descriptors for what it can take now: no more
// bytes are read for a side that holds kRelayLimit already.
std::vector<Watched> WatchConnections(std::list<Connection>& connections, PollList& list);

// Reads and writes what poll found ready.
void Carry(const std::vector<Watched>& watched, const PollList& list, ConsoleQueue& err);

// The visit's standard error to the console. `draining`: the visit has
// ended, so what it wrote is all there; a pipe that still has a writer (a
// process the visit left behind) is not waited for.
void ReadErrors(Connection& c, ConsoleQueue& err, bool draining = false);

// The next step of a connection's close: the end of the caller's bytes to
// the program once it has them all, and once the visit has ended and every
// byte of it is on its way, the launcher's closing line (after a stop) and
// the shut of the connection.
void Advance(Connection& c);

}  // namespace tusk::tools::serve
