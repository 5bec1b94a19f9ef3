/*
 * Checks the conversion between a player record's fixed block of bytes and its PlayerRecord
 * fields, and the merge of one visit's changes into a fresher record. The layout is written out
 * twice by hand, as bytes in HandMadeRecord and as values in HandMadeFields, so decoding and
 * encoding are each compared with something they did not produce. Pattern fills a record with
 * varied bytes to show what a round trip must keep: bytes that no field covers, length bytes that
 * are too large and the remains of older strings. The last test holds the program's field table
 * against the offsets listed here.
 */
#include "lord/player_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tusk::lord {
namespace {

// Puts raw bytes at an offset, so the expected layout is written out by
// hand rather than through the helpers under test.
void Put(RecordBytes& bytes, size_t offset, std::vector<uint8_t> values) {
  // Nothing checks the range, so offset plus the number of values must stay within the record.
  for (size_t i = 0; i < values.size(); ++i) bytes[offset + i] = values[i];
}

// Writes a length byte and then the characters, with no terminator or padding. Bytes after the
// text keep their old content, which WithLeftovers and the expected records below rely on. A text
// over 20 characters would run into whatever follows the field.
void PutString(RecordBytes& bytes, size_t offset, const std::string& text) {
  bytes[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) bytes[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

// Every named field with a value whose bytes are distinct and, where the
// type allows, negative or with a significant high byte.
RecordBytes HandMadeRecord() {
  // Zeroed first, so the gaps between fields and the tails of short strings are zero, as they are
  // when HandMadeFields is encoded.
  RecordBytes b{};
  PutString(b, 0, "Seth Able");
  Put(b, 74, {0x03, 0x00});
  Put(b, 78, {0xFE, 0xFF});  // -2
  Put(b, 80, {0x02, 0x01});  // 258
  PutString(b, 82, "Death Sickle");
  Put(b, 103, {0x05, 0x00});
  Put(b, 105, {0x34, 0x12});
  // Numbers are stored low byte first, negatives in two's complement: 65536 - 300 = 65236 =
  // 0xFED4, so D4 comes before FE.
  Put(b, 107, {0xD4, 0xFE});  // -300
  Put(b, 109, {0x78, 0x56, 0x34, 0x12});
  Put(b, 113, {0xFF, 0xFF, 0xFF, 0xFF});  // -1
  Put(b, 117, {0xFF, 0x7F});              // 32767
  Put(b, 119, {0x00, 0x80});              // -32768
  Put(b, 121, {0x0B, 0x0A});
  Put(b, 125, {0x06, 0x05});
  Put(b, 127, {0x0C, 0x00});
  PutString(b, 131, "Coat");
  Put(b, 152, {0x01, 0x0F});
  Put(b, 156, {0x21, 0x20});
  Put(b, 158, {0x00, 0x00, 0x00, 0x80});  // INT32_MIN
  Put(b, 162, {0x05});
  Put(b, 163, {0xA3});
  Put(b, 179, {0x03});
  Put(b, 180, {0x00, 0x01});  // 256: not "1", the high byte counts
  // Three one-byte fields side by side at 214, 215 and 216. Byte 217 belongs to no field here, so
  // the next pair starts at 218.
  Put(b, 214, {0xD6, 0xD7, 0xD8});
  Put(b, 218, {0xDA, 0xDB});
  return b;
}

// The same record as HandMadeRecord, as values. The two must be changed together, or both the
// decode and the encode test fail. Raw is left as the constructor sets it.
PlayerRecord HandMadeFields() {
  PlayerRecord r;
  r.Name = "Seth Able";
  r.TableGamesLeft = 3;
  r.HitPoints = -2;
  r.WeaponNumber = 258;
  r.WeaponName = "Death Sickle";
  r.MasterSeen = 5;
  r.ForestFights = 0x1234;
  r.UserFights = -300;
  r.Gold = 0x12345678;
  r.Bank = -1;
  r.Defense = 32767;
  r.Strength = -32768;
  r.Charm = 0x0A0B;
  r.Flirted = 0x0506;
  r.Level = 12;
  r.ArmorName = "Coat";
  r.ArmorNumber = 0x0F01;
  r.Gems = 0x2021;
  r.Experience = std::numeric_limits<int32_t>::min();
  r.Sex = 5;
  r.BardHeard = 0xA3;
  r.SkillClass = 3;
  r.HasHorse = 256;
  r.DeathKnightSkill = 0xD6;
  r.MysticalSkill = 0xD7;
  r.ThievingSkill = 0xD8;
  r.MysticalToday = 0xDA;
  r.ThievingToday = 0xDB;
  return r;
}

TEST(PlayerRecordTest, DecodesEveryFieldAtItsOffset) {
  const PlayerRecord want = HandMadeFields();
  const PlayerRecord got = DecodePlayerRecord(HandMadeRecord());
  // Decoding also keeps the whole input in Raw, from which encoding later takes the bytes that no
  // field covers.
  EXPECT_EQ(got.Raw, HandMadeRecord());
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.TableGamesLeft, want.TableGamesLeft);
  EXPECT_EQ(got.HitPoints, want.HitPoints);
  EXPECT_EQ(got.WeaponNumber, want.WeaponNumber);
  EXPECT_EQ(got.WeaponName, want.WeaponName);
  EXPECT_EQ(got.MasterSeen, want.MasterSeen);
  EXPECT_EQ(got.ForestFights, want.ForestFights);
  EXPECT_EQ(got.UserFights, want.UserFights);
  EXPECT_EQ(got.Gold, want.Gold);
  EXPECT_EQ(got.Bank, want.Bank);
  EXPECT_EQ(got.Defense, want.Defense);
  EXPECT_EQ(got.Strength, want.Strength);
  EXPECT_EQ(got.Charm, want.Charm);
  EXPECT_EQ(got.Flirted, want.Flirted);
  EXPECT_EQ(got.Level, want.Level);
  EXPECT_EQ(got.ArmorName, want.ArmorName);
  EXPECT_EQ(got.ArmorNumber, want.ArmorNumber);
  EXPECT_EQ(got.Gems, want.Gems);
  EXPECT_EQ(got.Experience, want.Experience);
  EXPECT_EQ(got.Sex, want.Sex);
  EXPECT_EQ(got.BardHeard, want.BardHeard);
  EXPECT_EQ(got.SkillClass, want.SkillClass);
  EXPECT_EQ(got.HasHorse, want.HasHorse);
  EXPECT_EQ(got.DeathKnightSkill, want.DeathKnightSkill);
  EXPECT_EQ(got.MysticalSkill, want.MysticalSkill);
  EXPECT_EQ(got.ThievingSkill, want.ThievingSkill);
  EXPECT_EQ(got.MysticalToday, want.MysticalToday);
  EXPECT_EQ(got.ThievingToday, want.ThievingToday);
}

TEST(PlayerRecordTest, EncodesEveryFieldAtItsOffset) {
  // Raw is all zero, so every non-zero byte of the result is a field's.
  const RecordBytes got = EncodePlayerRecord(HandMadeFields());
  const RecordBytes want = HandMadeRecord();
  for (size_t i = 0; i < kRecordSize; ++i) {
    // Compared byte by byte so that a failure names the offset, which leads straight to the field
    // in the layout.
    EXPECT_EQ(got[i], want[i]) << "byte " << i;
  }
}

TEST(PlayerRecordTest, LevelForPricesIsTheLowByte) {
  PlayerRecord r;
  // The two bytes of the level differ, so taking the wrong one would give 2 instead of 3. Below,
  // -1 is stored as 0xFFFF, and its low byte must come out as 255, not as -1.
  r.Level = 0x0203;
  EXPECT_EQ(LevelForPrices(r), 3);
  r.Level = -1;
  EXPECT_EQ(LevelForPrices(r), 255);
}

// The bytes each named field occupies.
struct Span {
  size_t offset;
  size_t width;
};
// In ascending order of offset, which the table test at the end compares row by row, so a new
// field must be inserted at its place. A width of 21 is a string: one length byte and 20
// characters. Offsets covered by no row, such as 76 and 77, are the unnamed bytes.
constexpr Span kNamedFields[] = {
    {0, 21},  {74, 2},   {78, 2},  {80, 2},  {82, 21}, {103, 2}, {105, 2},
    {107, 2}, {109, 4},  {113, 4}, {117, 2}, {119, 2}, {121, 2}, {125, 2},
    {127, 2}, {131, 21}, {152, 2}, {156, 2}, {158, 4}, {162, 1}, {163, 1},
    {179, 1}, {180, 2},  {214, 1}, {215, 1}, {216, 1}, {218, 1}, {219, 1},
};

RecordBytes Pattern() {
  RecordBytes b;
  // The cast keeps the value modulo 256. Byte 82 is 82 * 7 + 3 = 577, stored as 65, and byte 131
  // is 920, stored as 152; both exceed the 20 characters a string holds. Byte 0 would be just 3,
  // hence the override below.
  for (size_t i = 0; i < kRecordSize; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  // Over-long length bytes in all three strings (82 and 131 already are).
  b[0] = 21;
  return b;
}

TEST(PlayerRecordTest, DecodeThenEncodeIsTheIdentity) {
  const RecordBytes bytes = Pattern();
  // Holds only if encoding leaves a string field alone when its value is unchanged: writing the
  // strings anew would replace the length bytes 21, 65 and 152 with 20.
  EXPECT_EQ(EncodePlayerRecord(DecodePlayerRecord(bytes)), bytes);
}

TEST(PlayerRecordTest, BytesNoFieldNamesSurviveChangesToEveryField) {
  const RecordBytes original = Pattern();
  PlayerRecord r = DecodePlayerRecord(original);
  r.Name = "New";
  r.WeaponName = "W";
  r.ArmorName = "A";
  // Copied field by field because assigning the whole record would also replace Raw with zeros,
  // and the unnamed bytes under test would be lost.
  const PlayerRecord other = HandMadeFields();
  r.TableGamesLeft = other.TableGamesLeft;
  r.HitPoints = other.HitPoints;
  r.WeaponNumber = other.WeaponNumber;
  r.MasterSeen = other.MasterSeen;
  r.ForestFights = other.ForestFights;
  r.UserFights = other.UserFights;
  r.Gold = other.Gold;
  r.Bank = other.Bank;
  r.Defense = other.Defense;
  r.Strength = other.Strength;
  r.Charm = other.Charm;
  r.Flirted = other.Flirted;
  r.Level = other.Level;
  r.ArmorNumber = other.ArmorNumber;
  r.Gems = other.Gems;
  r.Experience = other.Experience;
  r.Sex = other.Sex;
  r.BardHeard = other.BardHeard;
  r.SkillClass = other.SkillClass;
  r.HasHorse = other.HasHorse;
  r.DeathKnightSkill = other.DeathKnightSkill;
  r.MysticalSkill = other.MysticalSkill;
  r.ThievingSkill = other.ThievingSkill;
  r.MysticalToday = other.MysticalToday;
  r.ThievingToday = other.ThievingToday;
  const RecordBytes got = EncodePlayerRecord(r);
  // Without this, an encoder that ignored the fields and returned Raw would pass the loop below.
  ASSERT_NE(got, original);

  // Marks the bytes some field covers; what stays false must equal the original.
  std::array<bool, kRecordSize> named{};
  for (const Span& field : kNamedFields) {
    for (size_t i = 0; i < field.width; ++i) named[field.offset + i] = true;
  }
  for (size_t i = 0; i < kRecordSize; ++i) {
    if (!named[i]) {
      EXPECT_EQ(got[i], original[i]) << "unnamed byte " << i;
    }
  }
}

// The three string fields behave alike; each case runs on all of them.
struct StringField {
  const char* label;
  size_t offset;
  // A pointer to member, so that one loop can read and assign whichever string the row names
  // through r.*field.member.
  std::string PlayerRecord::*member;
};
constexpr StringField kStringFields[] = {
    {"Name", 0, &PlayerRecord::Name},
    {"WeaponName", 82, &PlayerRecord::WeaponName},
    {"ArmorName", 131, &PlayerRecord::ArmorName},
};

// "Bob" followed by leftovers of a longer, older value.
RecordBytes WithLeftovers(size_t offset) {
  // The long text is written first and only its length byte is then cut to 3. Counted from the
  // field's start, bytes 1 to 3 read "Bob", bytes 4 to 16 still hold "by Lee Tucker", and bytes 17
  // to 20 come from Pattern.
  RecordBytes b = Pattern();
  PutString(b, offset, "Bobby Lee Tucker");
  b[offset] = 3;
  return b;
}

TEST(PlayerRecordTest, UnchangedStringKeepsItsLeftoverBytes) {
  for (const StringField& field : kStringFields) {
    const RecordBytes bytes = WithLeftovers(field.offset);
    const PlayerRecord r = DecodePlayerRecord(bytes);
    EXPECT_EQ(r.*field.member, "Bob") << field.label;
    EXPECT_EQ(EncodePlayerRecord(r), bytes) << field.label;
  }
}

TEST(PlayerRecordTest, OverlongLengthByteReadsTwentyAndIsKept) {
  for (const StringField& field : kStringFields) {
    RecordBytes bytes = Pattern();
    bytes[field.offset] = 200;
    const PlayerRecord r = DecodePlayerRecord(bytes);
    const std::string& value = r.*field.member;
    EXPECT_EQ(value.size(), 20u) << field.label;
    // Character 19 lies at byte 20 of the field, because byte 0 is the length. This shows that the
    // last character slot is read and that reading stops there.
    EXPECT_EQ(static_cast<uint8_t>(value[19]), bytes[field.offset + 20]) << field.label;
    // The stored length must still be 200, not the 20 characters that were read.
    EXPECT_EQ(EncodePlayerRecord(r), bytes) << field.label;
  }
}

TEST(PlayerRecordTest, ChangedStringWritesOnlyLengthAndCharacters) {
  struct Case {
    std::string value;
    std::string stored;  // what the length byte and characters hold
  };
  const Case cases[] = {
      {"Al", "Al"},
      {"", ""},
      {"Bobby Lee Tuckerman!", "Bobby Lee Tuckerman!"},      // exactly 20
      {"Bartholomew the Unwashed", "Bartholomew the Unwa"},  // cut to 20
  };
  for (const StringField& field : kStringFields) {
    for (const Case& c : cases) {
      const RecordBytes before = WithLeftovers(field.offset);
      PlayerRecord r = DecodePlayerRecord(before);
      r.*field.member = c.value;
      const RecordBytes after = EncodePlayerRecord(r);

      // Starts from the old bytes, so the leftovers are part of what is expected. With "Al" the
      // length becomes 2 and two characters are replaced, while the third byte still holds the "b"
      // of "Bob".
      RecordBytes want = before;
      PutString(want, field.offset, c.stored);
      EXPECT_EQ(after, want) << field.label << " = \"" << c.value << "\"";
      // Reading back gives the stored text, so a value over 20 characters does not survive a save
      // in full.
      EXPECT_EQ(DecodePlayerRecord(after).*field.member, c.stored) << field.label;
    }
  }
}

// A changed number is written whole over the fresh record, never byte by
// byte into a value that neither side wrote; untouched fields and bytes keep
// what is on disk; a changed name brings its whole field.
TEST(MergeRecordChanges, WritesWhatChangedOverTheFreshRecord) {
  const PlayerRecord loaded = DecodePlayerRecord(HandMadeRecord());
  PlayerRecord changed = loaded;
  // Both sides changed the gold since it was loaded; the visit's value must win over the fresh
  // one.
  changed.Gold = 0x00000100;
  changed.Name = "Al";
  // Bytes 200 and 201 belong to no named field. One is changed by the visit and the other on disk,
  // to show that unnamed bytes are merged too.
  changed.Raw[200] = static_cast<uint8_t>(loaded.Raw[200] + 1);
  changed.Sex = 0;
  PlayerRecord fresh = loaded;
  fresh.Gold = 0x00010000;  // another node's gold
  fresh.Experience = loaded.Experience + 9;
  fresh.Raw[201] = static_cast<uint8_t>(loaded.Raw[201] + 2);
  // Encoding and decoding again brings Raw into line with the fields just set, as in a record
  // really read from disk.
  fresh = DecodePlayerRecord(EncodePlayerRecord(fresh));

  const PlayerRecord merged = MergeRecordChanges(fresh, loaded, changed);
  EXPECT_EQ(merged.Gold, 0x00000100);
  EXPECT_EQ(merged.Name, "Al");
  EXPECT_EQ(merged.Sex, 0);
  EXPECT_EQ(merged.Raw[200], changed.Raw[200]);
  EXPECT_EQ(merged.Experience, loaded.Experience + 9);
  EXPECT_EQ(merged.Raw[201], fresh.Raw[201]);
  // Everything else is the fresh record.
  RecordBytes want = EncodePlayerRecord(fresh);
  const RecordBytes got = EncodePlayerRecord(merged);
  for (size_t i = 0; i < kRecordSize; ++i) {
    // The bytes the visit changed: the name's whole field (0 to 20), gold (109 to 112), sex (162)
    // and the unnamed byte 200.
    const bool ours = i < 21 || (i >= 109 && i < 113) || i == 162 || i == 200;
    if (!ours) {
      EXPECT_EQ(got[i], want[i]) << "byte " << i;
    }
  }
  // Nothing changed: the fresh record exactly.
  EXPECT_EQ(EncodePlayerRecord(MergeRecordChanges(fresh, loaded, loaded)), want);
}

// The table's named rows are the layout written out by hand above, in the
// same order, and each is found by its name.
TEST(PlayerRecordTest, TheTableNamesTheFieldsOfTheHandWrittenLayout) {
  std::vector<const RecordField*> named;
  // Taken by reference because the address of the table's own row is kept and later compared with
  // what the lookup returns; a copy would have a different address.
  for (const RecordField& field : kRecordFields) {
    if (IsNamed(field)) named.push_back(&field);
  }
  // Must stop the test on a mismatch, since the loop indexes kNamedFields by the position in
  // named.
  ASSERT_EQ(named.size(), std::size(kNamedFields));
  for (size_t i = 0; i < named.size(); ++i) {
    SCOPED_TRACE(named[i]->Name);
    EXPECT_EQ(named[i]->Offset, kNamedFields[i].offset);
    EXPECT_EQ(named[i]->Width, kNamedFields[i].width);
    EXPECT_EQ(RecordFieldNamed(named[i]->Name), named[i]);
  }
  EXPECT_EQ(RecordFieldNamed(""), nullptr);
  // The lookup is exact about letter case: the field is called "Gold".
  EXPECT_EQ(RecordFieldNamed("gold"), nullptr);
  EXPECT_EQ(RecordFieldNamed("Raw"), nullptr);
}

}  // namespace
}  // namespace tusk::lord
