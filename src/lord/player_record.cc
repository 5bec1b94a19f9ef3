#include "lord/player_record.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

#include "lord/little_endian.h"

namespace tusk::lord {
namespace {

template <typename... Ways>
struct Overloaded : Ways... {
  using Ways::operator()...;
};
template <typename... Ways>
Overloaded(Ways...) -> Overloaded<Ways...>;

// Calls `visit(member, offset)` for every named row, unrolled when built:
// the table costs a decode nothing over reading each field by hand.
template <size_t Row, typename Visit>
void VisitRow(Visit& visit) {
  constexpr const RecordField& field = kRecordFields[Row];
  if constexpr (IsNamed(field)) visit(std::get<field.Member.index()>(field.Member), field.Offset);
}

template <typename Visit, size_t... Rows>
void ForEachNamedField(Visit&& visit, std::index_sequence<Rows...>) {
  (VisitRow<Rows>(visit), ...);
}

template <typename Visit>
void ForEachNamedField(Visit&& visit) {
  ForEachNamedField(visit, std::make_index_sequence<std::size(kRecordFields)>());
}

// Rewriting an unchanged string would normalise an over-long length byte
// and is not ours to do; only a changed value is written.
void WriteStringIfChanged(RecordBytes& bytes, size_t offset, const std::string& value) {
  // The comparison is on the decoded text, so bytes past the string's length do not count as a
  // change.
  if (ReadString20(bytes, offset) != value) WriteString20(bytes, offset, value);
}

}  // namespace

PlayerRecord DecodePlayerRecord(const RecordBytes& bytes) {
  PlayerRecord r;
  r.Raw = bytes;
  ForEachNamedField(Overloaded{
      [&](uint8_t PlayerRecord::*m, size_t at) { r.*m = ReadByte(bytes, at); },
      [&](int16_t PlayerRecord::*m, size_t at) { r.*m = ReadInt16(bytes, at); },
      [&](int32_t PlayerRecord::*m, size_t at) { r.*m = ReadInt32(bytes, at); },
      [&](std::string PlayerRecord::*m, size_t at) { r.*m = ReadString20(bytes, at); },
  });
  return r;
}

RecordBytes EncodePlayerRecord(const PlayerRecord& r) {
  RecordBytes bytes = r.Raw;
  ForEachNamedField(Overloaded{
      [&](uint8_t PlayerRecord::*m, size_t at) { WriteByte(bytes, at, r.*m); },
      [&](int16_t PlayerRecord::*m, size_t at) { WriteInt16(bytes, at, r.*m); },
      [&](int32_t PlayerRecord::*m, size_t at) { WriteInt32(bytes, at, r.*m); },
      [&](std::string PlayerRecord::*m, size_t at) { WriteStringIfChanged(bytes, at, r.*m); },
  });
  return bytes;
}

PlayerRecord MergeRecordChanges(const PlayerRecord& fresh, const PlayerRecord& as_loaded,
                                const PlayerRecord& changed) {
  const RecordBytes before = EncodePlayerRecord(as_loaded);
  const RecordBytes after = EncodePlayerRecord(changed);
  RecordBytes merged = EncodePlayerRecord(fresh);
  // A changed number is merged whole and never byte by byte into a value
  // neither side wrote; LORD's own bytes are merged one by one.
  for (const RecordField& field : kRecordFields) {
    const auto from = static_cast<std::ptrdiff_t>(field.Offset);
    const auto to = from + static_cast<std::ptrdiff_t>(field.Width);
    if (IsNamed(field)) {
      if (!std::equal(before.begin() + from, before.begin() + to, after.begin() + from)) {
        std::copy(after.begin() + from, after.begin() + to, merged.begin() + from);
      }
      continue;
    }
    for (size_t i = field.Offset; i < field.Offset + field.Width; ++i) {
      if (before[i] != after[i]) merged[i] = after[i];
    }
  }
  return DecodePlayerRecord(merged);
}

}  // namespace tusk::lord
