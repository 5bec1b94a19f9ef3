#include "doubles/faulty_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/lord_fixture.h"

namespace tusk::platform {
namespace {

namespace ts = tusk::test_support;

// A dozen calls over two files, made as the program makes them: each call
// again at once after EINTR, every read and write looped to the end. What
// the caller met is noted per step as "step:ERRNO" (one note per failed
// attempt); "step:leak" when a close left its descriptor open, "step:wrong"
// when a read got other bytes than were written.
class Script {
 public:
  Script(FileSystem& fs, const ts::TempDir& dir) : fs_(fs), dir_(dir) {}

  std::string Run() {
    const std::string a = dir_.File("a.txt"), b = dir_.File("b.txt");
    const std::string player = dir_.File("player.dat");
    const int fd_a = Step([&] { return fs_.Open(a.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644); });
    WriteAll(fd_a, "abc");
    CloseStep(fd_a);
    const int fd_p =
        Step([&] { return fs_.Open(player.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644); });
    WriteAll(fd_p, "hello");
    PReadAll(fd_p, "hello");
    struct stat st;
    Step([&] { return fs_.FStat(fd_p, &st); });
    CloseStep(fd_p);
    Step([&] { return fs_.Stat(player.c_str(), &st); });
    Step([&] { return fs_.Rename(a.c_str(), b.c_str()); });
    Step([&] { return fs_.ListDirectory(dir_.path().c_str()) ? 0 : -1; });
    Step([&] { return fs_.Unlink(b.c_str()); });
    return notes_;
  }

 private:
  void Note(const char* what) {
    if (!notes_.empty()) notes_ += " ";
    notes_ += std::to_string(step_) + ":" + what;
  }
  // One attempt of the current step's call; -1 when it failed (noted).
  template <typename Call>
  ssize_t Attempt(Call call) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const ssize_t result = call();
      if (result >= 0) return result;
      Note(strerrorname_np(errno));
      if (errno != EINTR) break;
    }
    return -1;
  }
  template <typename Call>
  int Step(Call call) {
    ++step_;
    return static_cast<int>(Attempt(call));
  }
  void WriteAll(int fd, std::string_view text) {
    ++step_;
    for (size_t done = 0; done < text.size();) {
      const ssize_t n =
          Attempt([&] { return fs_.Write(fd, text.data() + done, text.size() - done); });
      if (n <= 0) return;
      done += n;
    }
  }
  void PReadAll(int fd, std::string_view expected) {
    ++step_;
    std::string got(expected.size(), '\0');
    size_t done = 0;
    while (done < got.size()) {
      const ssize_t n = Attempt([&] { return fs_.PRead(fd, &got[done], got.size() - done, done); });
      if (n < 0) return;
      if (n == 0) break;
      done += n;
    }
    if (got.substr(0, done) != expected) Note("wrong");
  }
  // Close is never tried again: Linux has let the descriptor go either way.
  void CloseStep(int fd) {
    ++step_;
    if (fs_.Close(fd) != 0) Note(strerrorname_np(errno));
    if (fd >= 0 && fcntl(fd, F_GETFD) != -1) Note("leak");
  }

  FileSystem& fs_;
  const ts::TempDir& dir_;
  int step_ = 0;
  std::string notes_;
};

// The files in the directory with their sizes: "a.txt:3 player.dat:5".
std::string Left(const ts::TempDir& dir) {
  std::string left;
  for (const std::string& name : dir.Names()) {
    struct stat st;
    if (stat(dir.File(name).c_str(), &st) != 0) continue;
    if (!left.empty()) left += " ";
    left += name + ":" + std::to_string(st.st_size);
  }
  return left;
}

int Notes(const std::string& notes, const char* what) {
  const std::string token = std::string(":") + what;
  int found = 0;
  for (size_t at = notes.find(token); at != std::string::npos; at = notes.find(token, at + 1)) {
    const size_t end = at + token.size();
    if (end == notes.size() || notes[end] == ' ') ++found;
  }
  return found;
}

struct ScriptCase {
  const char* label;
  Faults faults;
  const char* notes;  // what the script's caller met
  const char* left;   // the files afterwards
  int calls;          // the calls the double saw
  // EINTRs the double made up: the seam tries each call again at once, so
  // the caller never meets them.
  int interrupted = 0;
};

const ScriptCase kScriptCases[] = {
    {"disarmed", {}, "", "player.dat:5", 12},
    {"the 5th call fails, only it", {.fail_at = 5}, "5:EIO 6:wrong", "player.dat:0", 12},
    {"the 5th call breaks the disk",
     {.fail_at = 5, .stay_broken = true},
     "5:EIO 6:EIO 7:EIO 8:EIO 9:EIO 10:EIO 11:EIO 12:EIO",
     "a.txt:3 player.dat:0",
     12},
    // The open creates nothing; the calls on its -1 meet the kernel's EBADF.
    {"every call on a path",
     {.path = "player.dat", .fail_all = true, .error = EACCES},
     "4:EACCES 5:EBADF 6:EBADF 7:EBADF 8:EBADF 9:EACCES",
     "",
     12},
    {"every write to an fd opened by a path",
     {.kind = FileCall::kWrite, .path = "player.dat", .fail_all = true, .error = ENOSPC},
     "5:ENOSPC 6:wrong",
     "player.dat:0",
     12},
    {"the 2nd call of a kind",
     {.kind = FileCall::kWrite, .fail_at = 2},
     "5:EIO 6:wrong",
     "player.dat:0",
     12},
    {"every call of a kind: failed closes still close",
     {.kind = FileCall::kClose, .fail_all = true},
     "3:EIO 8:EIO",
     "player.dat:5",
     12},
    {"a path that is a rename's second name",
     {.path = "b.txt", .fail_all = true},
     "10:EIO 12:EIO",
     "a.txt:3 player.dat:5",
     12},
    {"a directory that cannot be listed",
     {.kind = FileCall::kListDirectory, .fail_all = true, .error = EACCES},
     "11:EACCES",
     "player.dat:5",
     12},
    {"EINTR at the 2nd call", {.eintr_at = 2}, "", "player.dat:5", 13, 1},
    {"EINTR once at every call Linux may interrupt",
     {.eintr_all = true},
     "",
     "player.dat:5",
     17,
     5},
    {"a close is never interrupted",
     {.kind = FileCall::kClose, .eintr_at = 1, .eintr_all = true},
     "",
     "player.dat:5",
     12},
    {"nor a stat", {.kind = FileCall::kStat, .eintr_all = true}, "", "player.dat:5", 12},
    {"a byte a transfer", {.short_max = 1}, "", "player.dat:5", 22},
    {"half a transfer", {.short_half = true}, "", "player.dat:5", 20},
};

TEST(FaultyFileSystem, EachFaultDoesWhatItSays) {
  for (const ScriptCase& c : kScriptCases) {
    SCOPED_TRACE(c.label);
    ts::TempDir dir;
    FaultyFileSystem fs;
    fs.Arm(c.faults);
    EXPECT_EQ(Script(fs, dir).Run(), c.notes);
    EXPECT_EQ(Left(dir), c.left);
    EXPECT_EQ(fs.counts().total, c.calls);
    EXPECT_EQ(fs.counts().failed, Notes(c.notes, strerrorname_np(c.faults.error)));
    EXPECT_EQ(fs.counts().interrupted, c.interrupted);
  }
}

TEST(FaultyFileSystem, DisarmedItPassesThroughAsPosixDoes) {
  ts::TempDir posix_dir, dir;
  const std::string posix_notes = Script(PosixFiles(), posix_dir).Run();
  FaultyFileSystem fs;
  fs.Arm({.fail_at = 1, .stay_broken = true});
  struct stat st;
  EXPECT_EQ(fs.Stat(dir.path().c_str(), &st), -1);
  fs.Disarm();  // the disk is whole again
  EXPECT_EQ(Script(fs, dir).Run(), posix_notes);
  EXPECT_EQ(Left(dir), Left(posix_dir));
  // The kernel's own failures come through as they are.
  EXPECT_EQ(fs.Stat(dir.File("none").c_str(), &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs.ListDirectory(dir.File("none").c_str()));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FaultyFileSystem, CountsEveryCallByKind) {
  ts::TempDir dir;
  FaultyFileSystem fs;
  // Filters alone fail nothing: they count the calls they choose.
  fs.Arm({.path = "player.dat"});
  Script(fs, dir).Run();
  const FileCallCounts& counts = fs.counts();
  EXPECT_EQ(counts.total, 12);
  EXPECT_EQ(counts.chosen, 6);
  EXPECT_EQ(counts.failed + counts.interrupted + counts.shortened, 0);
  int sum = 0;
  for (int kind = 0; kind < kFileCallKinds; ++kind) {
    const FileCall call = static_cast<FileCall>(kind);
    const bool twice =
        call == FileCall::kOpen || call == FileCall::kWrite || call == FileCall::kClose;
    const bool once = call == FileCall::kPRead || call == FileCall::kFStat ||
                      call == FileCall::kStat || call == FileCall::kRename ||
                      call == FileCall::kListDirectory || call == FileCall::kUnlink;
    EXPECT_EQ(counts.of(call), twice ? 2 : once ? 1 : 0) << FileCallName(call);
    sum += counts.of(call);
  }
  EXPECT_EQ(sum, counts.total);
  fs.Arm({});
  EXPECT_EQ(fs.counts().chosen, 0);
  EXPECT_EQ(fs.counts().total, 12);
  fs.ResetCounts();
  EXPECT_EQ(fs.counts().total, 0);
}

TEST(FaultyFileSystem, TraceAndFirstFailureNameTheCalls) {
  ts::TempDir dir;
  FaultyFileSystem fs;
  fs.KeepTrace(3);
  fs.Arm({.kind = FileCall::kWrite, .path = "player.dat", .fail_all = true, .error = ENOSPC});
  Script(fs, dir).Run();
  EXPECT_EQ(fs.TraceText(), "Rename(" + dir.File("a.txt") + ", " + dir.File("b.txt") + ")\n" +
                                "ListDirectory(" + dir.path() + ")\n" + "Unlink(" +
                                dir.File("b.txt") + ")\n");
  ASSERT_TRUE(fs.first_failure());
  const FileCallRecord& failure = *fs.first_failure();
  EXPECT_EQ(Describe(failure),
            "Write(" + std::to_string(failure.fd) + " " + dir.File("player.dat") + ") = ENOSPC");
  EXPECT_GE(failure.fd, 0);

  fs.KeepTrace(1);
  const int fd = fs.Open(dir.File("c").c_str(), O_CREAT | O_RDONLY, 0644);
  EXPECT_EQ(fs.TraceText(), "Open(" + dir.File("c") + ") -> " + std::to_string(fd) + "\n");
  fs.Close(fd);
}

// Each short mode, over every kind of transfer, looped to the end.
struct ShortCase {
  const char* label;
  Faults faults;
  const char* sizes;  // what each call of a 10-byte transfer moved
  int shortened;      // of them, the calls asked for less
};

const ShortCase kShortCases[] = {
    {"a byte", {.short_max = 1}, "1 1 1 1 1 1 1 1 1 1", 9},
    {"three bytes", {.short_max = 3}, "3 3 3 1", 3},
    {"half, at least a byte", {.short_half = true}, "5 2 1 1 1", 4},
};

constexpr std::string_view kBytes = "0123456789";

// Moves kBytes through `fd` with one kind of call, looped; the sizes each
// call moved.
std::string Transfer(FileSystem& fs, FileCall kind, int fd, std::string& read_back) {
  std::string sizes;
  read_back.assign(kBytes.size(), '\0');
  for (size_t done = 0; done < kBytes.size();) {
    const size_t left = kBytes.size() - done;
    char* into = &read_back[done];
    ssize_t n = -1;
    switch (kind) {
      case FileCall::kWrite:
        n = fs.Write(fd, kBytes.data() + done, left);
        break;
      case FileCall::kPWrite:
        n = fs.PWrite(fd, kBytes.data() + done, left, done);
        break;
      case FileCall::kRead:
        n = fs.Read(fd, into, left);
        break;
      case FileCall::kPRead:
        n = fs.PRead(fd, into, left, done);
        break;
      default: {
        // Two pieces, 4 and 6 bytes, of which `done` are filled.
        std::vector<iovec> pieces;
        if (done < 4) pieces.push_back({into, 4 - done});
        pieces.push_back(
            {&read_back[std::max<size_t>(done, 4)], kBytes.size() - std::max<size_t>(done, 4)});
        n = fs.PReadV(fd, pieces.data(), static_cast<int>(pieces.size()), done);
      }
    }
    if (n <= 0) return sizes + " stuck";
    sizes += (sizes.empty() ? "" : " ") + std::to_string(n);
    done += n;
  }
  return sizes;
}

TEST(FaultyFileSystem, ShortTransfersLoopedMoveEverything) {
  const FileCall kinds[] = {FileCall::kWrite, FileCall::kPWrite, FileCall::kRead, FileCall::kPRead,
                            FileCall::kPReadV};
  for (const ShortCase& c : kShortCases) {
    for (FileCall kind : kinds) {
      SCOPED_TRACE(std::string(c.label) + ", " + FileCallName(kind));
      ts::TempDir dir;
      const bool writes = kind == FileCall::kWrite || kind == FileCall::kPWrite;
      if (!writes) ts::WriteFile(dir.File("f"), kBytes);
      FaultyFileSystem fs;
      const int fd = fs.Open(dir.File("f").c_str(), writes ? O_CREAT | O_WRONLY : O_RDONLY, 0644);
      ASSERT_GE(fd, 0);
      fs.Arm(c.faults);
      std::string read_back;
      EXPECT_EQ(Transfer(fs, kind, fd, read_back), c.sizes);
      EXPECT_EQ(fs.counts().shortened, c.shortened);
      EXPECT_EQ(writes ? ts::ReadFile(dir.File("f")) : read_back, kBytes);
      EXPECT_EQ(fs.Close(fd), 0);
    }
  }
}

}  // namespace
}  // namespace tusk::platform
