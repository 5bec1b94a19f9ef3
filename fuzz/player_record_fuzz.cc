// Player records straight from disk: decoding then encoding must give back
// every byte, a new name must read back as its first 20 characters, and a
// merge of changes must give the changed record where nothing else changed
// and the fresh one where the run changed nothing.
//
// Build and run with `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lord/player_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tusk::lord::kRecordSize;
  if (size < kRecordSize) return 0;
  tusk::lord::RecordBytes bytes;
  for (size_t i = 0; i < kRecordSize; ++i) bytes[i] = data[i];

  tusk::lord::PlayerRecord record = tusk::lord::DecodePlayerRecord(bytes);
  if (tusk::lord::EncodePlayerRecord(record) != bytes) abort();

  if (size >= 2 * kRecordSize) {
    tusk::lord::RecordBytes other;
    for (size_t i = 0; i < kRecordSize; ++i) other[i] = data[kRecordSize + i];
    const tusk::lord::PlayerRecord changed = tusk::lord::DecodePlayerRecord(other);
    using tusk::lord::EncodePlayerRecord;
    using tusk::lord::MergeRecordChanges;
    if (EncodePlayerRecord(MergeRecordChanges(record, record, changed)) != other) abort();
    if (EncodePlayerRecord(MergeRecordChanges(changed, record, record)) != other) abort();
  }

  const std::string name(reinterpret_cast<const char*>(data) + kRecordSize, size - kRecordSize);
  record.Name = name;
  const tusk::lord::RecordBytes renamed = tusk::lord::EncodePlayerRecord(record);
  if (tusk::lord::DecodePlayerRecord(renamed).Name != name.substr(0, 20)) abort();
  for (size_t i = 21; i < kRecordSize; ++i) {
    if (renamed[i] != bytes[i]) abort();
  }
  return 0;
}
