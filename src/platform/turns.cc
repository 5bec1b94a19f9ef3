#include "platform/turns.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace tusk::platform {
namespace {

// A real-time signal that nothing else in the program uses: its timer ends
// a slice of a blocking flock with EINTR.
int SliceSignal() { return SIGRTMIN; }

void OnSliceOver(int) {}

// Installs, once, the slice signal's handler without SA_RESTART, so that
// the signal ends a blocking flock.
bool SliceSignalReady() {
  static const bool ready = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSliceOver;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return sigaction(SliceSignal(), &sa, nullptr) == 0;
  }();
  return ready;
}

// A timer that sends the slice signal to the calling thread every `every`
// (again at the same pace, in case the first goes off before the flock
// begins), deleted when it goes.
class SliceTimer {
 public:
  explicit SliceTimer(std::chrono::microseconds every) {
    sigevent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SliceSignal();
    ev._sigev_un._tid = gettid();
    made_ = SliceSignalReady() && timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
    if (!made_) return;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(every.count() / 1000000);
    spec.it_value.tv_nsec = static_cast<long>(every.count() % 1000000) * 1000;
    spec.it_interval = spec.it_value;
    timer_settime(timer_, 0, &spec, nullptr);
  }
  ~SliceTimer() {
    if (made_) timer_delete(timer_);
  }
  SliceTimer(const SliceTimer&) = delete;
  SliceTimer& operator=(const SliceTimer&) = delete;
  bool Made() const { return made_; }

 private:
  timer_t timer_{};
  bool made_ = false;
};

// A directory this process waits at.
struct Place {
  int fd = -1;        // the directory, open for as long as the process runs
  pid_t opener = 0;   // the process that opened it: a child of a fork opens its own
  bool held = false;  // the flock is ours
};

// One process, one thread: a plain map.
std::map<std::string, Place>& Places() {
  static std::map<std::string, Place> places;
  return places;
}

// A forked child shares its parent's open directory, and with it the
// flock, so it opens the directory anew.
Place& PlaceOf(const std::string& directory) {
  Place& place = Places()[directory];
  if (place.opener != getpid()) {
    if (place.fd >= 0) close(place.fd);
    place = Place{};
  }
  if (place.fd < 0) {
    place.fd = open(directory.empty() ? "." : directory.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    place.opener = getpid();
  }
  return place;
}

}  // namespace

TurnWait WaitForTurn(const std::string& directory, std::chrono::microseconds slice) {
  Place& place = PlaceOf(directory);
  if (place.fd < 0) return TurnWait::kNoTurns;
  if (place.held) return TurnWait::kTaken;
  if (flock(place.fd, LOCK_EX | LOCK_NB) == 0) {
    place.held = true;
    return TurnWait::kTaken;
  }
  if (errno != EWOULDBLOCK && errno != EINTR) return TurnWait::kNoTurns;
  int r, err;
  {
    SliceTimer timer(slice);
    if (!timer.Made()) return TurnWait::kNoTurns;
    r = flock(place.fd, LOCK_EX);
    err = errno;
  }
  if (r == 0) {
    place.held = true;
    return TurnWait::kTaken;
  }
  return err == EINTR ? TurnWait::kSliceOver : TurnWait::kNoTurns;
}

void GiveUpTurn(const std::string& directory) {
  auto it = Places().find(directory);
  if (it == Places().end() || !it->second.held) return;
  flock(it->second.fd, LOCK_UN);
  it->second.held = false;
}

}  // namespace tusk::platform
