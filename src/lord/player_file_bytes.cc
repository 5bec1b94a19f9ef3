/*
 * Converts between a run of player records and one flat byte string, handing each 236-byte slot to
 * the record codec in file order.
 */
#include "lord/player_file_bytes.h"

#include <algorithm>

namespace tusk::lord {

std::string EncodePlayerFile(std::span<const PlayerRecord> records) {
  std::string bytes;
  bytes.reserve(records.size() * kRecordSize);
  for (const PlayerRecord& record : records) {
    const RecordBytes encoded = EncodePlayerRecord(record);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return bytes;
}

std::vector<PlayerRecord> DecodePlayerFile(std::string_view bytes) {
  std::vector<PlayerRecord> records;
  records.reserve(bytes.size() / kRecordSize);
  // With 500 bytes, slots at 0 and 236 are decoded; 472 + 236 passes the end, so the last 28 bytes
  // are dropped.
  for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    RecordBytes record;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kRecordSize, record.begin());
    records.push_back(DecodePlayerRecord(record));
  }
  return records;
}

}  // namespace tusk::lord
