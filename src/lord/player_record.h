// LORD's player record: 236 bytes of which the module names only some
// fields. Decoding keeps the whole record, and encoding writes the named
// fields over that copy, so every byte no field names is carried unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "lord/little_endian.h"

namespace tusk::lord {

inline constexpr size_t kRecordSize = 236;
using RecordBytes = std::array<uint8_t, kRecordSize>;

// Where each member lies in the record, and how wide it is, is its row of
// kRecordFields below: a new field is one member here and one row there.
struct PlayerRecord {
  RecordBytes Raw{};  // the record as read; unnamed bytes live here
  std::string Name;
  int16_t TableGamesLeft = 0;  // its low byte is the games counter
  int16_t HitPoints = 0;
  int16_t WeaponNumber = 0;  // its low byte is the weapon (1..15)
  std::string WeaponName;
  int16_t MasterSeen = 0;  // 5 means the master may be seen again
  int16_t ForestFights = 0;
  int16_t UserFights = 0;
  int32_t Gold = 0;  // gold in hand
  int32_t Bank = 0;  // gold in the bank
  int16_t Defense = 0;
  int16_t Strength = 0;
  int16_t Charm = 0;
  int16_t Flirted = 0;  // 5 means another flirt is offered
  int16_t Level = 0;    // its low byte is L in every formula
  std::string ArmorName;
  int16_t ArmorNumber = 0;  // its low byte is the armour
  int16_t Gems = 0;
  int32_t Experience = 0;
  uint8_t Sex = 0;         // 0 or 5
  uint8_t BardHeard = 0;   // 5 means the bard may be heard again
  uint8_t SkillClass = 0;  // 1 Death Knights, 2 Mystical, 3 Thieving
  int16_t HasHorse = 0;    // 1 when the player owns a horse
  uint8_t DeathKnightSkill = 0;
  uint8_t MysticalSkill = 0;
  uint8_t ThievingSkill = 0;
  uint8_t MysticalToday = 0;
  uint8_t ThievingToday = 0;
};

// The member a row decodes into: a byte, a little-endian integer, a string
// field (a length byte and 20 characters), or none for LORD's own bytes,
// which stay in Raw.
using RecordMember = std::variant<std::monostate, uint8_t PlayerRecord::*, int16_t PlayerRecord::*,
                                  int32_t PlayerRecord::*, std::string PlayerRecord::*>;

struct RecordField {
  const char* Name;  // the member's name; "" for bytes the module does not name
  size_t Offset;
  size_t Width;
  RecordMember Member;
};

// The whole record, every byte in exactly one row, in the order of the
// bytes. Decoding, encoding and merging read this table and nothing else.
inline constexpr RecordField kRecordFields[] = {
    {"Name", 0, kStringFieldSize, &PlayerRecord::Name},
    {"", 21, 53, {}},
    {"TableGamesLeft", 74, 2, &PlayerRecord::TableGamesLeft},
    {"", 76, 2, {}},
    {"HitPoints", 78, 2, &PlayerRecord::HitPoints},
    {"WeaponNumber", 80, 2, &PlayerRecord::WeaponNumber},
    {"WeaponName", 82, kStringFieldSize, &PlayerRecord::WeaponName},
    {"MasterSeen", 103, 2, &PlayerRecord::MasterSeen},
    {"ForestFights", 105, 2, &PlayerRecord::ForestFights},
    {"UserFights", 107, 2, &PlayerRecord::UserFights},
    {"Gold", 109, 4, &PlayerRecord::Gold},
    {"Bank", 113, 4, &PlayerRecord::Bank},
    {"Defense", 117, 2, &PlayerRecord::Defense},
    {"Strength", 119, 2, &PlayerRecord::Strength},
    {"Charm", 121, 2, &PlayerRecord::Charm},
    {"", 123, 2, {}},
    {"Flirted", 125, 2, &PlayerRecord::Flirted},
    {"Level", 127, 2, &PlayerRecord::Level},
    {"", 129, 2, {}},
    {"ArmorName", 131, kStringFieldSize, &PlayerRecord::ArmorName},
    {"ArmorNumber", 152, 2, &PlayerRecord::ArmorNumber},
    {"", 154, 2, {}},
    {"Gems", 156, 2, &PlayerRecord::Gems},
    {"Experience", 158, 4, &PlayerRecord::Experience},
    {"Sex", 162, 1, &PlayerRecord::Sex},
    {"BardHeard", 163, 1, &PlayerRecord::BardHeard},
    {"", 164, 15, {}},
    {"SkillClass", 179, 1, &PlayerRecord::SkillClass},
    {"HasHorse", 180, 2, &PlayerRecord::HasHorse},
    {"", 182, 32, {}},
    {"DeathKnightSkill", 214, 1, &PlayerRecord::DeathKnightSkill},
    {"MysticalSkill", 215, 1, &PlayerRecord::MysticalSkill},
    {"ThievingSkill", 216, 1, &PlayerRecord::ThievingSkill},
    {"", 217, 1, {}},
    {"MysticalToday", 218, 1, &PlayerRecord::MysticalToday},
    {"ThievingToday", 219, 1, &PlayerRecord::ThievingToday},
    {"", 220, 16, {}},
};

// The width a row's member takes on disk; 0 for a row without one, which
// may be of any width.
constexpr size_t MemberWidth(const RecordMember& member) {
  if (std::holds_alternative<uint8_t PlayerRecord::*>(member)) return sizeof(uint8_t);
  if (std::holds_alternative<int16_t PlayerRecord::*>(member)) return sizeof(int16_t);
  if (std::holds_alternative<int32_t PlayerRecord::*>(member)) return sizeof(int32_t);
  if (std::holds_alternative<std::string PlayerRecord::*>(member)) return kStringFieldSize;
  return 0;
}

// Whether a row names a member of PlayerRecord.
constexpr bool IsNamed(const RecordField& field) {
  return !std::holds_alternative<std::monostate>(field.Member);
}

constexpr bool SameText(const char* a, const char* b) {
  return std::string_view(a) == std::string_view(b);
}

// Each row starts where the one before ends, the last ends at the record's
// end, each named row is as wide as its member and names it, and no two
// rows share a name or a member.
constexpr bool RecordTableIsWhole() {
  size_t at = 0;
  for (const RecordField& row : kRecordFields) {
    if (row.Offset != at || row.Width == 0) return false;
    at += row.Width;
    const bool named = IsNamed(row);
    if (named != !SameText(row.Name, "")) return false;
    if (named && row.Width != MemberWidth(row.Member)) return false;
    for (const RecordField& other : kRecordFields) {
      if (&other == &row || !named) continue;
      if (SameText(other.Name, row.Name) || other.Member == row.Member) return false;
    }
  }
  return at == kRecordSize;
}
static_assert(RecordTableIsWhole(),
              "kRecordFields: rows end to end over the whole record, widths as the members'");

// The row of the named field `name`; nullptr when no field has that name.
constexpr const RecordField* RecordFieldNamed(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const RecordField& row : kRecordFields) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

// Reads the named fields out of 236 bytes.
PlayerRecord DecodePlayerRecord(const RecordBytes& bytes);

// The 236 bytes of the record: Raw with the named fields written over it.
// A string field whose value equals what Raw already holds is left as it
// is, bytes beyond its length and an over-long length byte included.
RecordBytes EncodePlayerRecord(const PlayerRecord& record);

// The record as it is on disk now (`fresh`) with what this run changed
// written over it: every named field whose value differs between
// `as_loaded` (the record as the run read it) and `changed` (as the run
// holds it now) is written whole, and so is every other byte that differs.
// Whatever the run did not touch keeps what `fresh` holds, so a change that
// another node made meanwhile survives.
PlayerRecord MergeRecordChanges(const PlayerRecord& fresh, const PlayerRecord& as_loaded,
                                const PlayerRecord& changed);

// What a run changed in one record: found again on disk by the Name it had
// as_loaded (at entry_hint while that entry still carries it), and written
// there as MergeRecordChanges(on disk, as_loaded, changed).
struct RecordChange {
  PlayerRecord as_loaded;  // the record as the run read it or last wrote it
  PlayerRecord changed;    // the record as the run would write it now
  int entry_hint = 0;      // 1-based, where it was read
};

// The low byte of the level, the value of L in the price formulas.
inline uint8_t LevelForPrices(const PlayerRecord& record) {
  return static_cast<uint8_t>(record.Level & 0xff);
}

}  // namespace tusk::lord
