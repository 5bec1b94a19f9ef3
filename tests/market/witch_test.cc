/*
 * Checks how a spell is priced, how its victim is found and what reaches the disk when it is cast.
 * The small tests call GoldPrice, CoinPrice, MailBlock and FindVictim directly; the OldWitch tests
 * run the menu loop on a string of scripted keys. Those keys must feed the prompts in order:
 * spell, question, partial name ended by Enter, one key per offered player, Enter at the pause,
 * then L to leave. WitchVisit gives a test its own directory and a loaded visit, and afterwards
 * the test compares the purse, the screen text and the files.
 */
#include "market/witch.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "doubles/scripted_visit.h"
#include "lord/player_file.h"
#include "platform/errors.h"
#include "support/locks.h"
#include "support/lord_fixture.h"
#include "support/screens.h"

namespace tusk::market {
namespace {

using lord::kRecordSize;
using lord::PlayerRecord;
using test_support::MakePlayer;
using test_support::ReadCrLfLines;
using test_support::ReadFile;
using test_support::RecordAt;
using test_support::RecordBytesAt;
using test_support::RecordFileBytes;
using test_support::TempDir;
using test_support::WithRecord;
using test_support::WriteFile;
using test_support::WritePlayerFile;

// Compared byte for byte, spelling included. The leading \f marks a fresh drawing of the menu, so
// expected text that ends in \f shows that the menu came back straight after it.
constexpr char kMenu[] =
    "\f`2As you approach the Old Witch, you feel that she would make a\n"
    "`2good match for the man in the black market.\n"
    "\n"
    "`2Her eyes burn your forehead.  Looks like you should make a descision.\n"
    "\n"
    "         `2(`5C`2)urse\n"
    "         `2(`5M`2)ind Fry\n"
    "         `2(`5D`2)warf\n"
    "         `2(`5A`2)bandonment\n"
    "\n"
    "         `2(`5L`2)eave!\n"
    "\n";

using test_support::kMore;

// A malformed file fails the test through EXPECT but its lines are still returned, so the
// comparison in the test reports as well.
std::vector<std::string> Lines(std::string_view path) {
  bool well_formed = false;
  std::vector<std::string> lines = ReadCrLfLines(path, &well_formed);
  EXPECT_TRUE(well_formed) << path;
  return lines;
}

// A LORD directory with four players, the caller Barak third, loaded as a
// visit loads it, at an exchange rate of 10.
struct WitchVisit : test_support::ScriptedVisit {
  explicit WitchVisit(std::string_view keys, int32_t coins = 10000,
                      std::string caller_name = test_support::kDemoCaller, int16_t caller_level = 1)
      : ScriptedVisitOn(keys, test_support::NamedCaller(caller_name), std::vector<int>{0}) {
    // Table order matters below: entries count from 0, so Bob's mail is mail0.dat, ROBOT's
    // mail1.dat and Grizelda's mail3.dat. The file has to be written before LoadPlayerFile reads
    // it.
    WritePlayerFile(dir.path(), {MakePlayer("Bob", 3, 0, 0, 1), MakePlayer("ROBOT", 12, 0, 0, 1),
                                 MakePlayer(caller_name, caller_level, 0, 0, 1),
                                 MakePlayer("Grizelda", 11, 0, 0, 1)});
    lord::PlayerFileContents players =
        lord::LoadPlayerFile(::tusk::platform::PosixFiles(), dir.Slash(), caller_name,
                             {::tusk::test_support::KernelClock()});
    visit.PlayerTable = std::move(players.PlayerTable);
    visit.CurrentPlayer = players.CurrentPlayer;
    visit.CallerRecord.Loaded();
    visit.Config.LordPath = dir.Slash();
    visit.NodeNumber = "1";
    // This writes the info.1 that the directory listings below expect; its number has to agree
    // with NodeNumber.
    test_support::WriteNodeInfo(dir.path(), "1",
                                test_support::NodeInfoLines(caller_name, 30, true));
    // Ten gold to a coin: a price of 1000 gold is 100 coins, and 50 unspent coins bank as 500
    // gold.
    visit.Prices.Prices[prices::VisitPrices::kExchangeRate] = 10;
    visit.CoinBalance = coins;
  }
  // Reads the file anew at each call, so a copy taken before OldWitch can be compared with one
  // taken after it.
  std::string PlayerDat() const { return ReadFile(dir.File("player.dat")); }

  // Constructed after the ScriptedVisit base, so paths into it are set in the constructor's body
  // and not handed to the base.
  TempDir dir;
};

TEST(WitchPrices, GoldAndBarCoinsByLevel) {
  // From level 2 the gold price is level^4 times 100, 500, 1000 or 10000 by spell: a curse at
  // level 5 is 625 * 100 = 62500. Level 1 has its own prices, 1000 for a curse where the formula
  // would give 100, and level 0 costs nothing. Abandonment at level 22 would be 234256 * 10000 =
  // 2342560000, above INT32_MAX, so it stays at the bound.
  const struct {
    Spell spell;
    uint8_t level;
    int32_t gold, coins;  // coins at a rate of 10
  } cases[] = {
      {Spell::kCurse, 0, 0, 0},
      {Spell::kAbandonment, 0, 0, 0},
      {Spell::kCurse, 1, 1000, 100},
      {Spell::kMindFry, 1, 2000, 200},
      {Spell::kDwarf, 1, 2500, 250},
      {Spell::kAbandonment, 1, 5000, 500},
      {Spell::kCurse, 2, 1600, 160},
      {Spell::kCurse, 5, 62500, 6250},
      {Spell::kMindFry, 5, 312500, 31250},
      {Spell::kDwarf, 5, 625000, 62500},
      {Spell::kAbandonment, 5, 6250000, 625000},
      {Spell::kAbandonment, 12, 207360000, 20736000},
      // 12^4 * 10000 and beyond no longer fit: held at the bound, not wrapped.
      {Spell::kAbandonment, 22, INT32_MAX, INT32_MAX / 10},
      {Spell::kAbandonment, 255, INT32_MAX, INT32_MAX / 10},
      {Spell::kCurse, 255, INT32_MAX, INT32_MAX / 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "spell " << static_cast<int>(c.spell) << " level " << int{c.level});
    EXPECT_EQ(GoldPrice(c.spell, c.level), c.gold);
    EXPECT_EQ(CoinPrice(c.spell, c.level, 10), c.coins);
  }
  // No level gives a price below the one before it.
  for (Spell spell : {Spell::kCurse, Spell::kMindFry, Spell::kDwarf, Spell::kAbandonment}) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // Equal neighbours are allowed, since prices held at the bound repeat.
    for (int level = 1; level <= 255; ++level) {
      EXPECT_GE(GoldPrice(spell, static_cast<uint8_t>(level)),
                GoldPrice(spell, static_cast<uint8_t>(level - 1)))
          << static_cast<int>(spell) << " " << level;
    }
  }
}

TEST(MailBlock, EachSpellsLinesAtLevelTwelve) {
  const std::string rumour = "`2  Rumor has it that `%Barak `2was responsible.";
  EXPECT_EQ(MailBlock(Spell::kCurse, "Barak", 12),
            (std::vector<std::string>{
                "", "`2  You have been `4cursed `2by the Old Witch in Tuskgrave's Bar.",
                "`#  You feel weak....", rumour, "`D-48", ""}));
  EXPECT_EQ(MailBlock(Spell::kMindFry, "Barak", 12),
            (std::vector<std::string>{
                "", "`2  Your `4mind `2has been fried by the Old Witch in Tuskgrave's Bar.",
                "`#  You feel decimated...", rumour, "`M-48", ""}));
  EXPECT_EQ(MailBlock(Spell::kDwarf, "Barak", 12),
            (std::vector<std::string>{
                "", "`2  Your `4body `2has been dwarfed by the Old Witch in Tuskgrave's Bar.",
                "`#  You feel close to dead...", rumour, "", "`M-72", "`D-72"}));
  // Abandonment carries no command line: its effect is written straight into the victim's record,
  // as AbandonmentRaisesTheLevelOnDiskAtOnce checks.
  EXPECT_EQ(MailBlock(Spell::kAbandonment, "Barak", 12),
            (std::vector<std::string>{
                "", "`2  You feel strangely alone... like everyone is better than you.", ""}));
}

// The number is the level squared, divided by 3 for a curse and by 2 for a dwarf, with the
// fraction dropped: level 7 gives 49 / 3 = 16 and 49 / 2 = 24. Squaring makes a negative level
// count like a positive one, so -6 gives 36 / 3 = 12. The lowest int16_t squares to 1073741824,
// which still fits 32 bits. The dwarf's command is at index 5, not 4, because a blank line follows
// the rumour.
TEST(MailBlock, CommandNumbersFromTheVictimsLevel) {
  EXPECT_EQ(MailBlock(Spell::kCurse, "x", 1)[4], "`D-0");
  EXPECT_EQ(MailBlock(Spell::kCurse, "x", 7)[4], "`D-16");
  EXPECT_EQ(MailBlock(Spell::kDwarf, "x", 7)[5], "`M-24");
  EXPECT_EQ(MailBlock(Spell::kCurse, "x", -6)[4], "`D-12");
  EXPECT_EQ(MailBlock(Spell::kCurse, "x", -32768)[4], "`D-357913941");
}

TEST(FindVictim, OffersByPartOfTheName) {
  // The search ignores case and matches inside a name, so "OBO" finds ROBOT. An empty search or
  // "?" offers the players in table order. The pass over an exact name does heed case: "Bob" skips
  // Bob while "bob" offers him. Entry 4, the table's size, means nobody was chosen.
  const struct {
    const char* search;
    const char* keys;
    std::vector<std::string> offered;
    int entry;
    bool chosen;
  } cases[] = {
      {"bo", "nn", {"Bob", "ROBOT"}, 4, false},
      {"Bob", "", {}, 4, false},  // passed over as the exact name
      {"bob", "y", {"Bob"}, 1, true},
      {"OBO", "Y", {"ROBOT"}, 2, true},
      {"", "nnnn", {"Bob", "ROBOT", "Barak", "Grizelda"}, 4, false},
      {"?", "nnY", {"Bob", "ROBOT", "Barak"}, 3, true},
      {"b", "\rxn", {"Bob", "ROBOT", "Barak"}, 4, false},
      {"zed", "", {}, 4, false},
      {"bobby", "", {}, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("search \"") + c.search + "\"");
    WitchVisit w(c.keys);
    const VictimChoice choice = FindVictim(w.visit, c.search);
    EXPECT_EQ(choice.entry, c.entry);
    EXPECT_EQ(choice.Chosen(), c.chosen);
    EXPECT_FALSE(w.term.keys_ran_out);
    // One key is read per offer and none when nothing matches, so a row needs as many keys as
    // offered names.
    EXPECT_EQ(w.term.keys_read, static_cast<int>(c.offered.size()));
    std::string expected;
    for (size_t i = 0; i < c.offered.size(); ++i) {
      const char key = c.keys[i];
      // Enter is echoed as a dot. At an offer it refuses, as x does; y or Y accepts. The price
      // question differs: there Enter goes on.
      expected += "`2" + c.offered[i] + " `0[`5Y`0] `%" + (key == '\r' ? '.' : key) + "\n";
    }
    EXPECT_EQ(w.term.output, expected);
  }
}

// Barak is level 1, so the curse costs 100 of his 150 coins. The mail's number comes from ROBOT's
// level instead: 12 * 12 / 3 = 48.
TEST(OldWitch, ACurseFromMenuToMail) {
  WitchVisit w("cybo\rny\rl", 150);
  w.visit.NodeInfo[platform::kNodeInfoFairy] = "FAIRY YES";  // bought earlier in the visit
  OldWitch(w.visit);
  EXPECT_FALSE(w.term.keys_ran_out);
  EXPECT_EQ(w.visit.CoinBalance, 50);
  EXPECT_EQ(w.term.output, std::string(kMenu) +
                               "`2This will cost `$100 `2BarCoins.\n"
                               "`2Will you do it? `0[`2Y`0/`2n`0] `%y\n"
                               "\n"
                               "`2Partial Name? `%bo\n"
                               "`2Bob `0[`5Y`0] `%n\n"
                               "`2ROBOT `0[`5Y`0] `%y\n"
                               "\n"
                               "`2That was a wicked thing... !\n" +
                               kMore + kMenu);
  // The victim is entry 1, hence mail1.dat. The exact listing also shows that no temporary file
  // stays behind.
  EXPECT_EQ(w.dir.Names(), (std::vector<std::string>{"info.1", "mail1.dat", "player.dat"}));
  // The payment lands with the spell, as leaving now would save it: the 50
  // coins left changed back and banked; and the node file with it.
  EXPECT_EQ(RecordAt(w.PlayerDat(), 2).Bank, 500);
  EXPECT_EQ(RecordAt(w.PlayerDat(), 2).Gold, 0);
  // The visit's copy of the saved record has to follow the file, because a later SavePlayerRecord
  // is given it along with the caller's current record.
  EXPECT_EQ(w.visit.CallerRecord.OnDisk().Bank, 500);
  EXPECT_EQ(Lines(w.dir.File("info.1")).at(platform::kNodeInfoFairy), "FAIRY YES");
  EXPECT_EQ(ReadFile(w.dir.File("mail1.dat")),
            "\r\n"
            "`2  You have been `4cursed `2by the Old Witch in Tuskgrave's Bar.\r\n"
            "`#  You feel weak....\r\n"
            "`2  Rumor has it that `%Barak `2was responsible.\r\n"
            "`D-48\r\n"
            "\r\n");
}

// Grizelda is level 11, so the commands carry 121 / 3 = 40 and 121 / 2 = 60. Upper-case keys work
// like lower-case ones.
TEST(OldWitch, MindFryAndDwarfAppendToTheVictimsMail) {
  WitchVisit w("mygriz\ry\rDYGriz\rY\rL");
  // The existing file has different case in its name. Both spells must append to it rather than
  // create a second mail3.dat beside it, which Linux would allow.
  WriteFile(w.dir.File("Mail3.Dat"), "`0Older mail\r\n");
  OldWitch(w.visit);
  EXPECT_EQ(w.visit.CoinBalance, 10000 - 200 - 250);
  EXPECT_EQ(w.dir.Names(), (std::vector<std::string>{"Mail3.Dat", "info.1", "player.dat"}));
  const std::string rumour = "`2  Rumor has it that `%Barak `2was responsible.";
  // Two blank lines in a row are right here: the mind fry block ends with one and the dwarf block
  // begins with one.
  EXPECT_EQ(Lines(w.dir.File("Mail3.Dat")),
            (std::vector<std::string>{
                "`0Older mail", "",
                "`2  Your `4mind `2has been fried by the Old Witch in Tuskgrave's Bar.",
                "`#  You feel decimated...", rumour, "`M-40", "", "",
                "`2  Your `4body `2has been dwarfed by the Old Witch in Tuskgrave's Bar.",
                "`#  You feel close to dead...", rumour, "", "`M-60", "`D-60"}));
}

TEST(OldWitch, NothingIsPaidWithoutAVictim) {
  // The purse holds exactly the spell's price, 100 for a curse and 500 for abandonment, so a
  // payment made too early would leave 0. The last row is one coin short and gets the pause
  // instead of the question.
  const struct {
    const char* name;
    const char* keys;
    int32_t coins;
    const char* shown;  // a piece of what the caller sees
  } cases[] = {
      {"N at every offer", "cybo\rnnl", 100, "`2ROBOT `0[`5Y`0] `%n\n\f"},
      {"no match", "cyzed\rl", 100, "`2Partial Name? `%zed\n\f"},
      {"the exact name", "cyBob\rl", 100, "`2Partial Name? `%Bob\n\f"},
      {"n at the question", "cnl", 100, "`0[`2Y`0/`2n`0] `%n\f"},
      {"N at the question", "aNl", 500, "`0[`2Y`0/`2n`0] `%N\f"},
      {"too poor", "c\rl", 99, "\n`2You cannot afford this.\n`2<`0MORE`2> \n\f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WitchVisit w(c.keys, c.coins);
    const std::string before = w.PlayerDat();
    OldWitch(w.visit);
    EXPECT_FALSE(w.term.keys_ran_out);
    EXPECT_EQ(w.visit.CoinBalance, c.coins);
    EXPECT_NE(w.term.output.find(c.shown), std::string::npos) << w.term.output;
    EXPECT_EQ(w.dir.Names(), (std::vector<std::string>{"info.1", "player.dat"}));
    EXPECT_EQ(w.PlayerDat(), before);
  }
}

TEST(OldWitch, AnyKeyButNGoesOnAndOtherMenuKeysRedraw) {
  // Enter at the question goes on (and shows as "."); x and Enter at the
  // menu only redraw it.
  WitchVisit w("x\rc\rbob\ry\rl", 100);
  OldWitch(w.visit);
  EXPECT_EQ(w.visit.CoinBalance, 0);
  EXPECT_NE(w.term.output.find(std::string(kMenu) + kMenu + kMenu +
                               "`2This will cost `$100 "
                               "`2BarCoins.\n`2Will you do it? `0[`2Y`0/`2n`0] `%.\n"),
            std::string::npos)
      << w.term.output;
  // Bob is level 3, so the curse takes 3 * 3 / 3 = 3.
  EXPECT_EQ(Lines(w.dir.File("mail0.dat")).at(4), "`D-3");
}

TEST(OldWitch, AbandonmentRaisesTheLevelOnDiskAtOnce) {
  // The spell adds two levels and stops at 12: Bob goes from 3 to 5, Grizelda from 11 to 12, and
  // ROBOT stays at 12.
  const struct {
    const char* search;
    size_t index;
    int16_t raised;
  } cases[] = {{"bob", 0, 5}, {"griz", 3, 12}, {"robot", 1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    WitchVisit w(std::string("ay") + c.search + "\ry\rl");
    // The victim's own node changes the record after this visit read it.
    std::string file = w.PlayerDat();
    PlayerRecord changed = RecordAt(file, c.index);
    // These values differ from the table the visit loaded. If the spell wrote back its own stale
    // copy of the victim, they would be lost and the byte comparison below would fail.
    changed.Gold = 777;
    changed.ForestFights = 9;
    file = WithRecord(file, c.index, changed);
    WriteFile(w.dir.File("player.dat"), file);

    OldWitch(w.visit);
    EXPECT_EQ(w.visit.CoinBalance, 10000 - 500);
    EXPECT_EQ(w.visit.PlayerTable[c.index].Level, c.raised);
    const std::string after = w.PlayerDat();
    constexpr size_t kCaller = 2;
    // Records of players who are neither victim nor caster must keep their exact bytes.
    for (size_t i = 0; i < 4; ++i) {
      if (i != c.index && i != kCaller) {
        EXPECT_EQ(RecordBytesAt(after, i), RecordBytesAt(file, i)) << i;
      }
    }
    // The caster's price in the same hold: 9,500 coins left, banked.
    PlayerRecord paid = RecordAt(file, kCaller);
    // 10000 - 500 coins leave 9500, and at ten gold each that banks 95000.
    paid.Bank = 95000;
    EXPECT_EQ(RecordBytesAt(after, kCaller), RecordFileBytes(paid));
    PlayerRecord expected = changed;
    expected.Level = c.raised;
    EXPECT_EQ(RecordBytesAt(after, c.index), RecordFileBytes(expected));
    EXPECT_EQ(Lines(w.dir.File("mail" + std::to_string(c.index) + ".dat")),
              (std::vector<std::string>{
                  "", "`2  You feel strangely alone... like everyone is better than you.", ""}));
    EXPECT_FALSE(test_support::Exists(w.dir.File("player.daX")));
  }
}

// The second price is 3^4 * 100 = 8100 gold, or 810 coins, so it is worked out from the raised
// level in memory and not from the level at the start of the visit.
TEST(OldWitch, TheCallerAsTheirOwnVictim) {
  // Barak (level 1) abandons himself, then the curse costs the level-3
  // price; the end of the visit still writes level 3.
  WitchVisit w("aybar\ry\rcnl");
  OldWitch(w.visit);
  EXPECT_EQ(w.visit.Caller().Level, 3);
  EXPECT_EQ(RecordAt(w.PlayerDat(), 2).Level, 3);
  EXPECT_NE(w.term.output.find("`2This will cost `$810 `2BarCoins."), std::string::npos);
  // A further change before the save shows that the new Bank and the raised level both survive it.
  w.visit.Caller().Bank = 4321;
  EXPECT_TRUE(lord::SavePlayerRecord(::tusk::platform::PosixFiles(), w.dir.Slash(),
                                     w.visit.CallerRecord.OnDisk(), w.visit.Caller(),
                                     w.visit.CurrentPlayer, {::tusk::test_support::KernelClock()}));
  const PlayerRecord saved = RecordAt(w.PlayerDat(), 2);
  EXPECT_EQ(saved.Level, 3);
  EXPECT_EQ(saved.Bank, 4321);
}

// Mail commands are told by the line they stand on, so a line break kept from a name would put its
// "`D-9999" on a line of its own. In the mail the control bytes are dropped and the rest of the
// name stays inside the rumour line.
TEST(OldWitch, ANameWithALineBreakAddsNoCommandLine) {
  const std::string evil = "Evil\r\n`D-9999\x1b";
  // Everyone is offered and refused, then ROBOT is cursed.
  WitchVisit w("cy\rnnnncy\rny\rl", 10000, evil);
  OldWitch(w.visit);
  // On screen the caller's own name is offered with its control bytes as dots.
  EXPECT_NE(w.term.output.find("`2Evil..`D-9999. `0[`5Y`0] `%n\n"), std::string::npos)
      << w.term.output;
  EXPECT_EQ(Lines(w.dir.File("mail1.dat")),
            (std::vector<std::string>{
                "", "`2  You have been `4cursed `2by the Old Witch in Tuskgrave's Bar.",
                "`#  You feel weak....", "`2  Rumor has it that `%Evil`D-9999 `2was responsible.",
                "`D-48", ""}));
}

TEST(OldWitch, AMailFileThatCannotBeWrittenEndsTheRunWithNothingPaidOrCast) {
  WitchVisit w("cybob\ry\rl", 100);
  // A directory under the name of Bob's mail file makes the write fail whatever the permissions,
  // even when the tests run as root.
  w.dir.MakeSubdir("mail0.dat");
  const std::string before = w.PlayerDat();
  EXPECT_THROW(OldWitch(w.visit), platform::IoError);
  EXPECT_EQ(w.visit.CoinBalance, 100);
  EXPECT_EQ(w.PlayerDat(), before);
  // The node file is saved along with the payment, so a run that ends early must not leave a
  // half-made copy of it either.
  EXPECT_EQ(test_support::TemporariesBeside(w.dir.File("info.1")), std::vector<std::string>{});
}

}  // namespace
}  // namespace tusk::market
