#include "terminal/kit_config.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>
#include <string>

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
  EXPECT_EQ(s.SysopFirst, "Mary Ann");
  EXPECT_EQ(s.SysopLast, "McDonald");
  EXPECT_EQ(s.BbsName, "The Rusty Anchor BBS");
  EXPECT_EQ(s.BbsType, "DOORSYS");
  EXPECT_FALSE(s.StatusOn);
  EXPECT_FALSE(s.InvalidParameter);
  EXPECT_TRUE(s.Fossil);
  EXPECT_TRUE(s.XFossil);
  EXPECT_EQ(s.LockBaud, 38400);
  EXPECT_EQ(s.PortAddress[1], 0x2e8);
  EXPECT_EQ(s.PortIrq[1], 5);
  EXPECT_EQ(s.StatFore, 12);
  EXPECT_EQ(s.StatBack, 4);
  EXPECT_EQ(s.MaxTime, 45);
  EXPECT_TRUE(s.Mono);
  EXPECT_TRUE(s.Colour1);
  EXPECT_EQ(s.ComPort, 3);
  EXPECT_EQ(s.PauseCode, "Press a Key");
}

TEST(ControlFile, DefaultsAndRefusals) {
  ControlSettings d = ParseControlFile("");
  EXPECT_TRUE(d.StatusOn);
  EXPECT_EQ(d.BbsType, "LOCAL");
  EXPECT_EQ(d.MaxTime, 999);
  EXPECT_EQ(d.StatFore, 7);
  EXPECT_EQ(d.StatBack, 1);
  EXPECT_EQ(d.PauseCode, "@PAUSE@");

  EXPECT_TRUE(ParseControlFile("STATUS MAYBE\r\n").InvalidParameter);
  EXPECT_TRUE(ParseControlFile("STATUS\r\n").InvalidParameter);
  EXPECT_EQ(ParseControlFile("BBSTYPE NONSENSE\r\n").BbsType, "LOCAL");
  // A comment marker in the second column skips the line too.
  EXPECT_EQ(ParseControlFile("x;MAXTIME 5\r\n").MaxTime, 999);
  // A garbled number leaves the setting as it was.
  EXPECT_EQ(ParseControlFile("MAXTIME lots\r\n").MaxTime, 999);
  // Lines without CR work as well, and a Ctrl-Z ends the file.
  EXPECT_EQ(ParseControlFile("MAXTIME 30\n\x1aMAXTIME 10\n").MaxTime, 30);
}

TEST(KitSwitches, SlashLetterAndValue) {
  KitSwitches k = ParseKitSwitches({"/work/bar", "/n3", "3", "/l", "/B38400", "/C2", "/Pc:\\bbs"});
  EXPECT_EQ(k.Node, 3);
  EXPECT_TRUE(k.Local);
  EXPECT_EQ(k.Speed, 38400);
  EXPECT_EQ(k.Port, 2);
  EXPECT_EQ(k.DropDirectory, "c:\\bbs\\");
  KitSwitches none = ParseKitSwitches({"/work/bar", "/N", "1"});
  EXPECT_EQ(none.Node, 0);
  EXPECT_FALSE(none.Local);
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
    EXPECT_EQ(ParseKitSwitches(c.args).Utf8, c.utf8) << ::testing::PrintToString(c.args);
  }
}

// The module directory comes first and is an absolute path: it is never
// read as a switch, however it begins.
TEST(KitSwitches, TheModuleDirectoryIsNeverASwitch) {
  for (const char* dir : {"/lord/bar", "/var/bbs/bar", "/l", "/V", "/n7"}) {
    KitSwitches k = ParseKitSwitches({dir, "/n1", "1"});
    EXPECT_FALSE(k.Local) << dir;
    EXPECT_FALSE(k.NoLocalDisplay) << dir;
    EXPECT_EQ(k.Node, 1) << dir;
  }
  EXPECT_TRUE(ParseKitSwitches({"/lord/bar", "/n1", "1", "/L"}).Local);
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
    EXPECT_EQ(ReadCallerFacts(info).Minutes, c.minutes) << c.line;
  }
  EXPECT_EQ(ParseControlFile("MAXTIME 99999999999\r\n").MaxTime, INT_MAX);
}

TEST(CallerFacts, FromTheNodeInformationFile) {
  CallerFacts f = ReadCallerFacts(
      "1\r\n3\r\n1\r\nFAIRY YES\r\n45\r\nSeth Able\r\nx\r\ny\r\n2\r\n19200\r\n38400\r\n");
  EXPECT_EQ(f.GraphicsMode, 3);
  EXPECT_EQ(f.Minutes, 45);
  EXPECT_EQ(f.Name, "Seth Able");
  EXPECT_EQ(f.Port, 2);
  EXPECT_EQ(f.Speed, 19200);
  EXPECT_EQ(f.LockedSpeed, 38400);
  CallerFacts short_file = ReadCallerFacts("1\r\n");
  EXPECT_EQ(short_file.Minutes, 0);
  EXPECT_EQ(short_file.Name, "");
}

}  // namespace
}  // namespace tusk::terminal
