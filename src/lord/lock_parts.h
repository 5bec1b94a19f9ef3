// What the pieces of the lock file share (lock_holder.cc, lock_stale.cc,
// lock_file.cc); nothing outside lord/ includes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "lord/lock_file.h"
#include "platform/file_system.h"

namespace tusk::lord::lock_parts {

// More than any holder's line: a longer lock is not one of ours.
inline constexpr size_t kHolderTextMax = 320;

// This host's name as the holder's line gives it; empty when it cannot be
// told.
std::string HostName();

// The line this process writes into its locks; empty when it cannot tell
// who it is (then its locks are empty, as LORD's are). Looked up once per
// process: a forked child is another process.
const std::string& OwnHolderText(platform::FileSystem& fs);

// Writes the holder's line into a lock just made, and takes the file's
// identity after it; nullopt when the file cannot be told. A line that
// cannot be written (a full disk) leaves an empty lock or one cut short,
// which names nobody but is still a lock, as LORD's are.
std::optional<LockIdentity> WriteHolder(platform::FileSystem& fs, int fd);

// Empties a lock file this process made, wherever it stands by now, so that
// it names nobody. A failure leaves it as it was: nothing better to do.
void EmptyLock(platform::FileSystem& fs, int fd);

// Whether the lock at `path` is still the file judged and still names no
// live holder: only such a lock may be broken.
bool StillStale(platform::FileSystem& fs, const std::string& path, const LockIdentity& judged);

// Breaks the stale lock `judged` at `path`; true, with the lock's identity
// and open descriptor, when this process holds the lock now.
bool BreakStale(platform::FileSystem& fs, const std::string& path, const LockIdentity& judged,
                LockIdentity* made, int* fd);

}  // namespace tusk::lord::lock_parts
