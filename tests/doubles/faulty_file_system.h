// The fault-injecting side of the file system seam, for tests: every call
// goes to a real FileSystem (PosixFiles(), on the test's temporary
// directories) unless the armed Faults say otherwise. It counts every call,
// can keep a trace of the last ones for messages, and can fail a call with
// an errno of the test's choosing, interrupt it with EINTR, or cut a read or
// write short. Not thread-safe: one test, one thread.
//
// A failed call does nothing and returns -1 with errno set (nullopt for
// ListDirectory), except Close: Linux frees the descriptor whatever close
// says, so a failed Close closes it too and no descriptor leaks.
#pragma once

#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tusk::platform {

// One kind of call of the seam, named after its method.
enum class FileCall {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kPRead,
  kPReadV,
  kPWrite,
  kStat,
  kLStat,
  kFStat,
  kFSync,
  kFTruncate,
  kRename,
  kRenameExchange,
  kLink,
  kUnlink,
  kFlock,
  kFChown,
  kFChmod,
  kAccess,
  kReadLink,
  kGetFlags,
  kSetFlags,
  kFAllocate,
  kListDirectory,
};
inline constexpr int kFileCallKinds = static_cast<int>(FileCall::kListDirectory) + 1;

// "Open", "PReadV", "ListDirectory", ...
const char* FileCallName(FileCall kind);

// Whether Linux may interrupt a call of this kind with EINTR (the calls that
// can block: Open, Read, Write, PRead, PReadV, PWrite, FTruncate, Flock).
// Close is not one of them here although close(2) can say EINTR: the
// descriptor is gone by then, and a retry could close someone else's.
bool MayBeInterrupted(FileCall kind);

// What the double does to the calls. The filters choose the calls every
// fault below applies to; the default, with nothing set, passes every call
// through unchanged (that is what Disarm arms).
struct Faults {
  // The filters: a call is chosen when every filter that is set holds.
  std::optional<FileCall> kind;  // only calls of this kind; nullopt: every kind
  // Only calls on a path containing this text; empty: every call. An fd's
  // path is the one it was opened by through this double; a Rename,
  // RenameExchange or Link is on both its names.
  std::string path;

  // Failing with `error`: the call does nothing and returns -1.
  int fail_at = 0;           // the Nth chosen call since Arm (1-based) fails, and only it; 0: none
  bool fail_all = false;     // every chosen call fails
  bool stay_broken = false;  // from the first failed call on, every call fails, chosen or not
  int error = EIO;           // the errno of a failed call (EIO, ENOSPC, EACCES, ...)

  // Interrupting: the call does nothing and returns -1 with EINTR; the next
  // call, whatever it is, goes through, as the program's retry loops call
  // again at once. Only kinds that MayBeInterrupted are interrupted.
  int eintr_at = 0;        // the Nth chosen call since Arm (1-based) is interrupted; 0: none
  bool eintr_all = false;  // every chosen call is interrupted once, its retry goes through

  // Short transfers, for chosen Read, Write, PRead, PReadV and PWrite: each
  // moves no more than this, so the program must loop. ReadLink is left
  // whole (a short readlink is a cut-off name, not a transfer to go on with).
  size_t short_max = 0;     // at most this many bytes a call (1: the harshest); 0: no limit
  bool short_half = false;  // at most half of what is asked, and at least 1 byte
};

// The calls the double has seen.
struct FileCallCounts {
  int total = 0;                              // every call
  std::array<int, kFileCallKinds> by_kind{};  // every call, by kind (indexed by FileCall)
  int chosen = 0;       // calls since Arm that the filters chose: what fail_at and eintr_at count
  int failed = 0;       // calls failed with the faults' error
  int interrupted = 0;  // calls that returned EINTR
  int shortened = 0;    // reads and writes asked for less than the caller gave

  int of(FileCall kind) const { return by_kind[static_cast<int>(kind)]; }
};

// One call, for messages.
struct FileCallRecord {
  FileCall kind = FileCall::kOpen;
  // The path; for an fd call the path it was opened by (empty when it was
  // not opened through the double); a Rename's, RenameExchange's or Link's
  // first name.
  std::string path;
  std::string to;    // a Rename's, RenameExchange's or Link's second name
  int fd = -1;       // an fd call's descriptor; Open's result
  int injected = 0;  // the errno the double made up (the faults' error or EINTR); 0: passed through
};

// "Write(5 /tmp/x/PLAYER.DAT) = ENOSPC", "Rename(/tmp/x/a, /tmp/x/b)",
// "Open(/tmp/x/a) -> 5".
std::string Describe(const FileCallRecord& call);

class FaultyFileSystem : public FileSystem {
 public:
  // Disarmed: every call goes to `real` unchanged, counted.
  explicit FaultyFileSystem(FileSystem& real = PosixFiles());

  // From here on the calls meet `faults`: the chosen calls are numbered from
  // 1 again, and a disk left broken by stay_broken is whole again.
  void Arm(Faults faults);
  // Arms the empty Faults: every call passes through unchanged.
  void Disarm() { Arm(Faults{}); }
  const Faults& faults() const { return faults_; }

  const FileCallCounts& counts() const { return counts_; }
  void ResetCounts() { counts_ = {}; }

  // Keeps the last `calls` calls in trace() (0, the start: none).
  void KeepTrace(size_t calls);
  const std::deque<FileCallRecord>& trace() const { return trace_; }
  // The trace, one Describe line per call.
  std::string TraceText() const;
  // The first call since Arm failed with the faults' error.
  const std::optional<FileCallRecord>& first_failure() const { return first_failure_; }

 protected:
  int DoOpen(const char* path, int flags, mode_t mode) override;
  int DoClose(int fd) override;
  ssize_t DoRead(int fd, void* buf, size_t size) override;
  ssize_t DoWrite(int fd, const void* buf, size_t size) override;
  ssize_t DoPRead(int fd, void* buf, size_t size, off_t offset) override;
  ssize_t DoPReadV(int fd, const iovec* pieces, int count, off_t offset) override;
  ssize_t DoPWrite(int fd, const void* buf, size_t size, off_t offset) override;
  int DoStat(const char* path, struct stat* st) override;
  int DoLStat(const char* path, struct stat* st) override;
  int DoFStat(int fd, struct stat* st) override;
  int DoFSync(int fd) override;
  int DoFTruncate(int fd, off_t size) override;
  int DoRename(const char* from, const char* to) override;
  int DoRenameExchange(const char* a, const char* b) override;
  int DoLink(const char* from, const char* to) override;
  int DoUnlink(const char* path) override;
  int DoFlock(int fd, int operation) override;
  int DoFChown(int fd, uid_t owner, gid_t group) override;
  int DoFChmod(int fd, mode_t mode) override;
  int DoAccess(const char* path, int mode) override;
  ssize_t DoReadLink(const char* path, char* buf, size_t size) override;
  int DoGetFlags(int fd) override;
  int DoSetFlags(int fd, int flags) override;
  int DoFAllocate(int fd, int mode, off_t offset, off_t size) override;
  std::optional<std::vector<std::string>> DoListDirectory(const char* path) override;

 private:
  // What becomes of one call: the errno to refuse it with (0: do it), and
  // whether the filters chose it.
  struct Verdict {
    int error = 0;
    bool chosen = false;
  };
  Verdict Judge(FileCall kind, int fd, std::string_view path, std::string_view to = {});
  Verdict JudgeFd(FileCall kind, int fd);
  // The bytes a chosen read or write of `size` may move.
  size_t Allowed(const Verdict& verdict, size_t size);

  FileSystem& real_;
  Faults faults_;
  FileCallCounts counts_;
  bool broken_ = false;                  // stay_broken has taken effect
  bool last_interrupted_ = false;        // the last call returned EINTR: this one goes through
  std::map<int, std::string> fd_paths_;  // the path each open descriptor was opened by
  size_t trace_calls_ = 0;               // how many calls the trace keeps
  std::deque<FileCallRecord> trace_;     // the last calls, oldest first
  std::optional<FileCallRecord> first_failure_;  // see first_failure()
};

}  // namespace tusk::platform
