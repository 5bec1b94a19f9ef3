/*
 * Turns failures into run-time error numbers, and numbers into text fit for a terminal.
 * ErrorNumberFromErrno picks the number, IoError carries it up with the path, and IoErrorReport
 * joins the meaning with the path passed through EscapedPath. EscapedPath walks the bytes once,
 * keeping printable ASCII and whole printable UTF-8 characters and spelling out the rest.
 */
#include "platform/errors.h"

#include <cerrno>
#include <cstdint>

namespace tusk::platform {

// The base is built first, from path_in still whole; only the last member moves it away. The text
// of what() holds the path unescaped, unlike IoErrorReport.
IoError::IoError(int number_in, std::string path_in)
    : std::runtime_error(IoErrorMeaning(number_in) + " (" + path_in + ")"),
      number(number_in),
      path(std::move(path_in)) {}

std::string IoErrorMeaning(int number) {
  switch (number) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kFileAccessDenied:
      return "File access denied";
    case kDiskReadError:
      return "Disk read error";
    case kDiskWriteError:
      return "Disk write error";
    case kFileNotOpen:
      return "File not open";
    case kInvalidNumericFormat:
      return "Invalid numeric format";
    case kUnhandledException:
      return "Unhandled exception";
    default:
      return "I/O error";
  }
}

namespace {

// The length of the well-formed UTF-8 sequence of a printable character
// (not a C1 control, U+0080..U+009F) at the start of `text`; 0 for none.
size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t code = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, so two-byte leads start at 0xC2 and need no
  // overlong test below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // C2 9B decodes to 0x9B, below 0xA0, and is refused here though well formed.
  if (overlong || surrogate || code > 0x10FFFF || code < 0xA0) return 0;
  return length;
}

void AppendCaret(std::string& out, unsigned char u) {
  if (u < 32) {
    out += '^';
    // Adding 64 gives the letter: 27 becomes 91, '['.
    out += static_cast<char>(u + '@');
  } else if (u == 127) {
    out += "^?";
  } else {
    out += static_cast<char>(u);
  }
}

}  // namespace

std::string EscapedPath(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size();) {
    const unsigned char u = static_cast<unsigned char>(path[i]);
    if (u < 0x80) {
      AppendCaret(out, u);
      ++i;
    } else if (const size_t length = PrintableUtf8Length(path.substr(i))) {
      out.append(path.substr(i, length));
      i += length;
    } else {
      // A byte a terminal could take for a command (0x9B is CSI) or for
      // the start of a character: shown as cat -v shows it.
      out += "M-";
      // With the high bit off, 0xE9 is 0x69 and shows as "M-i"; 0xFF is 0x7F and shows as "M-^?".
      AppendCaret(out, static_cast<unsigned char>(u - 0x80));
      ++i;
    }
  }
  return out;
}

std::string IoErrorReport(const IoError& error) {
  return "Runtime error " + std::to_string(error.number) + ": " + IoErrorMeaning(error.number) +
         " (" + EscapedPath(error.path) + ")";
}

int ErrorNumberFromErrno(int err, int fallback) {
  switch (err) {
    // ENOENT may also mean a missing directory; OpenErrorNumber checks the parent for that before
    // it calls here.
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return fallback;
  }
}

}  // namespace tusk::platform
