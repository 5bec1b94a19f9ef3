/*
 * Handles each file call in two steps: Judge counts it and weighs it against the armed faults,
 * then the Do method refuses it with the verdict's errno or hands it to the real file system; only
 * DoClose may do both. Descriptor calls reach Judge through JudgeFd, which looks up the path
 * DoOpen stored, so path filters work on them too. Transfers also pass their size through Allowed,
 * which may cut it. Judge has to run once per call and before the real call, because the numbering
 * of chosen calls, the interruption flag and the trace all advance there.
 */
#include "doubles/faulty_file_system.h"

#include <string.h>

#include <algorithm>
#include <utility>

namespace tusk::platform {
namespace {

// Indexed by FileCall.
constexpr const char* kCallNames[kFileCallKinds] = {
    "Open",     "Close",    "Read",      "Write",         "PRead",     "PReadV", "PWrite",
    "Stat",     "LStat",    "FStat",     "FSync",         "FTruncate", "Rename", "RenameExchange",
    "Link",     "Unlink",   "Flock",     "FChown",        "FChmod",    "Access", "ReadLink",
    "GetFlags", "SetFlags", "FAllocate", "ListDirectory",
};

// A kind not listed here falls to the default, so MayBeInterrupted then has to name it itself, as
// it does Open, FTruncate and Flock.
bool IsTransfer(FileCall kind) {
  switch (kind) {
    case FileCall::kRead:
    case FileCall::kWrite:
    case FileCall::kPRead:
    case FileCall::kPReadV:
    case FileCall::kPWrite:
      return true;
    default:
      return false;
  }
}

// The path filter is a plain substring search: "/tmp/x/a" also chooses "/tmp/x/ab". A call whose
// path is unknown arrives with an empty one, so a set path filter does not choose it.
bool Chooses(const Faults& faults, FileCall kind, std::string_view path, std::string_view to) {
  if (faults.kind && *faults.kind != kind) return false;
  if (faults.path.empty()) return true;
  return path.find(faults.path) != std::string_view::npos ||
         to.find(faults.path) != std::string_view::npos;
}

// Refuses a call: -1 with errno set.
int Refuse(int error) {
  errno = error;
  return -1;
}

// The pieces of a vectored read cut to `limit` bytes in all.
std::vector<iovec> CutPieces(const iovec* pieces, int count, size_t limit) {
  // With pieces of 4, 4 and 4 bytes and a limit of 6, the result is pieces of 4 and 2; the limit
  // is then 0 and the third is dropped. The pieces are copied, so the caller's array keeps its
  // lengths, but they still point at the caller's buffers.
  std::vector<iovec> cut;
  for (int i = 0; i < count && limit > 0; ++i) {
    iovec piece = pieces[i];
    piece.iov_len = std::min(piece.iov_len, limit);
    limit -= piece.iov_len;
    cut.push_back(piece);
  }
  return cut;
}

size_t TotalSize(const iovec* pieces, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  return total;
}

}  // namespace

// The names must stand in the order of the enum; a kind added at its end without a name here would
// yield a null pointer.
const char* FileCallName(FileCall kind) { return kCallNames[static_cast<int>(kind)]; }

bool MayBeInterrupted(FileCall kind) {
  return IsTransfer(kind) || kind == FileCall::kOpen || kind == FileCall::kFTruncate ||
         kind == FileCall::kFlock;
}

std::string Describe(const FileCallRecord& call) {
  std::string text = std::string(FileCallName(call.kind)) + "(";
  // Open's descriptor is a result, not an argument, so it is left for the arrow at the end. A
  // descriptor without a known path prints as "Write(5)".
  if (call.fd >= 0 && call.kind != FileCall::kOpen) {
    text += std::to_string(call.fd);
    if (!call.path.empty()) text += " ";
  }
  text += call.path;
  if (!call.to.empty()) text += ", " + call.to;
  text += ")";
  if (call.injected != 0) {
    // The glibc function returns null for a number it does not know; the bare number is printed
    // then.
    const char* name = strerrorname_np(call.injected);
    text += " = " + (name != nullptr ? std::string(name) : std::to_string(call.injected));
  } else if (call.kind == FileCall::kOpen) {
    // An Open that the real file system refused still has fd -1 in its record and reads "-> -1".
    text += " -> " + std::to_string(call.fd);
  }
  return text;
}

FaultyFileSystem::FaultyFileSystem(FileSystem& real) : real_(real) {}

// Of the counts only `chosen` restarts; the totals, the trace and the known descriptor paths stay,
// so a path filter also finds files opened before this call.
void FaultyFileSystem::Arm(Faults faults) {
  faults_ = std::move(faults);
  counts_.chosen = 0;
  broken_ = false;
  last_interrupted_ = false;
  first_failure_.reset();
}

// Lowering the limit drops the oldest records at once, and 0 empties the trace.
void FaultyFileSystem::KeepTrace(size_t calls) {
  trace_calls_ = calls;
  while (trace_.size() > trace_calls_) trace_.pop_front();
}

std::string FaultyFileSystem::TraceText() const {
  std::string text;
  for (const FileCallRecord& call : trace_) text += Describe(call) + "\n";
  return text;
}

// A failure takes precedence over an interruption, and a call is numbered whatever becomes of it.
// With eintr_at 1 and fail_at 2, the first chosen call gets EINTR and its retry, being number 2,
// fails.
FaultyFileSystem::Verdict FaultyFileSystem::Judge(FileCall kind, int fd, std::string_view path,
                                                  std::string_view to) {
  ++counts_.total;
  ++counts_.by_kind[static_cast<int>(kind)];
  Verdict verdict;
  verdict.chosen = Chooses(faults_, kind, path, to);
  // Counted before the comparisons below, so the first chosen call is number 1 and a fail_at or
  // eintr_at of 0 matches none.
  if (verdict.chosen) ++counts_.chosen;
  const bool fails =
      broken_ || (verdict.chosen && (faults_.fail_all || counts_.chosen == faults_.fail_at));
  // The flag from the previous call prevents two EINTRs in a row: under eintr_all, four chosen
  // reads are interrupted at the first and third. It does not hold back a failure.
  const bool interrupted = !fails && verdict.chosen && !last_interrupted_ &&
                           MayBeInterrupted(kind) &&
                           (faults_.eintr_all || counts_.chosen == faults_.eintr_at);
  if (fails) {
    verdict.error = faults_.error;
    ++counts_.failed;
    if (faults_.stay_broken) broken_ = true;
  } else if (interrupted) {
    verdict.error = EINTR;
    ++counts_.interrupted;
  }
  // Set on every call, so one call that was not interrupted is enough to allow the next
  // interruption.
  last_interrupted_ = interrupted;

  // The record owns copies of the names, since the views point into memory of the caller or of
  // fd_paths_.
  if (trace_calls_ > 0 || (fails && !first_failure_)) {
    FileCallRecord record{kind, std::string(path), std::string(to), fd, verdict.error};
    // Copied here because the move into the trace below empties the record.
    if (fails && !first_failure_) first_failure_ = record;
    if (trace_calls_ > 0) {
      // This happens before the real call, so the record holds only what was injected, not the
      // real result; DoOpen fills in its descriptor afterwards.
      trace_.push_back(std::move(record));
      if (trace_.size() > trace_calls_) trace_.pop_front();
    }
  }
  return verdict;
}

// The view points into the map entry, which must stay in place until Judge returns; DoClose
// therefore erases it only afterwards.
FaultyFileSystem::Verdict FaultyFileSystem::JudgeFd(FileCall kind, int fd) {
  auto found = fd_paths_.find(fd);
  return Judge(kind, fd, found != fd_paths_.end() ? std::string_view(found->second) : "");
}

// The smaller limit wins: for 10 bytes, short_max 3 and short_half give 3. Half of 5 is 2, and a
// single byte stays 1. A nonzero size is never cut to 0, since a read returning 0 would look like
// the end of the file.
size_t FaultyFileSystem::Allowed(const Verdict& verdict, size_t size) {
  if (!verdict.chosen || size == 0) return size;
  size_t allowed = size;
  if (faults_.short_max > 0) allowed = std::min(allowed, faults_.short_max);
  if (faults_.short_half) allowed = std::min(allowed, std::max<size_t>(1, size / 2));
  if (allowed < size) ++counts_.shortened;
  return allowed;
}

int FaultyFileSystem::DoOpen(const char* path, int flags, mode_t mode) {
  const Verdict verdict = Judge(FileCall::kOpen, -1, path);
  if (verdict.error != 0) return Refuse(verdict.error);
  const int fd = real_.Open(path, flags, mode);
  if (fd < 0) return fd;
  // The bookkeeping below allocates and could change errno, so the value the real open left is put
  // back.
  const int saved = errno;
  // Assignment replaces an old path if the system hands out the same number again.
  fd_paths_[fd] = path;
  // Judge has just appended this call's record, so the last one is the one to complete.
  if (trace_calls_ > 0) trace_.back().fd = fd;
  errno = saved;
  return fd;
}

// The path is looked up before it is forgotten. Refuse comes after the real close, so the injected
// errno is the one the caller sees.
int FaultyFileSystem::DoClose(int fd) {
  const Verdict verdict = JudgeFd(FileCall::kClose, fd);
  fd_paths_.erase(fd);
  const int result = real_.Close(fd);
  return verdict.error != 0 ? Refuse(verdict.error) : result;
}

ssize_t FaultyFileSystem::DoRead(int fd, void* buf, size_t size) {
  const Verdict verdict = JudgeFd(FileCall::kRead, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.Read(fd, buf, Allowed(verdict, size));
}

ssize_t FaultyFileSystem::DoWrite(int fd, const void* buf, size_t size) {
  const Verdict verdict = JudgeFd(FileCall::kWrite, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.Write(fd, buf, Allowed(verdict, size));
}

ssize_t FaultyFileSystem::DoPRead(int fd, void* buf, size_t size, off_t offset) {
  const Verdict verdict = JudgeFd(FileCall::kPRead, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.PRead(fd, buf, Allowed(verdict, size), offset);
}

ssize_t FaultyFileSystem::DoPReadV(int fd, const iovec* pieces, int count, off_t offset) {
  const Verdict verdict = JudgeFd(FileCall::kPReadV, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  // A count of zero or less gives size 0, which Allowed returns as it is, so the original
  // arguments reach the real call.
  const size_t size = count > 0 ? TotalSize(pieces, count) : 0;
  const size_t allowed = Allowed(verdict, size);
  if (allowed == size) return real_.PReadV(fd, pieces, count, offset);
  const std::vector<iovec> cut = CutPieces(pieces, count, allowed);
  return real_.PReadV(fd, cut.data(), static_cast<int>(cut.size()), offset);
}

ssize_t FaultyFileSystem::DoPWrite(int fd, const void* buf, size_t size, off_t offset) {
  const Verdict verdict = JudgeFd(FileCall::kPWrite, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.PWrite(fd, buf, Allowed(verdict, size), offset);
}

// Calls by path pass -1 as the descriptor, which keeps Describe from printing one.
int FaultyFileSystem::DoStat(const char* path, struct stat* st) {
  const Verdict verdict = Judge(FileCall::kStat, -1, path);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.Stat(path, st);
}

int FaultyFileSystem::DoLStat(const char* path, struct stat* st) {
  const Verdict verdict = Judge(FileCall::kLStat, -1, path);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.LStat(path, st);
}

int FaultyFileSystem::DoFStat(int fd, struct stat* st) {
  const Verdict verdict = JudgeFd(FileCall::kFStat, fd);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.FStat(fd, st);
}

int FaultyFileSystem::DoFSync(int fd) {
  const Verdict verdict = JudgeFd(FileCall::kFSync, fd);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.FSync(fd);
}

int FaultyFileSystem::DoFTruncate(int fd, off_t size) {
  const Verdict verdict = JudgeFd(FileCall::kFTruncate, fd);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.FTruncate(fd, size);
}

int FaultyFileSystem::DoRename(const char* from, const char* to) {
  const Verdict verdict = Judge(FileCall::kRename, -1, from, to);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.Rename(from, to);
}

int FaultyFileSystem::DoRenameExchange(const char* a, const char* b) {
  const Verdict verdict = Judge(FileCall::kRenameExchange, -1, a, b);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.RenameExchange(a, b);
}

int FaultyFileSystem::DoLink(const char* from, const char* to) {
  const Verdict verdict = Judge(FileCall::kLink, -1, from, to);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.Link(from, to);
}

int FaultyFileSystem::DoUnlink(const char* path) {
  const Verdict verdict = Judge(FileCall::kUnlink, -1, path);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.Unlink(path);
}

// Judge sees only the kind, not `operation`, so a non-blocking lock can be interrupted as well.
int FaultyFileSystem::DoFlock(int fd, int operation) {
  const Verdict verdict = JudgeFd(FileCall::kFlock, fd);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.Flock(fd, operation);
}

int FaultyFileSystem::DoFChown(int fd, uid_t owner, gid_t group) {
  const Verdict verdict = JudgeFd(FileCall::kFChown, fd);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.FChown(fd, owner, group);
}

int FaultyFileSystem::DoFChmod(int fd, mode_t mode) {
  const Verdict verdict = JudgeFd(FileCall::kFChmod, fd);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.FChmod(fd, mode);
}

int FaultyFileSystem::DoAccess(const char* path, int mode) {
  const Verdict verdict = Judge(FileCall::kAccess, -1, path);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.Access(path, mode);
}

ssize_t FaultyFileSystem::DoReadLink(const char* path, char* buf, size_t size) {
  const Verdict verdict = Judge(FileCall::kReadLink, -1, path);
  return verdict.error != 0 ? Refuse(verdict.error) : real_.ReadLink(path, buf, size);
}

// A refusal is -1, which has every bit set if it is taken for flags; callers must check for it
// first.
int FaultyFileSystem::DoGetFlags(int fd) {
  const Verdict verdict = JudgeFd(FileCall::kGetFlags, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.GetFlags(fd);
}

int FaultyFileSystem::DoSetFlags(int fd, int flags) {
  const Verdict verdict = JudgeFd(FileCall::kSetFlags, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.SetFlags(fd, flags);
}

int FaultyFileSystem::DoFAllocate(int fd, int mode, off_t offset, off_t size) {
  const Verdict verdict = JudgeFd(FileCall::kFAllocate, fd);
  if (verdict.error != 0) return Refuse(verdict.error);
  return real_.FAllocate(fd, mode, offset, size);
}

std::optional<std::vector<std::string>> FaultyFileSystem::DoListDirectory(const char* path) {
  const Verdict verdict = Judge(FileCall::kListDirectory, -1, path);
  if (verdict.error != 0) {
    // The result is an optional, so Refuse and its -1 do not fit and errno is set directly.
    errno = verdict.error;
    return std::nullopt;
  }
  return real_.ListDirectory(path);
}

}  // namespace tusk::platform
