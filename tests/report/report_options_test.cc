/*
 * Checks how the report's command line is read: which dates pass, which options may be repeated
 * and how a refused argument is quoted back. The cases go through ParseReportArgs, which returns
 * the options or nothing and puts the reason in a string, except for the date table, which asks
 * IsDate directly. The messages are compared in full, so a change of wording there has to be made
 * here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "report/report_args.h"

namespace tusk::report {
namespace {

TEST(ReportOptions, OnlyRealCalendarDatesAreTaken) {
  struct Case {
    const char* text;
    bool date;
  };
  // 2000 is a leap year because 400 divides it, while 1900 and 2100 are not. The rest try month
  // lengths, zero and too large parts, and a wrong shape.
  const Case kCases[] = {
      {"2027-01-01", true},  {"2027-12-31", true},  {"2027-01-31", true},   {"2028-02-29", true},
      {"2000-02-29", true},  {"2027-04-30", true},  {"2027-02-30", false},  {"2027-02-29", false},
      {"1900-02-29", false}, {"2100-02-29", false}, {"2027-04-31", false},  {"2027-06-31", false},
      {"2027-09-31", false}, {"2027-11-31", false}, {"2027-01-32", false},  {"2027-00-10", false},
      {"2027-13-01", false}, {"2027-01-00", false}, {"2027-1-01", false},   {"2027/01/01", false},
      {"2027-01-0a", false}, {"", false},           {"2027-01-011", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsDate(c.text), c.date) << c.text;
}

std::optional<ReportOptions> Parse(const std::vector<std::string>& args, std::string& error) {
  // Clears the last call's message, so a test can't pass on an old one.
  error.clear();
  return ParseReportArgs(args, error);
}

TEST(ReportOptions, EachOptionIsGivenOnce) {
  std::string error;
  const std::optional<ReportOptions> one =
      Parse({"--since", "2027-01-02", "--bulletin", "b.ans", "bar"}, error);
  ASSERT_TRUE(one) << error;
  EXPECT_EQ(one->since, "2027-01-02");
  EXPECT_EQ(one->bulletin, "b.ans");
  EXPECT_EQ(one->dir, "bar");

  EXPECT_FALSE(Parse({"--since", "2027-01-02", "--since", "2026-01-02"}, error));
  EXPECT_EQ(error, "--report takes one --since, not \"2027-01-02\" and \"2026-01-02\"");
  EXPECT_FALSE(Parse({"--bulletin", "a.ans", "bar", "--bulletin", "b.ans"}, error));
  EXPECT_EQ(error, "--report takes one --bulletin, not \"a.ans\" and \"b.ans\"");
}

// What was typed comes back with its control bytes visible: C0 and DEL in
// caret notation, a C1 control (raw, or as UTF-8) and a byte of no UTF-8
// character as cat -v shows them; a UTF-8 letter as it is.
TEST(ReportOptions, ABadArgumentIsShownWithItsControlBytesVisible) {
  struct Case {
    std::string typed;
    std::string shown;
  };
  // For example, 0x9b is 0x80 plus 0x1b: "M-" stands for the high bit and "^[" for the escape byte
  // left.
  const Case kCases[] = {
      {"\x1b[2J", "^[[2J"},
      {"a\x7f"
       "b",
       "a^?b"},
      {"\x9b"
       "2J",
       "M-^[2J"},
      {"\xc2\x9b"
       "2J",
       "M-BM-^[2J"},
      {"\x82t\xe9", "M-^BtM-i"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xe2\x82\xac\xf0\x9f\x8d\xba", "\xe2\x82\xac\xf0\x9f\x8d\xba"},
      {"\xed\xa0\x80", "M-mM- M-^@"},  // a surrogate is no character
  };
  for (const Case& c : kCases) {
    std::string error;
    EXPECT_FALSE(Parse({"--since", c.typed}, error));
    EXPECT_EQ(error, "--since needs a date, YYYY-MM-DD, not \"" + c.shown + "\"");
    // The same bytes also go through the message for an unknown option.
    EXPECT_FALSE(Parse({"--" + c.typed}, error));
    EXPECT_EQ(error, "no option --" + c.shown + " for --report");
  }
}

}  // namespace
}  // namespace tusk::report
