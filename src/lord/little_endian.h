// Fixed-layout fields of LORD's data files.
//
// Contract: every value sits at `offset` inside `bytes`. Integers are
// little-endian two's complement of 8, 16 or 32 bits. A string field is
// 21 bytes: a length byte, then 20 character bytes of which the first
// `length` count; a length byte above 20 reads as 20. Every read and write
// checks that the whole field lies inside `bytes` and throws
// std::out_of_range otherwise, so a decoder never touches a byte it was not
// given. A write changes only the bytes of its own field; a string write
// changes only the length byte and the characters it stores, so bytes past
// the new length keep what they held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tusk::lord {

inline constexpr size_t kStringChars = 20;                    // characters a string field holds
inline constexpr size_t kStringFieldSize = 1 + kStringChars;  // with its length byte

inline void CheckField(size_t size, size_t offset, size_t width) {
  if (offset > size || width > size - offset) {
    throw std::out_of_range("field outside the record");
  }
}

inline uint8_t ReadByte(std::span<const uint8_t> bytes, size_t offset) {
  CheckField(bytes.size(), offset, 1);
  return bytes[offset];
}

inline void WriteByte(std::span<uint8_t> bytes, size_t offset, uint8_t value) {
  CheckField(bytes.size(), offset, 1);
  bytes[offset] = value;
}

inline int16_t ReadInt16(std::span<const uint8_t> bytes, size_t offset) {
  CheckField(bytes.size(), offset, 2);
  uint16_t value = static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
  return static_cast<int16_t>(value);
}

inline void WriteInt16(std::span<uint8_t> bytes, size_t offset, int16_t value) {
  CheckField(bytes.size(), offset, 2);
  uint16_t bits = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(bits);
  bytes[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

inline int32_t ReadInt32(std::span<const uint8_t> bytes, size_t offset) {
  CheckField(bytes.size(), offset, 4);
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{bytes[offset + i]} << (8 * i);
  return static_cast<int32_t>(value);
}

inline void WriteInt32(std::span<uint8_t> bytes, size_t offset, int32_t value) {
  CheckField(bytes.size(), offset, 4);
  uint32_t bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline std::string ReadString20(std::span<const uint8_t> bytes, size_t offset) {
  CheckField(bytes.size(), offset, kStringFieldSize);
  size_t length = bytes[offset] > kStringChars ? kStringChars : bytes[offset];
  const uint8_t* chars = bytes.data() + offset + 1;
  return std::string(reinterpret_cast<const char*>(chars), length);
}

// A value longer than 20 characters keeps its first 20.
inline void WriteString20(std::span<uint8_t> bytes, size_t offset, std::string_view value) {
  CheckField(bytes.size(), offset, kStringFieldSize);
  size_t length = value.size() > kStringChars ? kStringChars : value.size();
  bytes[offset] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i) bytes[offset + 1 + i] = static_cast<uint8_t>(value[i]);
}

}  // namespace tusk::lord
