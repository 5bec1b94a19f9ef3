#include "lord/record_write.h"

#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace tusk::lord {
namespace {

// Bytes [from, to) of `bytes` at `offset`; how many were written, and the
// errno of the failure (0 when all were).
size_t WriteRange(int fd, const RecordBytes& bytes, size_t from, size_t to, off_t offset,
                  int* err) {
  size_t done = from;
  *err = 0;
  while (done < to) {
    ssize_t n = pwrite(fd, bytes.data() + done, to - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

void WriteRecordInPlace(int fd, const RecordBytes& bytes, const RecordBytes& old_bytes,
                        off_t offset, const std::string& name) {
  int err = 0;
  const size_t written = WriteRange(fd, bytes, 0, bytes.size(), offset, &err);
  if (err == 0) return;
  // Within what was written there is room again: undo it as far as it goes.
  int undo_err = 0;
  WriteRange(fd, old_bytes, 0, written, offset, &undo_err);
  fsync(fd);
  throw platform::IoError(platform::ErrorNumberFromErrno(err, platform::kDiskWriteError), name);
}

}  // namespace tusk::lord
