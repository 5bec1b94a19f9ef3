// The start-up read never sees a record half written: real processes write
// records under the lock in a loop while nodes start and read the whole
// file, and every record each node read is one version or another of it,
// never a mix of two.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "lord/player_file.h"
#include "support/locks.h"
#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using std::chrono::microseconds;
using test_support::TempDir;
using test_support::WriteBytes;

constexpr int kRecords = 16;
constexpr int kWriters = 2;
constexpr int kNodes = 48;
constexpr int kNodesAtOnce = 6;
constexpr int kMostWaves = 100;
// The name's bytes (a length and 20 characters) stay; the rest is the
// version, one byte repeated.
constexpr size_t kNameBytes = 21;

std::string NameOf(int entry) { return "Player " + std::to_string(entry); }

// Version `version` of the record at `entry`: its name, then `version`'s
// byte in every other place.
RecordBytes Version(int entry, uint8_t version) {
  RecordBytes b;
  b.fill(0);
  const std::string name = NameOf(entry);
  b[0] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) b[1 + i] = static_cast<uint8_t>(name[i]);
  for (size_t i = kNameBytes; i < kRecordSize; ++i) b[i] = version;
  return b;
}

// Whether `raw` is some version of the record at `entry`.
bool Whole(int entry, const RecordBytes& raw) {
  const RecordBytes one = Version(entry, raw[kNameBytes]);
  return raw == one;
}

// What the processes tell the test, in memory they share.
struct Shared {
  std::atomic<bool> stop;
  std::atomic<int> writes;
  std::atomic<int> overlapped;  // nodes during whose wait and read a write was made
};

// Writes version after version of the records in turn, each under the
// lock and in two halves with a pause between them: a writer of LORD's need
// not write a record in one call, and only the lock keeps a reader from
// the moment between.
[[noreturn]] void WriteInALoop(const std::string& lord, int writer, Shared* shared) {
  platform::FileSystem& fs = platform::PosixFiles();
  const int fd = open((lord + "player.dat").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) _exit(2);
  try {
    for (int turn = 0; !shared->stop.load(); ++turn) {
      const int n = turn * kWriters + writer;
      const int entry = n % kRecords + 1;
      const RecordBytes bytes = Version(entry, static_cast<uint8_t>(1 + n % 250));
      const off_t at = static_cast<off_t>(entry - 1) * static_cast<off_t>(kRecordSize);
      const size_t half = kRecordSize / 2;
      {
        test_support::FileLock lock(fs, lord + "player.dat", {test_support::KernelClock()});
        if (pwrite(fd, bytes.data(), half, at) != static_cast<ssize_t>(half)) _exit(3);
        std::this_thread::sleep_for(microseconds(300));
        if (pwrite(fd, bytes.data() + half, kRecordSize - half, at + static_cast<off_t>(half)) !=
            static_cast<ssize_t>(kRecordSize - half)) {
          _exit(3);
        }
      }
      shared->writes.fetch_add(1);
      std::this_thread::sleep_for(microseconds(200));  // the nodes' turn
    }
  } catch (...) {
    _exit(4);
  }
  _exit(0);
}

// Stops the writers and reaps them on every way out of the test; their
// exit codes, 0 when each wrote to the end.
struct Writers {
  Shared* shared;
  std::vector<pid_t> pids;
  std::vector<int> Stop();
  ~Writers() { Stop(); }
};

// A node's start: the start-up read of the whole file; its exit code is
// the number of records it read torn (or 100 when it read the wrong count).
[[noreturn]] void StartAndRead(const std::string& lord, Shared* shared) {
  int torn = 0;
  try {
    const int writes_before = shared->writes.load();
    const PlayerFileContents got =
        LoadPlayerFile(platform::PosixFiles(), lord, NameOf(3), {test_support::KernelClock()});
    if (shared->writes.load() != writes_before) shared->overlapped.fetch_add(1);
    if (got.RecordCount != kRecords || got.CurrentPlayer != 3) _exit(100);
    for (int entry = 1; entry <= kRecords; ++entry) {
      if (!Whole(entry, got.PlayerTable[static_cast<size_t>(entry - 1)].Raw)) ++torn;
    }
  } catch (...) {
    _exit(101);
  }
  _exit(torn);
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<int> Writers::Stop() {
  if (pids.empty()) return {};
  shared->stop.store(true);
  std::vector<int> codes;
  for (pid_t pid : pids) codes.push_back(ExitCode(pid));
  pids.clear();
  return codes;
}

TEST(TornReadTest, NodesStartingWhileRecordsAreWrittenReadEveryRecordWhole) {
  TempDir dir;
  std::vector<uint8_t> file;
  for (int entry = 1; entry <= kRecords; ++entry) {
    const RecordBytes r = Version(entry, 0);
    file.insert(file.end(), r.begin(), r.end());
  }
  WriteBytes(dir.File("player.dat"), file);
  void* memory =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Shared* shared = new (memory) Shared{};

  Writers writers{shared, {}};
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) WriteInALoop(dir.Slash(), w, shared);
    writers.pids.push_back(pid);
  }
  while (shared->writes.load() < kWriters) std::this_thread::sleep_for(microseconds(100));

  // The nodes start a few at a time, so that some read while others wait,
  // until enough of them had a write made while they waited and read (a
  // busy host may hold the writers back for a while).
  std::vector<int> codes;
  for (int wave = 0; wave < kMostWaves && (static_cast<int>(codes.size()) < kNodes ||
                                           shared->overlapped.load() < kNodes / 2);
       ++wave) {
    std::vector<pid_t> nodes;
    for (int n = 0; n < kNodesAtOnce; ++n) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) StartAndRead(dir.Slash(), shared);
      nodes.push_back(pid);
    }
    for (pid_t pid : nodes) codes.push_back(ExitCode(pid));
  }
  EXPECT_EQ(writers.Stop(), std::vector<int>(kWriters, 0));

  EXPECT_EQ(codes, std::vector<int>(codes.size(), 0)) << "each node's count of torn records";
  // The nodes read while the writers wrote.
  EXPECT_GE(shared->overlapped.load(), kNodes / 2);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"player.dat"});
  munmap(memory, sizeof(Shared));
}

}  // namespace
}  // namespace tusk::lord
