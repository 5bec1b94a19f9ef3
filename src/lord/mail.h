// LORD's mail files: "mail" + the record number counted from 0 + ".dat" in
// the LORD directory, text lines ended by CR LF. LORD reads them on every
// node and acts on the command lines in them, so a block of lines goes out
// in one append and no line can carry a line break of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lord/locked_player_file.h"

namespace tusk::lord {

// lord_path + "mail" + (entry - 1) + ".dat": entry 1, the first record of
// the player file, has mail0.dat.
std::string MailFileName(std::string_view lord_path, int entry);

// The text with every control byte (below 32, and 127) left out, so that
// outside text (a player's name) cannot end a mail line and start one that
// LORD would take for a command.
std::string MailText(std::string_view text);

// Appends the lines, each through MailText and then ended by CR LF, to the
// mail file of the entry, found whatever its letter case and created when
// missing. The whole block is one write(2) on a descriptor opened with
// O_APPEND, so a reader on another node sees all of it or none of it; a
// block that cannot be written whole (a full disk) is taken back off the
// end. Throws IoError: the open error, or 101 when the write or close fails.
// Only with the player file held: `entry` is a position in it, which is
// only sure to be that player's while the lock is held (LORD's maintenance
// packs the file); the mail goes to the file's LORD directory.
void AppendMail(const LockedPlayerFile& players, int entry, const std::vector<std::string>& lines);

}  // namespace tusk::lord
