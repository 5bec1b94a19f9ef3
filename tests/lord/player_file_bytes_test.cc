/*
 * Takes two records through the encoder and decoder of a whole player file, in memory, and checks
 * how bytes that don't fill a record are treated.
 */
#include "lord/player_file_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lord_fixture.h"

namespace tusk::lord {
namespace {

using test_support::MakePlayer;
using test_support::RecordFileBytes;

// A file's bytes are its records back to back; reading them back leaves a
// partial record at the end out.
TEST(PlayerFileBytesTest, AFileIsItsRecordsBackToBack) {
  const std::vector<PlayerRecord> records = {MakePlayer("First", 3, 77, 0, 1),
                                             MakePlayer("Second", 12, -5, 99999, 0)};
  const std::string bytes = EncodePlayerFile(records);
  EXPECT_EQ(bytes, RecordFileBytes(records[0]) + RecordFileBytes(records[1]));

  struct Case {
    const char* name;
    std::string file;
    size_t records;
  };
  // Both partial cases use kRecordSize - 1 bytes, the longest tail that must not count as a
  // record: after two whole records the count stays 2, alone it is 0.
  const Case cases[] = {
      {"empty", "", 0},
      {"two whole records", bytes, 2},
      {"a partial record after them", bytes + std::string(kRecordSize - 1, 'x'), 2},
      {"only a partial record", bytes.substr(0, kRecordSize - 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlayerRecord> read = DecodePlayerFile(c.file);
    ASSERT_EQ(read.size(), c.records);
    // Name and Gold are compared besides the bytes, which shows that decoding filled the fields
    // too.
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(RecordFileBytes(read[i]), RecordFileBytes(records[i])) << "record " << i;
      EXPECT_EQ(read[i].Name, records[i].Name);
      EXPECT_EQ(read[i].Gold, records[i].Gold);
    }
  }
}

}  // namespace
}  // namespace tusk::lord
