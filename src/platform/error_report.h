// The reports of a run that ends with an error, on standard error. Each is
// called from a handler of the entry, so none fails itself: without the
// memory for the whole report, a fixed text with the number.
#pragma once

#include "platform/errors.h"
#include "platform/file_system.h"

namespace tusk::platform {

// "Runtime error <n>: <meaning> (<path>)" (IoErrorReport).
void ReportIoError(const IoError& error) noexcept;

// An exception that is neither RunEnd nor IoError: run-time error 217 and
// what it said.
void ReportUnhandled(const char* what) noexcept;

// A lock file (the data file's name ending in "X") or a rewrite's temporary
// file that could not be made names a file that is not there; when its
// directory is closed to the user the program runs as, one more line says
// which directory, which user, and why it must be writable.
void ExplainUnwritableDirectory(FileSystem& fs, const IoError& error) noexcept;

}  // namespace tusk::platform
