// DOS file semantics on Linux. Paths from the configuration file and the
// command line may use "\" as a separator, and DOS ignores letter case in
// file names, so every lookup of an existing file goes through FindOnDisk.
#pragma once

#include <string>
#include <string_view>

namespace tusk::platform {

// "\" becomes "/"; nothing else changes.
std::string DosToLinux(std::string_view path);

// The path as it stands on disk: each component that does not exist as
// spelled is matched to an entry of its directory whatever the letter case.
// Components with no match keep their spelling, so a new file is created
// with the name as the program spells it.
std::string FindOnDisk(std::string_view path);

// True when the name is an existing file; a directory is not a file.
bool FileExists(std::string_view path);

// True when the name is an existing directory.
bool DirectoryExists(std::string_view path);

// Erases the file if it exists; an error while erasing is not reported.
void DeleteFileIfExists(std::string_view path);

// The whole file; throws IoError (2, 3, 5, 100) when it cannot be read.
std::string ReadWholeFile(std::string_view path);

// Replaces the file through a temporary file in the same directory (the
// name found on disk + ".tmp"), flushed to disk and renamed over the name
// found on disk: a crash leaves the old file or the new one, never half of
// one, and at most one leftover, which the next rewrite replaces. Throws
// IoError (3, 5, 101).
void RewriteFile(std::string_view path, std::string_view contents);

// Makes the directory current; throws IoError 3 when it cannot.
void ChangeDirectory(std::string_view path);

// The running program's own full path.
std::string ProgramPath();

// The error number for a file that could not be opened: 3 when its
// directory is missing, else the errno's number.
int OpenErrorNumber(const std::string& linux_path, int err);

}  // namespace tusk::platform
