// The two ways a run ends from deep inside: a failed file operation and a
// deliberate end (carrier lost, time limit, a caller turned away). The entry
// in src/main catches them and turns them into the exit code; nothing on the
// way catches them, so nothing is saved after them. One other catch: the door
// kit's StartDoor tries a second control file when the first cannot be read
// (an IoError before the caller's line is open, never one of a visit).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/run_end.h"

namespace tusk::platform {

// Run-time error numbers, as the DOS runtime reported them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kFileAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumericFormat = 106;
// Not a file operation: an exception that is neither RunEnd nor IoError
// reached the entry (a record helper's out_of_range, bad_alloc). As Free
// Pascal's runtime names it.
inline constexpr int kUnhandledException = 217;

// A failing file or directory operation. The number is also the exit code.
struct IoError : std::runtime_error {
  IoError(int number, std::string path);
  int number;        // one of the run-time error numbers above
  std::string path;  // the file or directory the operation was on
};

// The meaning of a run-time error number, as the report shows it.
std::string IoErrorMeaning(int number);

// The path with its control bytes in caret notation ("^[" for ESC, "^?" for
// DEL), and every byte of 128 and above that is not part of a printable
// UTF-8 character (a C1 control such as 0x9B, CSI, a lone CP437 letter) as
// cat -v shows it ("M-^[" for 0x9B), so a path or an argument that came
// from a file or a command line cannot send terminal commands.
std::string EscapedPath(std::string_view path);

// "Runtime error <n>: <meaning> (<path>)", the line main writes to stderr;
// the path as EscapedPath gives it.
std::string IoErrorReport(const IoError& error);

// Maps an errno of a failed open/stat/chdir/write to the run-time error
// number (a full disk or a file-size limit is 101). `fallback` is used for
// errors that have no closer number.
int ErrorNumberFromErrno(int err, int fallback);

}  // namespace tusk::platform
