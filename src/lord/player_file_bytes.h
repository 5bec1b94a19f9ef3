// A whole player file as bytes, for the programs that lay one out (the
// demo, the tests, the benchmarks' tool); the visit itself reads and
// writes the file a record at a time (player_file.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lord/player_record.h"

namespace tusk::lord {

// The records encoded back to back.
std::string EncodePlayerFile(std::span<const PlayerRecord> records);

// The whole records of the bytes; a partial one at the end is left out.
std::vector<PlayerRecord> DecodePlayerFile(std::string_view bytes);

}  // namespace tusk::lord
