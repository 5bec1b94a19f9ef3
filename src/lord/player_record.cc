/*
 * Turns the 236 raw bytes of a player record into named fields and back, and merges one run's
 * changes into a newer copy of the record. Decoding keeps the raw bytes beside the fields,
 * encoding writes the fields over a copy of them, and the merge compares two encoded images to see
 * what the run changed. A new field needs its offset, an entry in the span table, a read and a
 * write, or one of these steps misses it.
 */
#include "lord/player_record.h"

#include <algorithm>

#include "lord/little_endian.h"

namespace tusk::lord {
namespace {

// Byte offsets of the fields the module names; everything else is LORD's.
constexpr size_t kNameAt = 0;
// Offsets count from 0 and leave gaps: this two-byte field covers 74 and 75 and the next starts at
// 78, so 76 and 77 have no name and travel in Raw.
constexpr size_t kTableGamesLeftAt = 74;
constexpr size_t kHitPointsAt = 78;
constexpr size_t kWeaponNumberAt = 80;
constexpr size_t kWeaponNameAt = 82;
constexpr size_t kMasterSeenAt = 103;
constexpr size_t kForestFightsAt = 105;
constexpr size_t kUserFightsAt = 107;
constexpr size_t kGoldAt = 109;
constexpr size_t kBankAt = 113;
constexpr size_t kDefenseAt = 117;
constexpr size_t kStrengthAt = 119;
constexpr size_t kCharmAt = 121;
constexpr size_t kFlirtedAt = 125;
constexpr size_t kLevelAt = 127;
constexpr size_t kArmorNameAt = 131;
constexpr size_t kArmorNumberAt = 152;
constexpr size_t kGemsAt = 156;
constexpr size_t kExperienceAt = 158;
constexpr size_t kSexAt = 162;
constexpr size_t kBardHeardAt = 163;
constexpr size_t kSkillClassAt = 179;
constexpr size_t kHasHorseAt = 180;
constexpr size_t kDeathKnightSkillAt = 214;
constexpr size_t kMysticalSkillAt = 215;
constexpr size_t kThievingSkillAt = 216;
constexpr size_t kMysticalTodayAt = 218;
constexpr size_t kThievingTodayAt = 219;

// Covers the bytes from offset up to, but not including, offset + width; the width must match the
// size that decoding and encoding use for the field.
struct FieldSpan {
  size_t offset;
  size_t width;
};

// Every named field, so that a changed number is merged whole and never
// byte by byte into a value neither side wrote.
constexpr FieldSpan kNamedFields[] = {
    {kNameAt, kStringFieldSize},  {kTableGamesLeftAt, 2},      {kHitPointsAt, 2},
    {kWeaponNumberAt, 2},         {kWeaponNameAt, kStringFieldSize}, {kMasterSeenAt, 2},
    {kForestFightsAt, 2},         {kUserFightsAt, 2},         {kGoldAt, 4},
    {kBankAt, 4},                 {kDefenseAt, 2},            {kStrengthAt, 2},
    {kCharmAt, 2},                {kFlirtedAt, 2},            {kLevelAt, 2},
    {kArmorNameAt, kStringFieldSize}, {kArmorNumberAt, 2},    {kGemsAt, 2},
    {kExperienceAt, 4},           {kSexAt, 1},                {kBardHeardAt, 1},
    {kSkillClassAt, 1},           {kHasHorseAt, 2},           {kDeathKnightSkillAt, 1},
    {kMysticalSkillAt, 1},        {kThievingSkillAt, 1},      {kMysticalTodayAt, 1},
    {kThievingTodayAt, 1},
};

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
  // Kept in full because encoding starts from it; without it the unnamed bytes would go out as
  // zeros.
  r.Raw = bytes;
  r.Name = ReadString20(bytes, kNameAt);
  r.TableGamesLeft = ReadInt16(bytes, kTableGamesLeftAt);
  r.HitPoints = ReadInt16(bytes, kHitPointsAt);
  r.WeaponNumber = ReadInt16(bytes, kWeaponNumberAt);
  r.WeaponName = ReadString20(bytes, kWeaponNameAt);
  r.MasterSeen = ReadInt16(bytes, kMasterSeenAt);
  r.ForestFights = ReadInt16(bytes, kForestFightsAt);
  r.UserFights = ReadInt16(bytes, kUserFightsAt);
  r.Gold = ReadInt32(bytes, kGoldAt);
  r.Bank = ReadInt32(bytes, kBankAt);
  r.Defense = ReadInt16(bytes, kDefenseAt);
  r.Strength = ReadInt16(bytes, kStrengthAt);
  r.Charm = ReadInt16(bytes, kCharmAt);
  r.Flirted = ReadInt16(bytes, kFlirtedAt);
  r.Level = ReadInt16(bytes, kLevelAt);
  r.ArmorName = ReadString20(bytes, kArmorNameAt);
  r.ArmorNumber = ReadInt16(bytes, kArmorNumberAt);
  r.Gems = ReadInt16(bytes, kGemsAt);
  r.Experience = ReadInt32(bytes, kExperienceAt);
  r.Sex = ReadByte(bytes, kSexAt);
  r.BardHeard = ReadByte(bytes, kBardHeardAt);
  r.SkillClass = ReadByte(bytes, kSkillClassAt);
  r.HasHorse = ReadInt16(bytes, kHasHorseAt);
  r.DeathKnightSkill = ReadByte(bytes, kDeathKnightSkillAt);
  r.MysticalSkill = ReadByte(bytes, kMysticalSkillAt);
  r.ThievingSkill = ReadByte(bytes, kThievingSkillAt);
  r.MysticalToday = ReadByte(bytes, kMysticalTodayAt);
  r.ThievingToday = ReadByte(bytes, kThievingTodayAt);
  return r;
}

RecordBytes EncodePlayerRecord(const PlayerRecord& r) {
  RecordBytes bytes = r.Raw;
  WriteStringIfChanged(bytes, kNameAt, r.Name);
  WriteInt16(bytes, kTableGamesLeftAt, r.TableGamesLeft);
  WriteInt16(bytes, kHitPointsAt, r.HitPoints);
  WriteInt16(bytes, kWeaponNumberAt, r.WeaponNumber);
  WriteStringIfChanged(bytes, kWeaponNameAt, r.WeaponName);
  WriteInt16(bytes, kMasterSeenAt, r.MasterSeen);
  WriteInt16(bytes, kForestFightsAt, r.ForestFights);
  WriteInt16(bytes, kUserFightsAt, r.UserFights);
  WriteInt32(bytes, kGoldAt, r.Gold);
  WriteInt32(bytes, kBankAt, r.Bank);
  WriteInt16(bytes, kDefenseAt, r.Defense);
  WriteInt16(bytes, kStrengthAt, r.Strength);
  WriteInt16(bytes, kCharmAt, r.Charm);
  WriteInt16(bytes, kFlirtedAt, r.Flirted);
  WriteInt16(bytes, kLevelAt, r.Level);
  WriteStringIfChanged(bytes, kArmorNameAt, r.ArmorName);
  WriteInt16(bytes, kArmorNumberAt, r.ArmorNumber);
  WriteInt16(bytes, kGemsAt, r.Gems);
  WriteInt32(bytes, kExperienceAt, r.Experience);
  WriteByte(bytes, kSexAt, r.Sex);
  WriteByte(bytes, kBardHeardAt, r.BardHeard);
  WriteByte(bytes, kSkillClassAt, r.SkillClass);
  WriteInt16(bytes, kHasHorseAt, r.HasHorse);
  WriteByte(bytes, kDeathKnightSkillAt, r.DeathKnightSkill);
  WriteByte(bytes, kMysticalSkillAt, r.MysticalSkill);
  WriteByte(bytes, kThievingSkillAt, r.ThievingSkill);
  WriteByte(bytes, kMysticalTodayAt, r.MysticalToday);
  WriteByte(bytes, kThievingTodayAt, r.ThievingToday);
  return bytes;
}

// The difference between as_loaded and changed picks what to write, and fresh supplies the rest. A
// field changed on both sides takes this run's value; amounts are not added up. With Gold loaded
// as 300, held as 500 and now 1000 on disk, the result is 500.
PlayerRecord MergeRecordChanges(const PlayerRecord& fresh, const PlayerRecord& as_loaded,
                                const PlayerRecord& changed) {
  const RecordBytes before = EncodePlayerRecord(as_loaded);
  const RecordBytes after = EncodePlayerRecord(changed);
  RecordBytes merged = EncodePlayerRecord(fresh);
  // Marks the bytes that belong to a named field, so that the last loop leaves them alone.
  std::array<bool, kRecordSize> named{};
  for (const FieldSpan& field : kNamedFields) {
    const auto from = static_cast<std::ptrdiff_t>(field.offset);
    const auto to = from + static_cast<std::ptrdiff_t>(field.width);
    std::fill(named.begin() + from, named.begin() + to, true);
    // Compared as a whole field: 300 is 2C 01 and 500 is F4 01 in little-endian order, so only the
    // low byte differs. Copying just that byte over 1000, E8 03, would give F4 03, which is 1012.
    if (!std::equal(before.begin() + from, before.begin() + to, after.begin() + from)) {
      std::copy(after.begin() + from, after.begin() + to, merged.begin() + from);
    }
  }
  // The bytes between the fields, such as 21 to 73, come from Raw. They differ only when the two
  // Raw copies do, and with no known width each is taken by itself.
  for (size_t i = 0; i < kRecordSize; ++i) {
    if (!named[i] && before[i] != after[i]) merged[i] = after[i];
  }
  // Decoding again keeps Raw and the fields of the result in step.
  return DecodePlayerRecord(merged);
}

}  // namespace tusk::lord
