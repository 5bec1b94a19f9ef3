// What the black market tells the sysop's log: each purchase and trade as
// one line, read back from a log file of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market/black_market.h"
#include "market/market_fixture.h"
#include "support/lord_fixture.h"

namespace tusk::market {
namespace {

namespace ts = tusk::test_support;

// The events of the log, each without the time, node and caller before it.
std::vector<std::string> Events(const std::string& path) {
  // Only text closed by a newline becomes an event; a last piece without one is dropped, and empty
  // text gives an empty list.
  std::vector<std::string> events;
  const std::string text = ts::ReadFile(path);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    constexpr std::string_view kCaller = " node 1 \"Barak\": ";
    // A line without this marker is kept whole behind "unexpected: ", so a changed prefix fails
    // the comparison and shows itself. The node and name must match what LoggedMarket puts in
    // visit.Log.
    const size_t at = line.find(kCaller);
    events.push_back(at == std::string::npos ? "unexpected: " + line
                                             : line.substr(at + kCaller.size()));
  }
  return events;
}

// Each market logs to a directory of its own, so two in one test never mix their lines. The
// directory is a member: it is built before the constructor body names the file in it.
struct LoggedMarket : MarketVisit {
  LoggedMarket(std::string_view keys, int32_t coins) : MarketVisit(keys, coins) {
    visit.Log = {.path = dir.File("tuskden.log"), .node = "1", .caller = "Barak"};
  }
  std::vector<std::string> Logged() const { return Events(dir.File("tuskden.log")); }
  ts::TempDir dir;
};

TEST(MarketLog, EachPurchaseIsALineWithItsItemCountAndBarCoins) {
  LoggedMarket counted("ch3\rkr", 100);  // hit points at 11
  BlackMarket(counted.visit);
  EXPECT_EQ(counted.Logged(),
            std::vector<std::string>{"black market: 3 \"Hit points\" for 33 BarCoins"});

  LoggedMarket gems("gg2\rkr", 100);
  BlackMarket(gems.visit);
  EXPECT_EQ(gems.Logged().size(), 1u);
  EXPECT_TRUE(gems.Logged().at(0).starts_with("black market: 2 \"Gems\" for ")) << gems.Logged()[0];

  LoggedMarket name(
      "LNLord \x1b"
      "Red\rkr",
      100);  // a name change at 10, written to the player file at once
  // The save is logged before the purchase, and the comparison holds that order. The escape byte
  // in the typed name comes out as a dot.
  BlackMarket(name.visit);
  EXPECT_EQ(name.Logged(),
            (std::vector<std::string>{"saved with a name change: 900 gold in the bank, 0 on hand",
                                      "black market: 1 \"Name Change\" for 10 BarCoins, new name "
                                      "\"Lord .Red\""}));

  LoggedMarket skill("SSmr", 100);
  BlackMarket(skill.visit);
  // A fatal check, because the lines below index the first event. The fixture starts the caller in
  // class 1, so class 2 shows the change.
  ASSERT_EQ(skill.Logged().size(), 1u);
  EXPECT_TRUE(skill.Logged()[0].starts_with("black market: 1 \"Skill Change\" for "))
      << skill.Logged()[0];
  EXPECT_TRUE(skill.Logged()[0].ends_with(" BarCoins, class 2")) << skill.Logged()[0];
}

TEST(MarketLog, ATradeIsALineWithItsGold) {
  // At the fixture's rate of 10, 150 coins make 1500 gold, exactly the Sling Shot's price. Weapon
  // 1 brings half of its 200.
  LoggedMarket rich("wskr", 150);
  rich.caller().WeaponNumber = 1;
  rich.caller().WeaponName = "Stick";
  BlackMarket(rich.visit);
  EXPECT_EQ(rich.Logged(),
            std::vector<std::string>{
                "black market: 1 \"Sling Shot\" for 1500 gold, \"Stick\" sold for 100 gold"});

  // A name's quotes and backslashes are escaped inside its own quotes.
  LoggedMarket quoted("wskr", 150);
  quoted.caller().WeaponNumber = 1;
  quoted.caller().WeaponName = "Mom's \"Big\\Stick\"";
  BlackMarket(quoted.visit);
  EXPECT_EQ(quoted.Logged(),
            std::vector<std::string>{"black market: 1 \"Sling Shot\" for 1500 gold, "
                                     "\"Mom's \\\"Big\\\\Stick\\\"\" sold for 100 gold"});

  LoggedMarket empty_handed("wskr", 150);
  // Only the number is set here: 0 means nothing to sell, whatever the name says.
  empty_handed.caller().WeaponNumber = 0;
  BlackMarket(empty_handed.visit);
  EXPECT_EQ(empty_handed.Logged(),
            std::vector<std::string>{"black market: 1 \"Sling Shot\" for 1500 gold, none sold"});
}

TEST(MarketLog, NothingBoughtNothingLogged) {
  LoggedMarket refused("ch0\rkr", 100);
  BlackMarket(refused.visit);
  // One coin short: 149 coins make 1490 gold, under the 1500 needed.
  LoggedMarket poor("WSkr", 149);
  BlackMarket(poor.visit);
  EXPECT_EQ(refused.Logged(), std::vector<std::string>{});
  EXPECT_EQ(poor.Logged(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tusk::market
