/*
 * Runs the start, the pricing and the end of a visit against real files in a temporary directory,
 * with a scripted terminal in the caller's place. The player file has to be written before
 * StartNode, which reads it and the node file; a test then alters the caller's record in memory
 * and lets visit::EndOfVisit write it back. The checks look at the bytes left on disk and the text
 * sent to the terminal. A run that cannot go on ends with a thrown RunEnd, an empty player file
 * with an IoError. One test drives RunVisit from the walk to the log.
 */
#include "main/visit_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "doubles/scripted_random.h"
#include "doubles/scripted_terminal.h"
#include "doubles/test_clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "support/lord_fixture.h"
#include "visit/bar_config.h"
#include "visit/leaving.h"

namespace tusk::run {
namespace {

namespace ts = tusk::test_support;
using platform::RunEnd;

// A LORD directory with node 1's files, and a visit on it that talks to a
// scripted terminal (the door kit is not started in these tests).
class VisitOnDisk : public ::testing::Test {
 protected:
  VisitOnDisk() : random_({0}), visit_(term_, random_, platform::PosixFiles(), clock_) {
    char buf[PATH_MAX];
    old_cwd_ = getcwd(buf, sizeof buf);
    lord_ = dir_.path() + "/";
    visit_.Config.LordPath = lord_;
    // The cost formulas come from parsing the default configuration lines, so the prices in these
    // tests follow the defaults unless a test replaces a formula.
    visit_.Config.CostFormula =
        visit::ParseConfig(platform::JoinCrLf(visit::DefaultConfigLines())).CostFormula;
    visit_.NodeNumber = "1";
    info_lines_ = ts::NodeInfoLines("Barak", 30, true);
    ts::WriteNodeInfo(dir_.path(), "1", info_lines_);
    ts::WriteControlFile(dir_.path(), "1");
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // chdir is recorded with ADD_FAILURE instead.
    if (chdir(dir_.path().c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  // The body runs before the members are destroyed, so the process has left the temporary
  // directory by the time dir_ goes away.
  ~VisitOnDisk() override {
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }

  void WritePlayers(const std::vector<lord::PlayerRecord>& records) {
    ts::WritePlayerFile(dir_.path(), records);
  }

  std::string PlayerFile() const { return ts::ReadFile(lord_ + "player.dat"); }

  ts::TempDir dir_;
  std::string lord_;
  std::string old_cwd_;
  std::vector<std::string> info_lines_;
  terminal::ScriptedTerminal term_;
  platform::ScriptedRandom random_;
  platform::TestClock clock_;
  // Declared last because members are built in this order: the visit is given term_, random_ and
  // clock_, and they must exist by then. Tests later change term_ and expect the visit to notice.
  Visit visit_;
};

TEST_F(VisitOnDisk, StartNodeFindsTheLastRecordWithTheCallersName) {
  // Records 1 and 3 both carry the caller's exact name. The expected CurrentPlayer is 3, so the
  // search prefers the last match and the number counts from one.
  WritePlayers({ts::MakePlayer("Barak", 1, 5, 5, 3), ts::MakePlayer("barak", 2, 5, 5, 3),
                ts::MakePlayer("Barak", 3, 5, 5, 3), ts::MakePlayer("Seth", 4, 5, 5, 3)});
  StartNode(visit_);
  EXPECT_EQ(visit_.CurrentPlayer, 3);
  EXPECT_EQ(visit_.PlayerTable.size(), 4u);
  EXPECT_EQ(visit_.GamesLeft, 5);
  EXPECT_EQ(visit_.CoinBalance, 0);
  EXPECT_EQ(visit_.NodeInfo[platform::kNodeInfoCallerName], "Barak");
  EXPECT_EQ(term_.output, "");
}

TEST_F(VisitOnDisk, StartNodeTurnsAwayACallerItCannotServe) {
  struct Case {
    const char* name;
    int32_t gold;
    int32_t bank;
    bool served;
  };
  // Zero gold with zero in the bank is still served; one negative amount in either place is enough
  // to be turned away.
  const Case cases[] = {
      {"Barak", 0, 0, true},
      {"Barak", -1, 0, false},
      {"Barak", 0, -1, false},
  };
  for (const Case& c : cases) {
    WritePlayers({ts::MakePlayer(c.name, 1, c.gold, c.bank, 3)});
    // The single key answers the MORE prompt of the refusal. A new terminal and visit for each
    // case keep the output of one case out of the next.
    terminal::ScriptedTerminal term("x");
    Visit visit(term, random_, platform::PosixFiles(), clock_);
    visit.Config = visit_.Config;
    visit.NodeNumber = "1";
    std::string before = PlayerFile();
    if (c.served) {
      StartNode(visit);
    } else {
      EXPECT_THROW(StartNode(visit), RunEnd) << c.gold << " " << c.bank;
      EXPECT_EQ(term.output, "\f`2You got no cash kid!\n`2<`0MORE`2>\n\n");
    }
    // Whether the caller is served or refused, starting the node leaves the player file as it was,
    // byte for byte, and no player.daX stays behind.
    EXPECT_EQ(PlayerFile(), before);
    EXPECT_FALSE(ts::Exists(lord_ + "player.daX"));
  }
}

TEST_F(VisitOnDisk, StartNodeWithoutTheCallersRecordSaysSoAndEnds) {
  WritePlayers({ts::MakePlayer("Seth", 1, 5, 5, 3)});
  // The refusal waits at a prompt, so one key has to be ready before StartNode is called.
  term_.AddKeys("x");
  EXPECT_THROW(StartNode(visit_), RunEnd);
  EXPECT_NE(term_.output.find("no player named `%Barak"), std::string::npos) << term_.output;
}

TEST_F(VisitOnDisk, StartNodeWithoutTheNodeFileTellsTheSysop) {
  // The constructor wrote this file, so it is taken away again here. The message has no MORE
  // prompt, which is why no key is scripted.
  unlink((lord_ + "info.1").c_str());
  EXPECT_THROW(StartNode(visit_), RunEnd);
  EXPECT_EQ(term_.output, "`$Please tell your sysop that " + lord_ + "info.1 does not exist!\n");
}

TEST_F(VisitOnDisk, APlayerFileWithoutARecordIsAReadError) {
  // An empty file exists but holds no record. That is reported as a disk read error with its
  // number, not as a missing caller, so RunEnd would be the wrong exception here.
  ts::WriteFile(lord_ + "player.dat", "");
  try {
    StartNode(visit_);
    FAIL() << "no error";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.number, platform::kDiskReadError);
  }
  EXPECT_FALSE(ts::Exists(lord_ + "player.daX"));
}

TEST_F(VisitOnDisk, AnExchangeRateThatCannotWorkTurnsTheCallerAway) {
  WritePlayers({ts::MakePlayer("Barak", 4, 500, 0, 3)});
  // The caller's L is 4. "L-L" therefore comes to 0 like the plain "0", and "L/0" has no result at
  // all; no gold could be changed at such a rate.
  for (const char* rate : {"0", "L-L", "x", "L/0"}) {
    StartNode(visit_);
    visit_.Config.CostFormula[prices::VisitPrices::kExchangeRate] = rate;
    term_.AddKeys("x");
    // Clearing the output makes the search below see this rate's message only, not the one from
    // the round before.
    term_.output.clear();
    EXPECT_THROW(ComputeVisitPrices(visit_), RunEnd) << rate;
    EXPECT_NE(term_.output.find("exchange rate"), std::string::npos) << rate;
  }
  // A rate that works is accepted on the same visit after four refusals: 4 * 2 gives 8. The name
  // change then costs 4 * 4 * 300 = 4800.
  visit_.Config.CostFormula[prices::VisitPrices::kExchangeRate] = "L*2";
  ComputeVisitPrices(visit_);
  EXPECT_EQ(visit_.ExchangeRate(), 8);
  EXPECT_EQ(visit_.Prices.Prices[prices::VisitPrices::kNameChange], 4 * 4 * 300);
}

TEST_F(VisitOnDisk, EndOfVisitBanksTheGoldAndWritesOnlyTheCallersRecord) {
  // The caller sits between two other players, so a write at the wrong offset or of the wrong
  // length would damage a neighbour.
  WritePlayers({ts::MakePlayer("Seth", 1, 5, 5, 3), ts::MakePlayer("Barak", 2, 100, 900, 3),
                ts::MakePlayer("Violet", 3, 7, 7, 3)});
  std::string before = PlayerFile();
  ts::WriteFile(lord_ + "DORINFO1.DEF", "drop file");
  StartNode(visit_);
  visit_.Caller().Gold = 1234;
  visit_.Caller().Bank = 0;
  visit_.NodeInfo[3] = "FAIRY YES";
  // Another program changes the node file during the visit.
  std::vector<std::string> changed = info_lines_;
  changed[0] = "changed on disk";
  changed[3] = "not this";
  ts::WriteNodeInfo(dir_.path(), "1", changed);
  term_.minutes_left = -3;

  visit::EndOfVisit(visit_);

  std::string after = PlayerFile();
  ASSERT_EQ(after.size(), before.size());
  // A record is 236 bytes long, so the caller's fills bytes 236 to 471. The bytes before and after
  // it must be the same as at the start.
  EXPECT_EQ(after.substr(0, 236), before.substr(0, 236));
  EXPECT_EQ(after.substr(472), before.substr(472));
  lord::PlayerRecord saved = ts::RecordAt(after, 1);
  EXPECT_EQ(saved.Gold, 0);
  EXPECT_EQ(saved.Bank, 1234);
  EXPECT_EQ(saved.Name, "Barak");

  EXPECT_FALSE(ts::Exists(lord_ + "DORINFO1.DEF"));
  EXPECT_FALSE(ts::Exists(lord_ + "player.daX"));
  bool well_formed = false;
  std::vector<std::string> lines = ts::ReadCrLfLines(lord_ + "info.1", &well_formed);
  EXPECT_TRUE(well_formed);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "changed on disk");
  EXPECT_EQ(lines[3], "FAIRY YES");
  EXPECT_EQ(lines[4], "-3");
  EXPECT_EQ(lines[5], "Barak");
  EXPECT_EQ(lines[13], changed[13]);
}

// At the end all the gold goes into the bank as far as it fits; the rest
// stays on hand, so nothing is lost to the 32-bit bound.
TEST_F(VisitOnDisk, EndOfVisitBanksWhatFitsAndKeepsTheRestOnHand) {
  WritePlayers({ts::MakePlayer("Barak", 2, 100, 900, 3)});
  StartNode(visit_);
  // Right after the start, the copy of the record as read and the working record are still equal,
  // so StartNode itself has changed nothing.
  EXPECT_EQ(visit_.CallerRecord.OnDisk().Raw, visit_.Caller().Raw);
  // The bank has room for INT32_MAX - 1000 more. That much is moved, which fills the bank exactly
  // and leaves 1000 in hand.
  visit_.Caller().Gold = INT32_MAX;
  visit_.Caller().Bank = 1000;
  visit::EndOfVisit(visit_);
  const lord::PlayerRecord saved = ts::RecordAt(PlayerFile(), 0);
  EXPECT_EQ(saved.Bank, INT32_MAX);
  EXPECT_EQ(saved.Gold, 1000);
}

// The caller's record left the file during the visit: nothing at all is
// written, and the caller and the sysop are told.
TEST_F(VisitOnDisk, EndOfVisitWithoutTheCallersRecordWritesNothing) {
  WritePlayers({ts::MakePlayer("Seth", 1, 5, 5, 3), ts::MakePlayer("Barak", 2, 100, 900, 3)});
  ts::WriteFile(lord_ + "dorinfo1.def", "drop file");
  StartNode(visit_);
  visit_.Caller().Gold = 1234;
  // Violet takes over the caller's place with the same values otherwise, so the record can be told
  // apart by its name and not by its position.
  WritePlayers({ts::MakePlayer("Seth", 1, 5, 5, 3), ts::MakePlayer("Violet", 2, 100, 900, 3)});
  // Taken after the player file was replaced, so the comparison shows only what EndOfVisit does.
  // The drop file must stay as well.
  const ts::TreeSnapshot before = ts::SnapshotTree(dir_.path());
  term_.AddKeys("x");
  EXPECT_THROW(visit::EndOfVisit(visit_), RunEnd);
  EXPECT_EQ(ts::DescribeChanges(before, ts::SnapshotTree(dir_.path())), "");
  EXPECT_EQ(term_.output, "`$Please tell your sysop that no player named `%Barak`$ is in " + lord_ +
                              "player.dat any more!\n`2<`0MORE`2>\n\n");
  EXPECT_EQ(term_.local_output, "tuskden: the record of Barak is no longer in " + lord_ +
                                    "player.dat; nothing of the visit was saved.\n");
}

TEST_F(VisitOnDisk, EndOfVisitRewritesAShortNodeFileWithFourteenLines) {
  WritePlayers({ts::MakePlayer("Barak", 2, 100, 900, 3)});
  ts::WriteNodeInfo(dir_.path(), "1", {"1", "1", "1", "", "30", "Barak"});
  StartNode(visit_);
  term_.minutes_left = 17;
  visit::EndOfVisit(visit_);
  bool well_formed = false;
  std::vector<std::string> lines = ts::ReadCrLfLines(lord_ + "info.1", &well_formed);
  EXPECT_TRUE(well_formed);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[4], "17");
  EXPECT_EQ(lines[5], "Barak");
  EXPECT_EQ(lines[13], "");
}

// Once the walk has taken its forest fight, every end of the run that is
// not a run-time error saves the visit as leaving would: the coins changed
// back, the gold banked, the node file and the log saying how it ended.
TEST_F(VisitOnDisk, EveryEndOfAVisitUnderWayIsSavedAsLeavingWould) {
  const struct {
    platform::EndReason reason;
    const char* logged;
  } cases[] = {
      {platform::EndReason::kHangUp,
       "visit ends, saved after a hang-up: 1000 gold in the bank, 0 on hand"},
      {platform::EndReason::kTimeLimit,
       "visit ends, saved after the time limit: 1000 gold in the bank, 0 on hand"},
      {platform::EndReason::kIdleTimeOut,
       "visit ends, saved after an idle time-out: 1000 gold in the bank, 0 on hand"},
      {platform::EndReason::kStopRequest,
       "visit ends, saved after a stop request: 1000 gold in the bank, 0 on hand"},
  };
  const std::string module = dir_.MakeSubdir("bar");
  ts::WriteConfig(module, ts::ConfigFile{.lord_path = dir_.path()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    // The caller has 900 gold. Fifty coins at 10 gold each leave 400; changing them back makes 900
    // again, and the 100 already in the bank bring it to 1000.
    WritePlayers({ts::MakePlayer("Seth", 1, 5, 5, 3), ts::MakePlayer("Barak", 2, 900, 100, 3)});
    const std::string before = PlayerFile();
    // The walk, 50 BarCoins, and the bar menu, where the run ends.
    terminal::ScriptedTerminal term("\r50\r\r");
    term.end_reason = c.reason;
    term.minutes_left = 21;
    platform::ScriptedRandom random({0});
    platform::TestClock clock;
    Visit visit(term, random, platform::PosixFiles(), clock);
    visit.Args = {module, "/n1", "1"};
    visit.ModuleDir = module;
    visit.NodeNumber = "1";
    visit.Log = {.path = dir_.File("tuskden.log"), .node = "1"};
    // A log left from the round before could satisfy the search for the BarCoins line below, so it
    // is removed first.
    std::remove(visit.Log.path.c_str());
    EXPECT_THROW(RunVisit(visit, nullptr), RunEnd);
    // The expected record is the old one with three fields altered. Comparing the whole file then
    // also proves that no other field and no other player moved.
    lord::PlayerRecord saved = ts::RecordAt(before, 1);
    saved.ForestFights = 2;
    saved.Gold = 0;
    saved.Bank = 1000;
    EXPECT_EQ(PlayerFile(), ts::WithRecord(before, 1, saved));
    EXPECT_EQ(ts::ReadCrLfLines(lord_ + "info.1", nullptr).at(4), "21");
    const std::string log = ts::ReadFile(visit.Log.path);
    EXPECT_NE(log.find("changes back 50 BarCoins for 500 gold\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(std::string(c.logged) + "\n")) << log;
  }
}

TEST(NodeNumber, OnlyPlainDecimalNumbersNameFiles) {
  for (const char* good : {"1", "12", "00", "65535"}) EXPECT_TRUE(IsPlainNodeNumber(good)) << good;
  // The number becomes part of a file name such as info.1, so a path like "../1" must not pass.
  // Five digits are accepted and six are refused.
  for (const char* bad : {"", "1x", "../1", "-1", " 1", "1/", "123456"}) {
    EXPECT_FALSE(IsPlainNodeNumber(bad)) << bad;
  }
}

TEST(NodeInfo, FourteenLinesCutTo255) {
  // Only two lines are given: the 300 characters of the second are cut to 255, and the lines up to
  // the fourteenth are filled in empty.
  platform::NodeInfoText lines = NodeInfoLines("a\r\n" + std::string(300, 'b') + "\r\n");
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], std::string(255, 'b'));
  EXPECT_EQ(lines[13], "");
}

}  // namespace
}  // namespace tusk::run
