/*
 * Writes the last lines of a failing run to standard error. The two reports build their text
 * through IoErrorReport, IoErrorMeaning and EscapedPath, which allocate, so each has a fallback
 * that does without them. The directory hint prints nothing unless the error number, the file name
 * and an access check all point to an unwritable directory.
 */
#include "platform/error_report.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace tusk::platform {

void ReportIoError(const IoError& error) noexcept {
  try {
    std::fprintf(stderr, "%s\n", IoErrorReport(error).c_str());
  } catch (...) {
    std::fprintf(stderr, "Runtime error %d (no memory left for the rest of the report)\n",
                 error.number);
  }
}

void ReportUnhandled(const char* what) noexcept {
  try {
    std::fprintf(stderr, "Runtime error %d: %s (%s)\n", kUnhandledException,
                 IoErrorMeaning(kUnhandledException).c_str(), EscapedPath(what).c_str());
  } catch (...) {
    std::fputs(
        "Runtime error 217: Unhandled exception (no memory left for the rest of the report)\n",
        stderr);
  }
}

void ExplainUnwritableDirectory(FileSystem& fs, const IoError& error) noexcept {
  if (error.number != kFileAccessDenied) return;
  try {
    const std::string path = DosToLinux(error.path);
    const bool lock = !path.empty() && path.back() == 'X';
    if (!lock && !path.ends_with(".tmp")) return;
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    // A directory that can be written means the refusal had another cause, so nothing is said.
    if (fs.Access(dir.c_str(), W_OK) == 0) return;
    // Copied at once, since later calls may change errno and strerror's buffer.
    const std::string why = std::strerror(errno);
    std::error_code ignored;
    dir = std::filesystem::absolute(dir, ignored).lexically_normal().string();
    // A directory of "." under /srv/game normalizes to "/srv/game/", so the slash is dropped; the
    // size test keeps the root "/".
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const passwd* user = getpwuid(geteuid());
    const std::string who = user != nullptr ? user->pw_name : "of uid " + std::to_string(geteuid());
    std::fprintf(stderr, "tuskden: the user %s cannot write the directory %s (%s), and must: %s.\n",
                 who.c_str(), EscapedPath(dir).c_str(), why.c_str(),
                 lock ? "LORD's lock file and the temporary files of rewrites are made there"
                      : "the temporary files of rewrites are made there");
  } catch (...) {
  }
}

}  // namespace tusk::platform
