// A dropped line is neither an undo nor a penalty. A caller plays a whole
// visit; then for every key of it, the visit is cut there (the keys run
// out: a hang-up) and its twin types the same keys and then, as a caller
// reading the screen would, the safe answer of each question until it has
// left. Both must leave the same player file, mail, node file and log (but
// for the stamps and the words saying how the visit ended): the play-out
// after a cut is the game's own code and draws, not a forfeit or an undo.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "doubles/scripted_random.h"
#include "doubles/scripted_terminal.h"
#include "doubles/test_clock.h"
#include "main/visit_run.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "support/lord_fixture.h"
#include "terminal/text.h"
#include "visit/safe_answers.h"

namespace tusk::run {
namespace {

namespace ts = tusk::test_support;
using visit::Prompt;

// --- what is on the screen --------------------------------------------------

// A question as the screen shows it at its wait: `text` ends the screen (a
// key question), or stands on its last line with what has been typed after
// it (a line question).
struct ScreenPrompt {
  Prompt prompt;
  const char* text;
  bool line = false;
};

const ScreenPrompt kScreenPrompts[] = {
    {Prompt::kMore, "<MORE>"},
    {Prompt::kMore, "<MORE>\n"},
    {Prompt::kDoorCoins, "How many you want, pal? ", true},
    {Prompt::kWannaPlay, "Wanna Play? [Y/N] "},
    {Prompt::kRules, "You need rules? [Y/N] "},
    {Prompt::kBet, "Your Bet? (0 to quit) ", true},
    {Prompt::kHitOrStay, "[H]it or [S]tay? "},
    {Prompt::kTradeOrKeep, "[T]rade or [K]eep? "},
    {Prompt::kDiscardCount, "Discard How Many Cards? "},
    {Prompt::kDiscardCard, "Enter the number of the card you want to discard: "},
    {Prompt::kPlayAgain, "Wanna play again? [Y/N] \n"},
    {Prompt::kHowMany, "How Many? ", true},
    {Prompt::kNewName, "What would you like to change it to? ", true},
    {Prompt::kWitchMenu, "(L)eave!\n\n"},
    {Prompt::kWillYouDoIt, "Will you do it? [Y/n] "},
    {Prompt::kPartialName, "Partial Name? ", true},
    {Prompt::kVictimOffer, " [Y] "},
    {Prompt::kEmptyGlass, "[S]tand up and leave the table.\n"},
    {Prompt::kBartenderLine, "waiting for your next request.\n] ", true},
    {Prompt::kPickStory, "Pick a story, my child: "},
};

struct Question {
  Prompt prompt;
  std::string typed;  // what a line question holds already
};

// The question the screen shows, by what its last lines say.
std::optional<Question> QuestionOn(const terminal::ScriptedTerminal& term) {
  const std::string plain = terminal::WithoutColourCodes(term.output);
  const std::string screen =
      plain.substr(plain.rfind('\f') == std::string::npos ? 0 : plain.rfind('\f') + 1);
  const size_t line_start = screen.rfind('\n') == std::string::npos ? 0 : screen.rfind('\n') + 1;
  const std::string last = screen.substr(line_start);
  for (const ScreenPrompt& p : kScreenPrompts) {
    const std::string_view text = p.text;
    if (!p.line) {
      if (screen.ends_with(text)) return Question{p.prompt, ""};
      continue;
    }
    // The last line, or its end when the question's text runs over a line end.
    const size_t at = screen.rfind(text);
    if (at != std::string::npos && at + text.size() >= line_start &&
        screen.find('\n', at + text.size()) == std::string::npos) {
      return Question{p.prompt, screen.substr(at + text.size())};
    }
  }
  const size_t skill = screen.rfind("What skill you want?\n");
  if (skill != std::string::npos && screen.ends_with("\n"))
    return Question{Prompt::kSkillChoice, ""};
  if (screen.ends_with(" BarCoins.\n") &&
      screen.find("[A]lone, I understand.") != std::string::npos) {
    return Question{Prompt::kWaitress, ""};
  }
  if (last.find("Your Move, ") != std::string::npos && last.ends_with(" > ")) {
    return Question{Prompt::kBarMenu, ""};
  }
  if (!last.empty() && screen.find("eturn to") != std::string::npos) {
    return Question{Prompt::kMarketMenu, ""};
  }
  return std::nullopt;
}

// --- the visit ----------------------------------------------------------------

constexpr char kCaller[] = "Barak";

// What a visit leaves behind: the LORD directory's files and the log, its
// stamps and the words of how it ended left out.
struct Outcome {
  std::map<std::string, std::string> lord_files;
  std::string log;
  std::string output;    // the caller's screen, as coded text
  int safe_answers = 0;  // given after the cut
  bool cut = false;
};

std::string WithoutStampsAndEndings(const std::string& log) {
  std::string out;
  for (const std::string& line : platform::TextLines(log)) {
    std::string event = line.substr(line.find(" node ") + 1);
    event = std::regex_replace(event, std::regex(", played out after [^,]*$"), "");
    event = std::regex_replace(event, std::regex("visit ends, saved after [^:]*:"),
                               "visit ends, saved:");
    out += event + "\n";
  }
  return out;
}

// One visit of the caller on a fresh LORD directory: `keys`, then what
// `typist` types, with randomness from `seed`.
Outcome Visit(uint32_t seed, const std::string& keys,
              std::function<std::string(const terminal::ScriptedTerminal&)> typist) {
  ts::TempDir dir;
  const std::string lord = dir.MakeSubdir("lord");
  const std::string module = dir.MakeSubdir("bar");
  ts::ConfigFile config{.lord_path = lord};
  config.Line(2) = "L*5";   // a name change
  config.Line(16) = "L*7";  // a class change
  ts::WriteConfig(module, config);
  lord::PlayerRecord caller = ts::MakePlayer(kCaller, 3, 20000, 1000, 5);
  caller.HitPoints = 20;
  caller.SkillClass = 1;
  caller.TableGamesLeft = visit::kGamesPerRun;
  ts::WritePlayerFile(lord, {ts::MakePlayer("Grizelda", 7, 1234, 5678, 9), caller,
                             ts::MakePlayer("Seth Able", 2, 10, 20, 4)});
  ts::WriteNodeInfo(lord, "1", ts::NodeInfoLines(kCaller, 30, true));

  std::mt19937 random_values(seed);
  std::vector<int> values;
  for (int i = 0; i < 4000; ++i) values.push_back(static_cast<int>(random_values() % 100000));
  platform::ScriptedRandom random(values);
  terminal::ScriptedTerminal term(keys);
  term.typist = std::move(typist);
  platform::TestClock clock;
  visit::Visit visit(term, random, platform::PosixFiles(), clock);
  visit.Args = {module, "/n1", "1"};
  visit.ModuleDir = module;
  visit.NodeNumber = "1";
  visit.Log = {.path = module + "/tuskden.log", .node = "1"};
  try {
    RunVisit(visit, nullptr);
  } catch (const platform::RunEnd&) {
  }
  Outcome outcome;
  for (const auto& entry : std::filesystem::directory_iterator(lord)) {
    outcome.lord_files[entry.path().filename().string()] = ts::ReadFile(entry.path().string());
  }
  if (std::filesystem::exists(visit.Log.path)) {
    outcome.log = WithoutStampsAndEndings(ts::ReadFile(visit.Log.path));
  }
  outcome.output = term.output;
  outcome.safe_answers = term.SafeAnswersGiven();
  outcome.cut = term.Cut().has_value();
  return outcome;
}

// A caller who reads the screen and answers each question from a list of
// answers of its own, in turn; once a list is used up, the safe answer. The
// keys typed are kept: they are the visit's script.
struct Player {
  std::map<Prompt, std::vector<std::string>> answers;
  std::map<Prompt, size_t> used;
  std::string typed;
  std::set<Prompt> asked;  // a cut after any key but the last lands at one of these
  bool lost = false;       // met a screen it could not read

  std::string operator()(const terminal::ScriptedTerminal& term) {
    if (typed.size() > 3000) return "";
    const std::optional<Question> q = QuestionOn(term);
    if (!q) {
      lost = true;
      return "";
    }
    asked.insert(q->prompt);
    std::string keys;
    const std::vector<std::string>& mine = answers[q->prompt];
    if (used[q->prompt] < mine.size()) {
      keys = mine[used[q->prompt]++];
    } else {
      keys = std::string(visit::SafeAnswerOf(q->prompt).typed);
    }
    typed += keys;
    return keys;
  }
};

// The twin's caller: after the script, the safe answer of each question,
// from the table of safe answers; a line begun is rubbed out first.
std::string SafeTypist(const terminal::ScriptedTerminal& term) {
  const std::optional<Question> q = QuestionOn(term);
  if (!q) return "";
  const std::string_view typed = visit::SafeAnswerOf(q->prompt).typed;
  if (typed.empty()) return "";  // a question only a cut can decline
  return std::string(q->typed.size(), static_cast<char>(terminal::kKeyBackspace)) +
         std::string(typed);
}

constexpr char kCardText[] = "Enter the number of the card you want to discard: ";

// The twin of a cut at a question no key declines: the visit that did not
// go on to it, which leaves the same files.
std::string TwinKeys(const std::string& keys, const Question& q, const std::string& cut_screen) {
  switch (q.prompt) {
    case Prompt::kSkillChoice:
      // The key that asked for the skill change is not pressed.
      return keys.substr(0, keys.size() - 1);
    case Prompt::kNewName:
      // A name another record carries is refused: nothing changes.
      return keys + std::string(q.typed.size(), static_cast<char>(terminal::kKeyBackspace)) +
             "Seth Able\r";
    case Prompt::kDiscardCard: {
      // The count given becomes the discards already named.
      const std::string plain = terminal::WithoutColourCodes(cut_screen);
      size_t named = 0;
      for (size_t at = plain.find(kCardText, plain.rfind("Discard How Many Cards? "));
           at != std::string::npos; at = plain.find(kCardText, at + 1)) {
        ++named;
      }
      std::string twin = keys;
      twin[keys.size() - named] = static_cast<char>('0' + named - 1);
      return twin;
    }
    default:
      return keys;
  }
}

struct Scenario {
  const char* label;
  std::map<Prompt, std::vector<std::string>> answers;
  std::vector<uint32_t> seeds;  // of the randomness, one visit each
};

std::vector<std::string> Repeat(const std::string& keys, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), keys);
}

const Scenario kScenarios[] = {
    {"the table",
     {{Prompt::kDoorCoins, {"500\r"}},
      {Prompt::kBarMenu, Repeat("h", 6)},
      {Prompt::kWannaPlay, Repeat("y", 6)},
      {Prompt::kRules, {"y", "n"}},
      {Prompt::kBet, {"3\r", "4\r", "5\r", "3\r", "6\r", "2\r", "3\r"}},
      {Prompt::kHitOrStay, {"h", "h", "s", "h", "s", "h", "h", "h", "s", "h", "s"}},
      {Prompt::kTradeOrKeep, {"t", "k", "t", "t", "k", "t", "k", "t", "t", "k", "t", "k", "t"}},
      {Prompt::kDiscardCount, {"2", "3", "1"}},
      {Prompt::kDiscardCard, {"1", "4", "2", "3", "5", "1"}},
      {Prompt::kPlayAgain, {"y", "y", "y", "y"}}},
     {1, 2, 3, 4, 5, 6}},
    // Blackjack's hits to five cards: the seeds deal the caller a natural
    // (13) and a Five Card Charlie (38).
    {"hits",
     {{Prompt::kDoorCoins, {"500\r"}},
      {Prompt::kBarMenu, Repeat("h", 12)},
      {Prompt::kWannaPlay, Repeat("y", 12)},
      {Prompt::kBet, Repeat("2\r", 12)},
      {Prompt::kHitOrStay, Repeat("h", 60)},
      {Prompt::kTradeOrKeep, Repeat("k", 60)},
      {Prompt::kPlayAgain, Repeat("y", 12)}},
     {13, 38}},
    {"the market and the witch",
     {{Prompt::kDoorCoins, {"1000\r"}},
      {Prompt::kBarMenu, {"b", "b", "b", "b", "o", "o"}},
      {Prompt::kMarketMenu, {"c", "h", "r", "s", "s", "r", "l", "n", "r", "l", "n", "r"}},
      {Prompt::kHowMany, {"4\r"}},
      {Prompt::kSkillChoice, {"m"}},
      {Prompt::kNewName, {"Newname\r", "Grizelda\r"}},
      {Prompt::kWitchMenu, {"c", "c", "l", "a"}},
      {Prompt::kWillYouDoIt, {"y", "y", "y"}},
      {Prompt::kPartialName, {"\r", "gri\r", "seth\r"}},
      {Prompt::kVictimOffer, {"n", "y", "y", "y"}}},
     {1, 2, 3}},
    {"the bartender",
     {{Prompt::kDoorCoins, {"400\r"}},
      {Prompt::kBarMenu, {"t", "t"}},
      {Prompt::kEmptyGlass, {"b", "b", "b", "b"}},
      {Prompt::kWaitress, {"p", "p", "p", "p"}},
      {Prompt::kBartenderLine, {"help\r", "seth\r", "story\r", "velisa\r", "bye\r"}},
      {Prompt::kPickStory, {"h"}}},
     {1, 2}},
};

// One visit of a scenario, one seed, and every kParts-th of its cuts: a
// test of its own, so that they run side by side.
constexpr size_t kParts = 4;
struct Shard {
  const Scenario* scenario;
  uint32_t seed;
  size_t part = 0;
};

// A shard for each scenario and seed (part 0), the visits of the coverage.
std::vector<Shard> Shards() {
  std::vector<Shard> shards;
  for (const Scenario& scenario : kScenarios) {
    for (uint32_t seed : scenario.seeds) shards.push_back({&scenario, seed});
  }
  return shards;
}

std::vector<Shard> ShardsInParts() {
  std::vector<Shard> shards;
  for (const Shard& shard : Shards()) {
    for (size_t part = 0; part < kParts; ++part)
      shards.push_back({shard.scenario, shard.seed, part});
  }
  return shards;
}

// The player's whole visit of the shard: it must read every screen and leave.
testing::AssertionResult PlayWhole(const Shard& shard, Player& player, Outcome& whole) {
  player.answers = shard.scenario->answers;
  whole = Visit(shard.seed, "", std::ref(player));
  if (player.lost) {
    return testing::AssertionFailure()
           << "a screen the player could not read:\n"
           << whole.output.substr(whole.output.size() - std::min<size_t>(whole.output.size(), 700));
  }
  if (whole.cut)
    return testing::AssertionFailure() << "the player did not leave:\n" << whole.output;
  return testing::AssertionSuccess();
}

class CutTwins : public ::testing::TestWithParam<Shard> {};

TEST_P(CutTwins, ACutVisitEndsAsItsTwinThatTypesTheSafeAnswersAndLeaves) {
  const Shard& shard = GetParam();
  Player player;
  Outcome whole;
  ASSERT_TRUE(PlayWhole(shard, player, whole));
  const std::string script = player.typed;
  for (size_t k = shard.part; k < script.size(); k += kParts) {
    const std::string keys = script.substr(0, k);
    // Where the cut lands: the question on the screen after the keys.
    std::optional<Question> question;
    const Outcome cut = Visit(shard.seed, keys, [&question](const terminal::ScriptedTerminal& t) {
      question = QuestionOn(t);
      return std::string();
    });
    ASSERT_TRUE(question.has_value()) << "cut after " << k << " keys";
    SCOPED_TRACE("cut after " + std::to_string(k) + " keys, at " +
                 std::string(visit::SafeAnswerOf(question->prompt).where));
    const std::string twin_keys = TwinKeys(keys, *question, cut.output);
    const Outcome twin = Visit(shard.seed, twin_keys, SafeTypist);
    EXPECT_LT(cut.safe_answers, terminal::kMostSafeAnswers);
    EXPECT_EQ(cut.lord_files, twin.lord_files);
    EXPECT_EQ(cut.log, twin.log);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVisit, CutTwins, ::testing::ValuesIn(ShardsInParts()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           std::string name = std::string(info.param.scenario->label) + "_seed_" +
                                              std::to_string(info.param.seed) + "_cuts_" +
                                              std::to_string(info.param.part + 1) + "of" +
                                              std::to_string(kParts);
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The cuts of the visits above land at every question of the table of safe
// answers, and after the cards that settle a game before its questions.
TEST(CutTwinsCoverage, EveryQuestionAndTheCardsThatMatter) {
  std::set<Prompt> cut_at;
  std::set<std::string> situations;
  for (const Shard& shard : Shards()) {
    SCOPED_TRACE(std::string(shard.scenario->label) + ", seed " + std::to_string(shard.seed));
    Player player;
    Outcome whole;
    ASSERT_TRUE(PlayWhole(shard, player, whole));
    cut_at.insert(player.asked.begin(), player.asked.end());
    for (const std::string& line :
         platform::TextLines(terminal::WithoutColourCodes(whole.output))) {
      const bool callers = line.starts_with(kCaller);
      if (line.ends_with("got Blackjack!")) {
        situations.insert(callers ? "the caller's natural" : "a regular's natural");
      }
      if (line.ends_with("got a Five Card Charlie!")) {
        // The caller's follows the question on its line.
        const bool own = line.ends_with(std::string(kCaller) + " got a Five Card Charlie!");
        situations.insert(own ? "the caller's Charlie" : "a regular's Charlie");
      }
      if (line.ends_with(" was eliminated!")) situations.insert("an elimination");
    }
  }
  for (const visit::SafeAnswer& row : visit::kSafeAnswers) {
    EXPECT_TRUE(cut_at.contains(row.prompt)) << "no cut at " << row.where;
  }
  for (const char* situation : {"the caller's natural", "a regular's natural",
                                "the caller's Charlie", "a regular's Charlie", "an elimination"}) {
    EXPECT_TRUE(situations.contains(situation)) << "no cut after " << situation;
  }
}

}  // namespace
}  // namespace tusk::run
