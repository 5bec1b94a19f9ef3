// Writing one record of the player file in place.
#pragma once

#include <sys/types.h>

#include <string>

#include "lord/player_record.h"

namespace tusk::lord {

// Writes the 236 bytes at `offset` of the open file. When the write stops
// part-way (a full disk, a file-size limit), the part already written is
// put back to `old_bytes`, what the record held before, so the record on
// disk is never half new and half old. Throws IoError (101, or the error's
// own number) naming `name`.
void WriteRecordInPlace(int fd, const RecordBytes& bytes, const RecordBytes& old_bytes,
                        off_t offset, const std::string& name);

}  // namespace tusk::lord
