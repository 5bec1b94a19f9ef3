// The files the module and LORD keep: a file the sysop names for the
// program to write (the report's bulletin) must never land on one of them.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tusk::report {

// Whether a whole-file rewrite of `path` would write over, or make, a file
// the module or LORD keeps: in the module's directory `module_dir` the log
// and its older generation (tuskden.log.1 too while it does not exist yet),
// tuskden.cfg and the program itself; in the LORD directory that
// tuskden.cfg names the player file and its lock, the mail files, the node
// files and 3RDPARTY.DAT. Judged on the file the rewrite resolves (any
// letter case, symbolic links followed) and on the file itself by any name
// (a hard link), never on the text typed. A tuskden.cfg that cannot be
// read leaves only the module's own files to guard.
bool IsKeptFile(platform::FileSystem& fs, std::string_view path, const std::string& module_dir);

}  // namespace tusk::report
