#include "bartender/conversation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/scripted_visit.h"
#include "platform/errors.h"
#include "support/screens.h"

namespace tusk::bartender {
namespace {

using test_support::kPause;
constexpr char kApproach[] =
    "\f`2You timidly approach Tuskgrave, who is currently nursing a beer\n"
    "in the corner.  He takes one last gulp, and motions for you to\n"
    "take a seat.\n"
    "`2<`0MORE`2>\n\n"
    "\f";
constexpr char kScene[] = "`2Tuskgrave looks sadly at his empty beer glass.";
constexpr char kRequest[] = " \n`2Tuskgrave nurses his drink, waiting for your next request.\n";

// Keys: the approach's pause, then buying a drink at the first glass check.
std::string Seat(char drink) { return std::string("x") + "B" + drink + "x"; }

size_t Count(const std::string& text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// A caller at the bartender's table with the given keys typed.
// The preset of this room.
struct Table : test_support::ScriptedVisit {
  explicit Table(std::string_view keys, int32_t balance_in = 1000, int16_t hit_points = 20)
      : ScriptedVisitOn(keys, test_support::NamedCaller("Grizelda"), std::vector<int>{0}),
        balance(balance_in) {
    caller().HitPoints = hit_points;
  }

  // Runs the conversation; false when it still wanted keys at the end.
  // Either way `balance` is the visit's balance afterwards: what was drunk
  // is paid.
  bool Talk() {
    visit.CoinBalance = balance;
    try {
      TalkToBartender(visit);
      balance = visit.CoinBalance;
      return true;
    } catch (const platform::RunEnd&) {
      balance = visit.CoinBalance;
      return false;
    }
  }

  // What was said after the caller typed `typed`, up to the next request.
  std::string AnswerTo(std::string_view typed) const {
    const std::string echo = "`0] `%`%" + std::string(typed) + "\n \n";
    size_t from = term.output.find(echo);
    if (from == std::string::npos) return "(not typed: " + std::string(typed) + ")";
    from += echo.size();
    size_t to = term.output.find(kRequest, from);
    return term.output.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  int16_t hit_points() { return visit.Caller().HitPoints; }

  int32_t balance;
};

std::string Say(const std::string& line) { return " \n" + line + "\n"; }

const std::string kHelp =
    " \n"
    "`2Well...  Most people like to ask about beautiful women.\n"
    "`2Or how to cheat...\n"
    "`2But most like to chat about the history of this place.\n" +
    std::string(kPause);
const std::string kConfused = Say("`2Tuskgrave looks confused.");

TEST(TalkToBartender, KeywordAnswers) {
  struct Case {
    std::string typed;
    int pauses;  // keys the answer waits for
    bool ends;   // the conversation is over after it
    std::string answer;
  };
  const Case cases[] = {
      {"hello there", 1, false, Say("`2Greetings, Grizelda") + kPause},
      {"HELLO LORD", 1, false,
       Say("`2That's an interesting concept.  But have you heard of Gloamreach?") + kPause},
      {"what is a legend", 1, false,
       Say("`2That's an interesting concept.  But have you heard of Gloamreach?") + kPause},
      {"Tell me about Violet the dragon", 1, false,
       Say("`2Turgon's daughter is almost beautiful as Velisa Thorn.") + kPause},
      {"the DRAGON", 1, false, Say("`2I don't think you could take him on...") + kPause},
      {"Is Seth a god?", 2, false,
       kHelp + Say("`2Seth Able?  The man with the angelic voice.") + kPause},
      {"godfather", 1, false, Say("`2Velisa Thorn is a god.") + kPause},
      {"HELP", 1, false, kHelp + kConfused},
      {"?", 1, false, kHelp + kConfused},
      {"help me quit", 1, true, kHelp},
      {"cheat", 0, false,
       Say("`0\"`2What?  Me Cheat?  I can't even spell VELISA right!`0\"") + " \n"},
      {"any Tricks?", 1, false,
       kHelp + Say("`0\"`2What?  Me Cheat?  I can't even spell VELISA right!`0\"") + " \n"},
      {"quite nice", 0, true, ""},
      {"exit", 0, true, ""},
      {"", 0, true, ""},
      {" ", 0, false, kConfused},
      {"eatme", 0, false, kConfused},
      {"EATME", 0, true, kConfused},
      {"EATME ", 0, false, kConfused},
      {"nice weather", 0, false, kConfused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed: '" + c.typed + "'");
    std::string keys = Seat('E') + c.typed + "\r" + std::string(static_cast<size_t>(c.pauses), 'x');
    if (!c.ends) keys += "quit\r";
    Table table(keys);
    ASSERT_TRUE(table.Talk()) << table.term.output;
    EXPECT_EQ(table.term.keys_read, static_cast<int>(keys.size()));
    EXPECT_EQ(table.AnswerTo(c.typed), c.answer);
    EXPECT_EQ(table.balance, 0);
    // A conversation that goes on asks again, without a new drink.
    EXPECT_EQ(Count(table.term.output, kRequest), c.ends ? 1u : 2u);
    EXPECT_EQ(Count(table.term.output, kScene), 1u);
  }
}

TEST(TalkToBartender, TheApproachAndTheFirstRequest) {
  Table table(Seat('P') + "quit\r", 10);
  ASSERT_TRUE(table.Talk());
  const std::string& out = table.term.output;
  ASSERT_EQ(out.rfind(kApproach, 0), 0u) << out;
  // Nothing is said before the drink: the scene comes right after the
  // clear screen.
  EXPECT_EQ(out.find(std::string("\f\n") + kScene), std::string(kApproach).size() - 1);
  EXPECT_NE(out.find(std::string("`2<`0MORE`2>\n\n") + kRequest + "`0] `%`%quit\n \n"),
            std::string::npos);
  EXPECT_TRUE(out.ends_with("`0] `%`%quit\n \n")) << out;
  EXPECT_EQ(table.balance, 7);
}

TEST(TalkToBartender, WaysOutAtTheFirstGlassCheck) {
  struct Case {
    const char* name;
    std::string keys;
    int32_t balance;
    int32_t balance_after;
  };
  const Case cases[] = {
      {"stands up", "xSx", 50, 50},
      {"leaves the boss alone", "xBAx", 50, 50},
      {"cannot pay", "xBEx", 999, 999},
      {"buys and quits", Seat('R') + "QUIT\r", 50, 0},
      {"buys and hangs about", Seat('N') + "exi\r", 50, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table(c.keys, c.balance);
    ASSERT_TRUE(table.Talk()) << table.term.output;
    EXPECT_EQ(table.term.keys_read, static_cast<int>(c.keys.size()));
    EXPECT_EQ(table.balance, c.balance_after);
  }
}

TEST(TalkToBartender, SwearingCostsTwoHitPointsWhileThereAreMoreThanTwo) {
  const std::string strike =
      Say("`2Tuskgrave stands up and strikes you down!  You lose two hit points!") + kPause;
  struct Case {
    int16_t before;
    int16_t after;
  };
  for (Case c : {Case{20, 18}, Case{3, 1}, Case{2, 2}, Case{1, 1}, Case{0, 0}, Case{-5, -5}}) {
    SCOPED_TRACE(c.before);
    Table table(Seat('E') + "oh SHIT\rx" + "quit\r", 1000, c.before);
    ASSERT_TRUE(table.Talk());
    EXPECT_EQ(table.AnswerTo("oh SHIT"), strike);
    EXPECT_EQ(table.hit_points(), c.after);
  }
  Table twice(Seat('E') + "fuck\rxshit\rxquit\r", 1000, 7);
  ASSERT_TRUE(twice.Talk());
  EXPECT_EQ(twice.hit_points(), 3);
}

TEST(TalkToBartender, TheGreetingShowsControlBytesOfTheNameAsDots) {
  Table table(Seat('E') + "hello\rx\r");
  table.visit.Caller().Name = "Bad\x1b[2JGuy`%";
  ASSERT_TRUE(table.Talk());
  EXPECT_EQ(table.AnswerTo("hello"), Say("`2Greetings, Bad.[2JGuy`%") + kPause);
}

const std::string kVelisa = Say("`0\"`2So... You wanna know about Velisa Thorn, eh, child?`0\"") +
                            Say("`2Tuskgrave takes a monstrous gulp of the murky liquid.") +
                            Say("`2Well, she certainly is a BABE...") +
                            Say("`2And I guess you could call her SEXY... or FOXY...") +
                            Say("`2But don't call her UGLY or DUNG!") + kPause;

TEST(TalkToBartender, TheVelisaTalkWithALargeDrink) {
  // 79 - 45 leaves 34: no check of the talk finds the glass empty.
  Table table(Seat('E') + "Velisa?\r" + "x" + "x" + "quit\r");
  ASSERT_TRUE(table.Talk()) << table.term.output;
  EXPECT_EQ(table.AnswerTo("Velisa?"), kHelp + kVelisa);
  EXPECT_EQ(Count(table.term.output, kScene), 1u);
  EXPECT_EQ(table.balance, 0);
}

TEST(TalkToBartender, TheVelisaTalkWithSmallDrinks) {
  // Phlegm Nog gives 5 and the gulp drinks 15: both checks of the talk and
  // the next turn find the glass empty; he is left at the next turn.
  Table table(Seat('P') + "veli\r" + "BPx" + "bpx" + "x" + "Sx", 100);
  ASSERT_TRUE(table.Talk()) << table.term.output;
  EXPECT_EQ(table.term.keys_read, static_cast<int>(Seat('P').size() + 14));
  EXPECT_EQ(Count(table.term.output, kScene), 4u);
  EXPECT_EQ(table.balance, 91);
  const std::string& out = table.term.output;
  const size_t babe = out.find("BABE...");
  const size_t sexy = out.find("SEXY...");
  const size_t dung = out.find("DUNG!");
  EXPECT_NE(out.find(kScene, babe), std::string::npos);
  EXPECT_LT(out.find(kScene, babe), sexy);
  EXPECT_LT(out.find(kScene, sexy), dung);
}

TEST(TalkToBartender, TheWitchTalkDrinksAfterEachCheck) {
  const std::vector<std::string> witch_lines = {
      "`0\"`2So... You wanna know about the Old Witch?`0\"",
      "`2Tuskgrave takes a sip of the murky liquid.",
      "`2Hmmm... standard curses take a chunk off your defense.",
      "`2And mind fries are strength takers-away.",
      "`2But the dwarfing is both... but stronger than either one!",
      "`2The Abandonment?  Huh?",
      "`2Let me think about this....",
      "`2It just leaves you alone, I think... maybe another drink would help.",
      "`2Something about getting killed by higher levels...",
  };
  {
    // Phlegm Nog (5) every time: the sip empties it, and each of the six
    // checks sells another.
    std::string keys = Seat('P') + "witch\r";
    keys +=
        "BPx"
        "x";  // curses: check, drinks 10, pause
    keys +=
        "x"
        "BPx";  // mind fries: pause, check
    keys +=
        "x"
        "BPx";      // dwarfing
    keys += "BPx";  // Abandonment
    keys +=
        "x"
        "BPx";  // think
    keys +=
        "x"
        "BPx";    // leaves you alone
    keys += "x";  // higher levels
    keys +=
        "BPx"
        "quit\r";  // the next turn finds the glass empty too
    Table table(keys, 100);
    ASSERT_TRUE(table.Talk()) << table.term.output;
    EXPECT_EQ(table.term.keys_read, static_cast<int>(keys.size()));
    EXPECT_EQ(Count(table.term.output, kScene), 8u);
    EXPECT_EQ(table.balance, 100 - 8 * 3);
    size_t at = 0;
    for (const std::string& line : witch_lines) {
      at = table.term.output.find(" \n" + line + "\n", at);
      ASSERT_NE(at, std::string::npos) << line;
    }
  }
  {
    // Hurricane (49): 44, 34, 19, 0 at the dwarfing; the Abandonment's
    // check buys 49 and drinks 35; 14 - 50 empties it; the next check buys
    // 49 and 76 empties it again.
    std::string keys = Seat('H') + "WITCH\r";
    keys += "x";    // curses
    keys += "x";    // mind fries
    keys += "x";    // dwarfing
    keys += "BHx";  // Abandonment
    keys += "x";    // think
    keys +=
        "x"
        "BHx";     // leaves you alone
    keys += "x";   // higher levels
    keys += "sx";  // the next turn: he is empty and the caller stands up
    Table table(keys, 1000);
    ASSERT_TRUE(table.Talk()) << table.term.output;
    EXPECT_EQ(table.term.keys_read, static_cast<int>(keys.size()));
    EXPECT_EQ(Count(table.term.output, kScene), 4u);
    EXPECT_EQ(table.balance, 700);
    const std::string& out = table.term.output;
    const size_t abandonment = out.find("Abandonment?");
    EXPECT_LT(out.find(kScene, out.find("dwarfing")), out.find("Let me think"));
    EXPECT_GT(out.find(kScene, out.find("dwarfing")), abandonment);
  }
}

TEST(TalkToBartender, StandingUpInTheMiddleOfATalk) {
  // The sip empties the Phlegm Nog; a drink at the curses, then the caller
  // stands up at the check after the mind fries.
  Table table(Seat('P') + "witch\r" + "BPx" + "x" + "x" + "Sx", 100);
  ASSERT_TRUE(table.Talk()) << table.term.output;
  EXPECT_EQ(table.term.keys_read, static_cast<int>(Seat('P').size() + 6 + 7));
  EXPECT_EQ(table.balance, 94);
  const std::string& out = table.term.output;
  EXPECT_NE(out.find("strength takers-away"), std::string::npos);
  EXPECT_EQ(out.find("dwarfing"), std::string::npos);
  EXPECT_TRUE(out.ends_with(std::string("tand up and leave the table.\n\n") + kPause)) << out;
}

const std::string kStoryMenu =
    "\f`2I know lots of stories!\n"
    "\n"
    "     `0(`5H`0)`2alder's Story\n"
    "     `0(`5T`0)`2he Barak Life\n"
    "     `0(`5A`0)`2ragorn vs. Olodrin\n"
    "     `0(`5C`0)`2hance's Exile\n"
    "\n"
    "`2Pick a story, my child: ";

const std::string kBarakLife = "\f   `2My child, you seem interested in Barak.  Well, everyone\n";

TEST(TalkToBartender, AStoryCostsAFreshDrink) {
  // He still had EverClear; the story's drink replaces it with Phlegm Nog,
  // so the gulp of the Velisa talk empties his glass at once.
  Table table(Seat('E') + "any stories?\r" + "x" + "x" + "BPx" + "t" + "x" + "veli\r" + "Sx", 1003);
  ASSERT_TRUE(table.Talk()) << table.term.output;
  EXPECT_EQ(table.balance, 0);
  const std::string answer = table.AnswerTo("any stories?");
  const std::string opening =
      "\n`2I like stories too.  But first, a drink!\n" + std::string(kPause);
  ASSERT_EQ(answer.rfind(kHelp + opening + "\n" + kScene, 0), 0u) << answer;
  const size_t menu = answer.find(kStoryMenu);
  ASSERT_NE(menu, std::string::npos) << answer;
  EXPECT_EQ(answer.substr(menu + kStoryMenu.size(), kBarakLife.size()), kBarakLife);
  EXPECT_TRUE(answer.ends_with("either.\n" + std::string(kPause))) << answer;
  EXPECT_NE(table.term.output.find(kScene, table.term.output.find("BABE...")), std::string::npos);
}

TEST(TalkToBartender, EveryStoryFromTheMenu) {
  struct Case {
    char key;
    int pauses;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {'h', 2, "`2   Halder was born in Devonshire.", "or hurt the gentle Barak.\n"},
      {'T', 1, "   `2My child, you seem interested in Barak.", "either.\n"},
      {'a', 4, "   `0It all really started on a warm summer day.",
       "Caspian now.  But that's another story.\n"},
      {'C', 3, "   `2Chance.  Now there's a fine man.", "a nice bar.... and a nice daughter!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key));
    std::string keys = Seat('E') + "history\r" + "x" + "BPx" + c.key +
                       std::string(static_cast<size_t>(c.pauses), 'x') + "quit\r";
    Table table(keys, 1003);
    ASSERT_TRUE(table.Talk()) << table.term.output;
    EXPECT_EQ(table.term.keys_read, static_cast<int>(keys.size()));
    const std::string answer = table.AnswerTo("history");
    const size_t story = answer.find(kStoryMenu + "\f");
    ASSERT_NE(story, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(story + kStoryMenu.size() + 1).rfind(c.first, 0), 0u) << answer;
    EXPECT_TRUE(answer.ends_with(c.last + std::string(kPause))) << answer;
  }
}

TEST(TalkToBartender, AnotherKeyAtTheStoryPromptKeepsTheDrink) {
  Table table(Seat('E') + "story\r" + "x" + "BHx" + "q" + "veli\r" + "x" + "quit\r", 1100);
  ASSERT_TRUE(table.Talk()) << table.term.output;
  EXPECT_EQ(table.balance, 0);
  EXPECT_TRUE(table.AnswerTo("story").ends_with(kStoryMenu)) << table.AnswerTo("story");
  // The Hurricane (49) outlasts the Velisa talk (45): no scene after the
  // story's own.
  EXPECT_EQ(Count(table.term.output, kScene), 2u);
}

TEST(TalkToBartender, LeavingInsteadOfTheStorysDrink) {
  Table table(Seat('E') + "stor\r" + "x" + "Sx", 1000);
  ASSERT_TRUE(table.Talk()) << table.term.output;
  EXPECT_EQ(table.balance, 0);
  EXPECT_EQ(table.term.output.find("I know lots of stories!"), std::string::npos);
  EXPECT_TRUE(table.term.output.ends_with(std::string("leave the table.\n\n") + kPause));
}

TEST(TalkToBartender, LinesWithSemicolonsAreRequestsOneByOne) {
  Table table(Seat('E') + "hello;quit\rx");
  ASSERT_TRUE(table.Talk()) << table.term.output;
  // The whole line is echoed as typed; the second request comes at once.
  EXPECT_EQ(table.AnswerTo("hello;quit"), Say("`2Greetings, Grizelda") + kPause);
  EXPECT_TRUE(table.term.output.ends_with("`0] `%`%quit\n \n"));
}

}  // namespace
}  // namespace tusk::bartender
