// DOS file semantics on Linux. Paths from the configuration file and the
// command line may use "\" as a separator, and DOS ignores letter case in
// file names, so every lookup of an existing file goes through FindOnDisk.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tusk::platform {

// Whether two names are the same ignoring the letter case of A-Z, as DOS
// compares file names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// "\" becomes "/"; nothing else changes.
std::string DosToLinux(std::string_view path);

// The path as it stands on disk: each component that does not exist as
// spelled is matched to an entry of its directory whatever the letter case.
// Components with no match keep their spelling, so a new file is created
// with the name as the program spells it. A directory that cannot be read
// for a reason other than its absence (a read error) throws IoError: a
// rewrite must not take the file it missed for a new one.
std::string FindOnDisk(FileSystem& fs, std::string_view path);

// True when the name is an existing file; a directory is not a file.
// Throws IoError when the disk cannot tell (a read error), which is never
// taken for "no such file".
bool FileExists(FileSystem& fs, std::string_view path);

// Erases the file if it exists; an error while erasing is not reported.
void DeleteFileIfExists(FileSystem& fs, std::string_view path);

// The whole file; throws IoError (2, 3, 5, 100) when it cannot be read.
std::string ReadWholeFile(FileSystem& fs, std::string_view path);

// A whole-file rewrite of a file the sysop or the BBS owns (the node
// information file, 3RDPARTY.DAT, tuskden.cfg), in two steps, so that the
// new contents are safely on disk before anything that depends on them is
// done, and become the file only after it.
//
// The file is the name found on disk; a symbolic link is followed to its
// target, which is the file rewritten (a link stays a link). A target that
// the running user may not write is refused with IoError 5, as a plain open
// for writing would refuse it.
//
// Preparing writes the new contents to a temporary file beside the target
// (TemporaryNameOf: the target's name, the process id and ".tmp", so runs at
// once never touch each other's; the leftovers beside the target of runs no
// longer alive are removed first, as is the fixed "<name>.tmp" of earlier
// versions, so they never pile up), with the target's owner, group and mode
// as far as the running user may set them (the mode at least), and flushes
// it to disk. Finishing renames it over the target: a crash leaves the old
// file or the new one, never half of one.
//
// When only the directory forbids the temporary file (the file may be
// written, its directory not), or the target is not a plain file (a
// device), the file is written in place instead: preparing checks that the
// contents will fit (the file-size limit, the space on the device) and
// finishing writes them over the old ones, truncates and flushes; a failed
// write puts the old contents back and is reported.
//
// Throws IoError (2, 3, 5, 101). Not finished, the temporary file goes with
// the object and the file stays as it was, however the object goes (an
// exception of any kind, bad_alloc included): the destructor needs no
// memory and never throws.
class PreparedRewrite {
 public:
  PreparedRewrite(FileSystem& fs, std::string_view path, std::string_view contents);
  ~PreparedRewrite();
  PreparedRewrite(const PreparedRewrite&) = delete;
  PreparedRewrite& operator=(const PreparedRewrite&) = delete;

  // Makes the new contents the file's. Once only.
  void Finish();

 private:
  void Prepare(std::string_view contents);
  void PrepareInPlace(std::string_view contents);
  void Discard() noexcept;  // the temporary file removed, the file closed

  FileSystem& fs_;
  std::string dos_path_;      // as the caller named it, for the report
  std::string target_;        // the file written: the name on disk, links followed
  std::string directory_;     // target_'s, flushed after the rename
  std::string temp_;          // the temporary file; empty when writing in place
  std::string contents_;      // for a write in place
  std::string old_contents_;  // for a write in place: put back when it fails
  bool have_old_ = false;
  int in_place_fd_ = -1;
  bool finished_ = false;
};

// The file a rewrite of `dos_path` writes: the name found on disk (letter
// case as DOS ignores it), a symbolic link followed to its target, which
// need not exist yet. Throws IoError 5 for a loop of links.
std::string RewriteTarget(FileSystem& fs, std::string_view dos_path);

// This process's temporary file for a rewrite of `target`:
// "<target>.<pid>.tmp".
std::string TemporaryNameOf(std::string_view target);

// PreparedRewrite and Finish in one step.
void RewriteFile(FileSystem& fs, std::string_view path, std::string_view contents);

// The directory `dos_path` names, as an absolute path found on disk
// (letter case as DOS ignores it), without a trailing "/": a relative one is
// taken from `base`, an absolute directory. Throws IoError 3 naming
// `dos_path` when it names no directory (an empty path names none). The
// program never changes its current directory: every file is named by its
// directory, made absolute once.
std::string AbsoluteDirectory(FileSystem& fs, std::string_view dos_path, std::string_view base);

// The current directory when the program started it; empty when it cannot
// be told.
std::string CurrentDirectory();

// The running program's own full path.
std::string ProgramPath(FileSystem& fs);

// The error number for a file that could not be opened: 3 when its
// directory is missing, else the errno's number.
int OpenErrorNumber(FileSystem& fs, const std::string& linux_path, int err);

// After an append that stopped part-way (a full disk, a file-size limit),
// takes the `written` bytes back off the end of the file open as `fd`, so a
// reader never finds half a block or half a line. Only when the file still
// ends with exactly those bytes: anything another node appended after them
// stays. The end is read through `reader`, a descriptor of the same file
// open for reading (`fd` itself when it is).
void TakeBackPartialBlock(FileSystem& fs, int fd, std::string_view written, int reader);
inline void TakeBackPartialBlock(FileSystem& fs, int fd, std::string_view written) {
  TakeBackPartialBlock(fs, fd, written, fd);
}

}  // namespace tusk::platform
