/*
 * Turns failed file operations into run-time error numbers and readable text. ErrorNumberFromErrno
 * picks the number, IoError carries it with the path, and IoErrorReport builds the line for the
 * user from both.
 */
#include "platform/errors.h"

#include <cerrno>

namespace tusk::platform {

// The base is initialised before the members, so the message copies path_in before it is moved
// away. The message holds the path unescaped; IoErrorReport escapes it.
IoError::IoError(int number_in, std::string path_in)
    : std::runtime_error(IoErrorMeaning(number_in) + " (" + path_in + ")"),
      number(number_in),
      path(std::move(path_in)) {}

std::string IoErrorMeaning(int number) {
  switch (number) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kFileAccessDenied: return "File access denied";
    case kDiskReadError: return "Disk read error";
    case kDiskWriteError: return "Disk write error";
    case kFileNotOpen: return "File not open";
    case kInvalidNumericFormat: return "Invalid numeric format";
    case kUnhandledException: return "Unhandled exception";
    default: return "I/O error";
  }
}

std::string EscapedPath(std::string_view path) {
  std::string out;
  for (char c : path) {
    // Unsigned, so that bytes from 128 up are not negative where char is signed and taken for
    // control bytes.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32) {
      out += '^';
      // ESC is 27, and 27 + 64 is 91, the code of '['.
      out += static_cast<char>(u + '@');
    } else if (u == 127) {
      out += "^?";
    } else {
      out += c;
    }
  }
  return out;
}

std::string IoErrorReport(const IoError& error) {
  return "Runtime error " + std::to_string(error.number) + ": " +
         IoErrorMeaning(error.number) + " (" + EscapedPath(error.path) + ")";
}

int ErrorNumberFromErrno(int err, int fallback) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    // The caller knows which operation failed: files.cc passes kFileAccessDenied for an open and
    // kDiskWriteError for a write.
    default: return fallback;
  }
}

}  // namespace tusk::platform
