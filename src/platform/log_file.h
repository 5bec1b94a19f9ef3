// The sysop's log on disk: lines appended by any number of nodes at once.
// Each line goes out in one write to a file opened with O_APPEND, so lines
// of two nodes never mix. A regular file that has reached the size limit is
// first renamed to the same name with ".1" (one old generation); anything
// else (a link to /dev/null, a device, a pipe) is written and never renamed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tusk::platform {

inline constexpr int64_t kLogSizeLimit = int64_t{1} << 20;  // 1 MiB

// Appends `line` (its line end included) to the log at `path`, creating the
// file when it is missing. Returns an empty string when all went well,
// else what failed ("open: Permission denied"; after "rename: ..." alone
// the line was still written, to the full file). Never throws and never
// waits on anything but the file: a pipe nobody reads is opened without
// blocking, and fails.
//
// Two nodes that find the log full at once do not both rename it: the
// rename happens under an flock of the full file, and only while that file
// is still the one named `path`; a node that finds another file there (the
// one the first node's line created) writes its line into that one. A
// node that cannot have the flock within about 50 ms (the other one is
// stopped in the rename) writes into the full file instead of waiting.
std::string AppendLogLine(FileSystem& fs, const std::string& path, std::string_view line,
                          int64_t limit = kLogSizeLimit);

}  // namespace tusk::platform
