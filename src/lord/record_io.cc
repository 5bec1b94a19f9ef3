/*
 * Reads, finds and overwrites fixed-size player records through an already open descriptor,
 * turning failures into IoError. Entries are 1-based and become byte offsets through OffsetOf.
 * Reads and writes loop until the full range is done, since one call may move fewer bytes than
 * asked.
 */
#include "lord/record_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/errors.h"

namespace tusk::lord {
namespace {

// Bytes [from, to) of `bytes` at `offset`; how many were written, and the
// errno of the failure (0 when all were).
size_t WriteRange(platform::FileSystem& fs, int fd, const RecordBytes& bytes, size_t from,
                  size_t to, off_t offset, int* err) {
  size_t done = from;
  *err = 0;
  while (done < to) {
    ssize_t n = fs.PWrite(fd, bytes.data() + done, to - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as a full disk; retrying it could loop
    // forever.
    if (n <= 0) {
      *err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

// Reads exactly `size` bytes at `offset`; throws 100 when they cannot be had.
void ReadAt(platform::FileSystem& fs, int fd, uint8_t* into, size_t size, off_t offset,
            const std::string& name) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = fs.PRead(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before `size` bytes, which counts as a failure just as an error
    // does.
    if (n <= 0) throw platform::IoError(platform::kDiskReadError, name);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

FdCloser::~FdCloser() {
  if (fd >= 0) fs->Close(fd);
}

off_t OffsetOf(int entry) {
  // Entry 1 is at 0 and entry 3 at 472; widening before multiplying keeps the product in off_t.
  return static_cast<off_t>(entry - 1) * static_cast<off_t>(kRecordSize);
}

int WholeRecords(platform::FileSystem& fs, int fd, const std::string& name) {
  struct stat st;
  if (fs.FStat(fd, &st) != 0) throw platform::IoError(platform::kDiskReadError, name);
  return static_cast<int>(st.st_size / static_cast<off_t>(kRecordSize));
}

PlayerRecord ReadRecordAt(platform::FileSystem& fs, int fd, int entry, const std::string& name) {
  RecordBytes bytes;
  ReadAt(fs, fd, bytes.data(), bytes.size(), OffsetOf(entry), name);
  return DecodePlayerRecord(bytes);
}

// The hint costs one record read; only a miss loads the whole file. That hint read already
// overwrites `fresh`, so on a return of 0 its contents are not a match.
int FindRecordAgain(platform::FileSystem& fs, int fd, int whole_records, int hint,
                    const std::string& record_name, const std::string& name, PlayerRecord& fresh) {
  RecordBytes bytes;
  if (hint >= 1 && hint <= whole_records) {
    fresh = ReadRecordAt(fs, fd, hint, name);
    if (fresh.Name == record_name) return hint;
  }
  std::vector<uint8_t> data(static_cast<size_t>(whole_records) * kRecordSize);
  ReadAt(fs, fd, data.data(), data.size(), 0, name);
  // Runs backwards so that among duplicate names the highest entry wins.
  for (int entry = whole_records; entry >= 1; --entry) {
    std::copy_n(data.begin() + OffsetOf(entry), kRecordSize, bytes.begin());
    PlayerRecord record = DecodePlayerRecord(bytes);
    if (record.Name == record_name) {
      fresh = std::move(record);
      return entry;
    }
  }
  return 0;
}

void WriteRecordInPlace(platform::FileSystem& fs, int fd, const RecordBytes& bytes,
                        const RecordBytes& old_bytes, off_t offset, const std::string& name) {
  int err = 0;
  const size_t written = WriteRange(fs, fd, bytes, 0, bytes.size(), offset, &err);
  if (err == 0) return;
  // Within what was written there is room again: undo it as far as it goes.
  int undo_err = 0;
  // If 100 of 236 bytes went out, only those 100 are restored. The undo's own error is kept apart,
  // so the throw below reports the original one.
  WriteRange(fs, fd, old_bytes, 0, written, offset, &undo_err);
  fs.FSync(fd);
  throw platform::IoError(platform::ErrorNumberFromErrno(err, platform::kDiskWriteError), name);
}

}  // namespace tusk::lord
