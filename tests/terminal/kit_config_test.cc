#include "terminal/kit_config.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tusk::terminal {
namespace {

TEST(ControlFile, ReadsEveryKeyword) {
  ControlSettings s = ParseControlFile(
      "; a comment line\r\n"
      " ; a comment after one blank\r\n"
      "\r\n"
      "sysopfirst  Mary Ann  \r\n"
      "SYSOPLAST McDonald\r\n"
      "BBSNAME The Rusty Anchor BBS\r\n"
      "bbstype doorsys\r\n"
      "STATUS off\r\n"
      "FOSSIL\r\n"
      "XFOSSIL\r\n"
      "LOCKBAUD 38400\r\n"
      "PORT2 2e8 5\r\n"
      "STATFORE 12\r\n"
      "STATBACK 4\r\n"
      "MAXTIME 45\r\n"
      "MONO\r\n"
      "COLOR1\r\n"
      "COMPORT 3\r\n"
      "PAUSECODE Press a Key\r\n"
      "SOMETHINGELSE 12\r\n");
  EXPECT_EQ(s.sysop_first, "Mary Ann");
  EXPECT_EQ(s.sysop_last, "McDonald");
  EXPECT_EQ(s.bbs_name, "The Rusty Anchor BBS");
  EXPECT_EQ(s.bbs_type, "DOORSYS");
  EXPECT_FALSE(s.status_on);
  EXPECT_FALSE(s.invalid_parameter);
  EXPECT_TRUE(s.fossil);
  EXPECT_TRUE(s.x_fossil);
  EXPECT_EQ(s.lock_baud, 38400);
  EXPECT_EQ(s.port_address[1], 0x2e8);
  EXPECT_EQ(s.port_irq[1], 5);
  EXPECT_EQ(s.stat_fore, 12);
  EXPECT_EQ(s.stat_back, 4);
  EXPECT_EQ(s.max_time, 45);
  EXPECT_TRUE(s.mono);
  EXPECT_TRUE(s.colour_1);
  EXPECT_EQ(s.com_port, 3);
  EXPECT_EQ(s.pause_code, "Press a Key");
}

TEST(ControlFile, DefaultsAndRefusals) {
  ControlSettings d = ParseControlFile("");
  EXPECT_TRUE(d.status_on);
  EXPECT_EQ(d.bbs_type, "LOCAL");
  EXPECT_EQ(d.max_time, 999);
  EXPECT_EQ(d.stat_fore, 7);
  EXPECT_EQ(d.stat_back, 1);
  EXPECT_EQ(d.pause_code, "@PAUSE@");

  EXPECT_TRUE(ParseControlFile("STATUS MAYBE\r\n").invalid_parameter);
  EXPECT_TRUE(ParseControlFile("STATUS\r\n").invalid_parameter);
  EXPECT_EQ(ParseControlFile("BBSTYPE NONSENSE\r\n").bbs_type, "LOCAL");
  // A comment marker in the second column skips the line too.
  EXPECT_EQ(ParseControlFile("x;MAXTIME 5\r\n").max_time, 999);
  // A garbled number leaves the setting as it was.
  EXPECT_EQ(ParseControlFile("MAXTIME lots\r\n").max_time, 999);
  // Lines without CR work as well, and a Ctrl-Z ends the file.
  EXPECT_EQ(ParseControlFile("MAXTIME 30\n\x1aMAXTIME 10\n").max_time, 30);
}

TEST(KitSwitches, SlashLetterAndValue) {
  KitSwitches k = ParseKitSwitches({"/work/bar", "/n3", "3", "/l", "/B38400", "/C2", "/Pc:\\bbs"});
  EXPECT_EQ(k.node, 3);
  EXPECT_TRUE(k.local);
  EXPECT_EQ(k.speed, 38400);
  EXPECT_EQ(k.port, 2);
  EXPECT_EQ(k.drop_directory, "c:\\bbs\\");
  KitSwitches none = ParseKitSwitches({"/work/bar", "/N", "1"});
  EXPECT_EQ(none.node, 0);
  EXPECT_FALSE(none.local);
}

// /U in either case, anywhere after the module directory; nothing else
// turns it on.
TEST(KitSwitches, SlashUAsksForUtf8) {
  struct Case {
    std::vector<std::string> args;
    bool utf8;
  };
  const Case kCases[] = {
      {{"/lord/bar", "/n1", "1", "/U"}, true},
      {{"/lord/bar", "/u", "/n1", "1"}, true},
      {{"/lord/bar", "/n2", "2", "/L", "/u"}, true},
      {{"/lord/bar", "/n1", "1"}, false},
      {{"/u", "/n1", "1"}, false},  // the module directory
      {{"/lord/bar", "/n1", "1", "U"}, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ParseKitSwitches(c.args).utf8, c.utf8) << ::testing::PrintToString(c.args);
  }
}

// The module directory comes first and is an absolute path: it is never
// read as a switch, however it begins.
TEST(KitSwitches, TheModuleDirectoryIsNeverASwitch) {
  for (const char* dir : {"/lord/bar", "/var/bbs/bar", "/l", "/V", "/n7"}) {
    KitSwitches k = ParseKitSwitches({dir, "/n1", "1"});
    EXPECT_FALSE(k.local) << dir;
    EXPECT_FALSE(k.no_local_display) << dir;
    EXPECT_EQ(k.node, 1) << dir;
  }
  EXPECT_TRUE(ParseKitSwitches({"/lord/bar", "/n1", "1", "/L"}).local);
}

// Minutes that do not fit are held at the bound, never wrapped negative;
// the kit then cuts them to MAXTIME.
TEST(CallerFacts, MinutesAreHeldAtTheBound) {
  struct Case {
    const char* line;
    int minutes;
  };
  const Case cases[] = {
      {"45", 45},
      {"4294967295", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", INT_MIN},
      {"-5", -5},
      {"lots", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    const std::string info = std::string("1\r\n1\r\n1\r\n\r\n") + c.line + "\r\nSeth\r\n";
    EXPECT_EQ(ReadCallerFacts(info).minutes, c.minutes) << c.line;
  }
  EXPECT_EQ(ParseControlFile("MAXTIME 99999999999\r\n").max_time, INT_MAX);
}

TEST(CallerFacts, FromTheNodeInformationFile) {
  CallerFacts f = ReadCallerFacts(
      "1\r\n3\r\n1\r\nFAIRY YES\r\n45\r\nSeth Able\r\nx\r\ny\r\n2\r\n19200\r\n38400\r\n");
  EXPECT_EQ(f.graphics_mode, 3);
  EXPECT_EQ(f.minutes, 45);
  EXPECT_EQ(f.name, "Seth Able");
  EXPECT_EQ(f.port, 2);
  EXPECT_EQ(f.speed, 19200);
  EXPECT_EQ(f.locked_speed, 38400);
  CallerFacts short_file = ReadCallerFacts("1\r\n");
  EXPECT_EQ(short_file.minutes, 0);
  EXPECT_EQ(short_file.name, "");
}

}  // namespace
}  // namespace tusk::terminal
