// LORD's player record: 236 bytes of which the module names only some
// fields. Decoding keeps the whole record, and encoding writes the named
// fields over that copy, so every byte no field names is carried unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tusk::lord {

inline constexpr size_t kRecordSize = 236;
using RecordBytes = std::array<uint8_t, kRecordSize>;

struct PlayerRecord {
  RecordBytes Raw{};            // the record as read; unnamed bytes live here
  std::string Name;             // offset 0, length byte + 20 characters
  int16_t TableGamesLeft = 0;   // 74; its low byte is the games counter
  int16_t HitPoints = 0;        // 78
  int16_t WeaponNumber = 0;     // 80; its low byte is the weapon (1..15)
  std::string WeaponName;       // 82, length byte + 20 characters
  int16_t MasterSeen = 0;       // 103; 5 means the master may be seen again
  int16_t ForestFights = 0;     // 105
  int16_t UserFights = 0;       // 107
  int32_t Gold = 0;             // 109, gold in hand
  int32_t Bank = 0;             // 113, gold in the bank
  int16_t Defense = 0;          // 117
  int16_t Strength = 0;         // 119
  int16_t Charm = 0;            // 121
  int16_t Flirted = 0;          // 125; 5 means another flirt is offered
  int16_t Level = 0;            // 127; its low byte is L in every formula
  std::string ArmorName;        // 131, length byte + 20 characters
  int16_t ArmorNumber = 0;      // 152; its low byte is the armour
  int16_t Gems = 0;             // 156
  int32_t Experience = 0;       // 158
  uint8_t Sex = 0;              // 162, 0 or 5
  uint8_t BardHeard = 0;        // 163; 5 means the bard may be heard again
  uint8_t SkillClass = 0;       // 179: 1 Death Knights, 2 Mystical, 3 Thieving
  int16_t HasHorse = 0;         // 180; 1 when the player owns a horse
  uint8_t DeathKnightSkill = 0; // 214
  uint8_t MysticalSkill = 0;    // 215
  uint8_t ThievingSkill = 0;    // 216
  uint8_t MysticalToday = 0;    // 218
  uint8_t ThievingToday = 0;    // 219
};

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
