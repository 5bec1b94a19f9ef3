/*
 * Leads visits of the real program to a chosen prompt and works out what its files must hold once
 * the call is cut there. A table row gives keys typed in one write, texts awaited in order and,
 * where cards decide, a drive that answers prompts one by one. StartAtPrompt plays a row and
 * repeats the run while its drive returns nullopt. After the cut, ExpectSavedAsLeaving edits a
 * snapshot taken before the visit into the expected state, with RecordSavedAt and PlayedOutPrizes
 * supplying the caller's record, and compares it with the tree as it now is.
 */
#include "support/caller_world.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gambling/elimination.h"
#include "gambling/game_steps.h"
#include "market/witch.h"
#include "platform/text_lines.h"
#include "support/visit_world.h"
#include "visit/event_log.h"

namespace tusk::test_support {
namespace {

namespace fs = std::filesystem;

using lord::PlayerRecord;

// Keys are typed only after this text has shown, both in ReachPrompt and in RunVisit.
constexpr char kWalkShown[] = "a woman pops out of nowhere.";

// Gold per BarCoin. RecordSavedAt turns coins back into gold with it, so a drink of 3 coins takes
// 30 gold off the bank.
constexpr int32_t kWorldRate = 10;

constexpr char kWitchMenuEnd[] = "(L)eave!\r\n\r\n";

const std::string kBarPrompt = kWorldMenuPrompt;

// The gambling table and its games.
constexpr char kGameIs[] = "Currently the game is\r\n";
constexpr char kTableQuestion[] = "Wanna Play? [Y/N] ";
constexpr char kRulesOffer[] = "You need rules? [Y/N] ";
// RecordSavedAt counts this text on the caller's screen to learn how many bets were placed, so it
// must match the program's wording exactly.
constexpr char kBetPrompt[] = "Your Bet? (0 to quit) ";
constexpr char kHitOrStay[] = "[H]it or [S]tay? ";
constexpr char kTradeOrKeep[] = "[T]rade or [K]eep? ";
constexpr char kDiscardCount[] = "Discard How Many Cards? ";
constexpr char kCardNumber[] = "Enter the number of the card you want to discard: ";
constexpr char kPlayAgain[] = "Wanna play again? [Y/N] ";
// Passed to PlayTo as a miss: once this shows, the run can no longer reach its prompt and is
// started anew.
constexpr char kTired[] = "The gambling group is tired of you winning all the time.";
// The <MORE> belongs to the text, so a drive ends at the pause itself and not at the message
// before it.
constexpr char kComeBackLater[] = "Maybe you should come back later.\r\n<MORE>";

// The table draws its game afresh on every walk; this many walks miss a
// game with a chance of (2/3)^40, below one in ten million.
constexpr int kWalksToTheGame = 40;
// Runs started for a prompt that the cards may deny a run: Blackjack's
// first question is missed only when each of the five games a run allows
// opens with a natural, about one run in 500.
constexpr int kRunsToThePrompt = 6;
// Limits one wait, not a whole drive, which may make many of them.
const milliseconds kPromptWait{30000};

// How a caller plays whatever comes (GameReplies: a bet of 3), the first
// card discarded where one is asked for.
const std::vector<Reply> kPlainPlay = [] {
  // RecordSavedAt charges 3 coins for each bet, so the two numbers have to change together.
  std::vector<Reply> replies = GameReplies(3);
  replies.push_back({kCardNumber, "1"});
  return replies;
}();

// From the bar menu, walks up to the table until it offers `game` (any
// game when empty) and sits down to play it.
testing::AssertionResult SitDownAt(PtySession& session, std::string_view game) {
  // Gathered only for the failure message, to show which games did come up.
  std::string offered;
  for (int walk = 0; walk < kWalksToTheGame; ++walk) {
    session.Send("h");
    if (!session.WaitForPlain(kGameIs, kPromptWait)) {
      return testing::AssertionFailure()
             << "no table in " << Printable(Tail(StripAnsi(session.Output())));
    }
    // Taken right after the heading matched, so the text from here on starts with the name of the
    // game.
    const size_t from = session.Mark();
    if (!session.WaitForPlain(kTableQuestion, kPromptWait)) {
      return testing::AssertionFailure()
             << "no " << kTableQuestion << " in " << Printable(Tail(StripAnsi(session.Output())));
    }
    const std::string shown = StripAnsi(session.Output().substr(from, session.Mark() - from));
    // Cuts at the first line end: "Blackjack\r\n..." gives "Blackjack", which must equal `game` in
    // full.
    const std::string name = shown.substr(0, shown.find("\r\n"));
    if (game.empty() || name == game) {
      session.Send("y");
      return testing::AssertionSuccess();
    }
    offered += name + "; ";
    // After declining, the bar menu has to be back before the next "h" is sent, or the key could
    // be read by another prompt.
    session.Send("n");
    if (!session.WaitForPlain(kBarPrompt, kPromptWait)) {
      return testing::AssertionFailure()
             << "no bar menu after declining in " << Printable(Tail(StripAnsi(session.Output())));
    }
  }
  return testing::AssertionFailure()
         << "in " << kWalksToTheGame << " walks the table offered " << offered << "never " << game;
}

// A drive that sits down at `game` (any when empty) and plays as
// kPlainPlay, but for `changes`, until `target` shows. When one of
// `misses` shows first, the cards led elsewhere.
Drive PlayTo(std::string game, std::string target, std::vector<Reply> changes = {},
             std::vector<std::string> misses = {}) {
  // A copy, so that changes for one drive leave kPlainPlay as it is. A change replaces the keys of
  // a prompt already in the list; one for a prompt not listed there has no effect.
  std::vector<Reply> answers = kPlainPlay;
  for (const Reply& change : changes) {
    for (Reply& answer : answers) {
      if (answer.prompt == change.prompt) answer.keys = change.keys;
    }
  }
  // The drive must stop with the target unanswered, so a reply that the plain play has for it is
  // dropped.
  std::erase_if(answers, [&](const Reply& a) { return a.prompt == target; });
  // Captures by value, because the drive lives on in the table long after this call and may be run
  // several times.
  return [=](PtySession& session) -> std::optional<testing::AssertionResult> {
    if (testing::AssertionResult seated = SitDownAt(session, game); !seated) return seated;
    // The ends first, so that they win over an answer at the same place.
    std::vector<std::string> texts = {target, kBarPrompt};
    // The order gives the indexes their meaning: 0 is the target, 1 the bar menu, then the misses,
    // then the prompts to answer. With one miss first_answer is 3, so index 4 stands for
    // answers[1].
    texts.insert(texts.end(), misses.begin(), misses.end());
    const size_t first_answer = texts.size();
    for (const Reply& answer : answers) texts.push_back(answer.prompt);
    // The cap ends a game that keeps asking known questions without ever coming to the target.
    for (int answered = 0; answered < 500; ++answered) {
      const std::optional<size_t> shown = session.WaitForFirstPlain(texts, kPromptWait);
      if (!shown) {
        return testing::AssertionFailure()
               << "neither " << Printable(target) << " nor a prompt of the game in "
               << Printable(Tail(StripAnsi(session.Output().substr(session.Mark()))));
      }
      if (*shown == 0) return testing::AssertionSuccess();
      if (*shown == 1) {
        // Being back at the bar is a failure and not a miss, so StartAtPrompt does not try again.
        return testing::AssertionFailure() << "back at the bar menu before " << Printable(target);
      }
      // A miss is nobody's fault: nullopt asks StartAtPrompt for a fresh run.
      if (*shown < first_answer) return std::nullopt;
      session.Send(answers[*shown - first_answer].keys);
    }
    return testing::AssertionFailure() << "the game does not come to " << Printable(target);
  };
}

}  // namespace

// Answering the play-again question with "y" gives the cards several chances in one run.
Drive PlayUntilShown(const std::string& game, const std::string& target) {
  return PlayTo(game, target, {{kPlayAgain, "y"}}, {kTired});
}

namespace {

// The rows of one game: its rules offer, its bet, `own` (its prompts of
// play, each with the drive there), a pause in play and the question
// whether to play again.
void AddGameRows(std::vector<Prompt>& rows, const std::string& game,
                 std::vector<std::pair<std::string, Drive>> own) {
  // Each row's keys stop at the bar menu and its drive does the rest. The label is built from both
  // parts, as in "Blackjack's bet prompt", and PromptLabelled needs it in exactly that form.
  auto row = [&](const std::string& what, Drive drive) {
    rows.push_back({game + "'s " + what, kKeysToBar, {kBarPrompt}, -1, std::move(drive)});
  };
  row("rules offer", PlayTo(game, kRulesOffer));
  row("bet prompt", PlayTo(game, kBetPrompt));
  // The drives can be moved out because `own` was taken by value.
  for (auto& [what, drive] : own) row(what, std::move(drive));
  row("more prompt in play", PlayTo(game, kMorePrompt));
  row("play-again question", PlayTo(game, kPlayAgain));
}

// The rows fill Prompt by position: after the texts come abandoned, drive, coins_spent, bought and
// mailed. A later field therefore needs -1 or {} in the places before it, as in the purchase row,
// where 8 is the coins spent and the function adds the 4 hit points they bought.
std::vector<Prompt> MakePrompts() {
  const std::string b = kKeysToBar;
  const std::string& bar_prompt = kBarPrompt;
  std::vector<Prompt> rows = {
      {"the walk's more prompt", "", {"<MORE>"}},
      {"the exchange question", "\r", {"How many you want, pal? "}},
      {"the exchange question, a number half typed", "\r12", {"pal? 12"}},
      {"the exchange's more prompt", "\r700\r", {"down to 0 gold.\r\n \r\n<MORE>"}},
      {"the bar menu", b, {bar_prompt}},
      {"the black market's menu", b + "b", {"inquiringly: "}},
      {"a market counter", b + "bc", {"General Warez", "looks at you expectantly."}},
      {"the skills counter", b + "bs", {"Skills...", "extra pt for that day."}},
      {"the weapon market", b + "bw", {"Weapons...", "twiddling his thumbs."}},
      {"the count prompt", b + "bch", {"How Many? "}},
      {"the count prompt, digits half typed", b + "bch4", {"How Many? 4"}},
      {"the more prompt after a purchase",
       b + "bch4\r",
       {"Sold!\r\n<MORE>"},
       -1,
       {},
       8,
       [](PlayerRecord& r) { r.HitPoints = static_cast<int16_t>(r.HitPoints + 4); }},
      {"the name prompt", b + "bln", {"change it to? "}},
      {"the name prompt, a name half typed", b + "blnNew Nam", {"change it to? New Nam"}},
      {"the class choice", b + "bss", {"What skill you want?", "[T]hieving"}},
      // The Stick sold for 100 gold, the Sling Shot bought for 1,500.
      {"the more prompt after a trade",
       b + "bws",
       {"in your possession.\r\n<MORE>"},
       -1,
       {},
       0,
       [](PlayerRecord& r) {
         // The trade is settled in gold, so the row spends no coins: 1,500 paid less 100 received
         // takes 1,400 from the bank.
         r.Bank -= 1400;
         r.WeaponNumber = 2;
         r.WeaponName = "Sling Shot";
         // The old weapon's 5 points go and the new one's 15 come, a gain of 10.
         r.Strength = static_cast<int16_t>(r.Strength - 5 + 15);
       }},
      {"the exchange on the way out", b + "l", {"exchange woman\r\n<MORE>"}},
      {"the witch's menu", b + "o", {kWitchMenuEnd}},
      {"the witch's confirmation", b + "oc", {"Will you do it? [Y/n] "}},
      {"the witch's name prompt", b + "ocy", {"Partial Name? "}},
      {"the witch's name prompt, a name half typed", b + "ocygri", {"Partial Name? gri"}},
      {"the witch's offer of a victim", b + "ocy\r", {"Grizelda [Y] "}},
      // The spell confirmed: it lands, paid, as the caller was to see next.
      {"the witch's more prompt before the mail",
       b + "ocygriz\ry",
       {"That was a wicked thing... !\r\n<MORE>"},
       -1,
       {},
       market::CoinPrice(market::Spell::kCurse, 1, kWorldRate),
       {},
       0},
      {"the witch's menu after an Abandonment",
       b + "oaybarak\ry\r",
       {"Barak the Strong [Y] ", "wicked thing", kWitchMenuEnd},
       2,
       {},
       500},
      {"the gambling table's question", b + "h", {kGameIs, kTableQuestion}},
      {"the more prompt after a game's rules",
       b,
       {bar_prompt},
       -1,
       PlayTo("", kMorePrompt, {{kRulesOffer, "y"}})},
  };
  // Elimination has no change to its replies here: the trade-or-keep question is expected in the
  // first game played.
  AddGameRows(rows, "Elimination",
              {{"trade-or-keep question", PlayTo("Elimination", kTradeOrKeep)}});
  // A natural on the deal ends a game of Blackjack before anyone is asked:
  // the caller plays again, and after the last game allowed starts anew.
  AddGameRows(
      rows, "Blackjack",
      {{"hit-or-stay question", PlayTo("Blackjack", kHitOrStay, {{kPlayAgain, "y"}}, {kTired})}});
  // Discarding one card is what brings up the question for a card's number, hence the changed
  // count in the second drive.
  AddGameRows(
      rows, "Five Card Draw",
      {{"discard count", PlayTo("Five Card Draw", kDiscardCount)},
       {"card number prompt", PlayTo("Five Card Draw", kCardNumber, {{kDiscardCount, "1"}})}});
  // Any game will do, since the limit counts them all: the drive takes every further game until
  // the table sends the caller away. With five bets on the screen RecordSavedAt then expects no
  // table games left.
  rows.push_back({"the table's limit of games",
                  b,
                  {bar_prompt},
                  -1,
                  PlayTo("", kComeBackLater, {{kPlayAgain, "y"}})});

  const std::string t = b + "t";
  // The keys run on from the approach: Enter past its pause, "b" and "p" for the drink, Enter past
  // the next pause. That drink is why rows built on this prefix start at 3 coins spent.
  const std::string seated = t + "\rbp\r";  // a Phlegm Nog for him, the first line waits
  // The story rows buy a second drink and so spend 6. Their menu shows 697 coins because it
  // appears before that second drink is paid: 700 less the first 3.
  const std::vector<Prompt> bartender = {
      {"the bartender's approach", t, {"take a seat.\r\n<MORE>"}},
      {"the bartender's glass check", t + "\r", {"[S]tand up and leave the table.\r\n"}},
      {"the waitress's drink menu",
       t + "\rb",
       {"Buying a drink for the boss?", "You have 700 BarCoins.\r\n"}},
      // A Phlegm Nog is 3 BarCoins, paid as it is bought.
      {"the more prompt after a drink",
       t + "\rbp",
       {"You have 700 BarCoins.\r\n<MORE>"},
       -1,
       {},
       3},
      {"the bartender's line prompt", seated, {"waiting for your next request.\r\n] "}, -1, {}, 3},
      {"the bartender's line, a line half typed", seated + "hel", {"] hel"}, -1, {}, 3},
      {"the more prompt after an answer",
       seated + "seth\r",
       {"angelic voice.\r\n<MORE>"},
       -1,
       {},
       3},
      {"the story menu",
       seated + "story\r\rbp\r",
       {"But first, a drink!", "You have 697 BarCoins.", "Pick a story, my child: "},
       -1,
       {},
       6},
      {"a story's more prompt", seated + "story\r\rbp\rh", {"candles out.\r\n<MORE>"}, -1, {}, 6},
  };
  rows.insert(rows.end(), bartender.begin(), bartender.end());
  return rows;
}

}  // namespace

const std::vector<Prompt>& CallerPrompts() {
  // Built on the first call, when the strings and replies above are already set up, and kept until
  // the process ends, so tests may hold references to its rows.
  static const std::vector<Prompt> prompts = MakePrompts();
  return prompts;
}

const Prompt& PromptLabelled(std::string_view label) {
  for (const Prompt& prompt : CallerPrompts()) {
    if (prompt.label == label) return prompt;
  }
  // ADD_FAILURE does not end the test, so a valid row still has to be returned.
  ADD_FAILURE() << "no prompt labelled " << label;
  return CallerPrompts().front();
}

namespace {

// Waits for the walk's first screen, types the prompt's keys and waits for
// its texts.
testing::AssertionResult ReachPrompt(PtySession& session, const Prompt& prompt) {
  if (!session.WaitForPlain(kWalkShown)) {
    return testing::AssertionFailure() << "no walk screen in " << Printable(session.Output());
  }
  session.Send(prompt.keys);
  for (const std::string& text : prompt.shows) {
    // Marks where this wait begins, so a failure message shows only what came after the previous
    // text.
    const size_t from = session.Mark();
    if (!session.WaitForPlain(text)) {
      return testing::AssertionFailure() << "no " << Printable(text) << " in "
                                         << Printable(StripAnsi(session.Output().substr(from)));
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult StartAtPrompt(const LordWorld& world, const Prompt& prompt,
                                       std::unique_ptr<PtySession>* session) {
  // Only a nullopt from the drive leads to another round. A failure on the way, a success, or a
  // row without a drive returns at once.
  for (int run = 1;; ++run) {
    *session = world.Start();
    testing::AssertionResult reached = ReachPrompt(**session, prompt);
    if (!reached || !prompt.drive) return reached;
    if (std::optional<testing::AssertionResult> driven = prompt.drive(**session)) return *driven;
    // Checked before the hang-up, so after the last run the session is left open at the place
    // where the cards led it.
    if (run == kRunsToThePrompt) {
      return testing::AssertionFailure()
             << "in " << run << " runs the cards never led to " << prompt.label;
    }
    (*session)->HangUp();
    // The program saves as it goes, so it must have exited before the files are written again, or
    // it could overwrite them. An exit code other than 0 is a failure of its own, even though this
    // run was to be thrown away.
    if ((*session)->WaitExit(kPromptWait) != 0) {
      return testing::AssertionFailure()
             << "a run hung up on its way failed: " << Printable(Tail(Seen(**session)));
    }
    // The hang-up saved that visit as leaving: the next starts from the
    // world as written, with no trace of this one in the log.
    world.WriteFiles();
    // PlayedOutPrizes adds up the whole log, so prizes from a discarded run would otherwise be
    // counted for the next one.
    fs::remove(world.module + "/tuskden.log");
  }
}

namespace {

// The prizes the screen announced ("You win 6 BarCoins!", "You win 18!").
int64_t PrizesShown(std::string_view shown) {
  int64_t sum = 0;
  constexpr std::string_view kWin = "You win ";
  // Adds up the digits that follow each match: "You win 6 BarCoins!" and "You win 18!" give 24. A
  // match with no digit after it adds 0.
  for (size_t at = shown.find(kWin); at != std::string_view::npos; at = shown.find(kWin, at + 1)) {
    size_t digit = at + kWin.size();
    int64_t prize = 0;
    while (digit < shown.size() && shown[digit] >= '0' && shown[digit] <= '9') {
      prize = prize * 10 + (shown[digit++] - '0');
    }
    sum += prize;
  }
  return sum;
}

}  // namespace

int64_t PlayedOutPrizes(const LordWorld& world) {
  const std::string log_path = world.module + "/tuskden.log";
  // No log means that no game was played out, which is worth 0 and is no error.
  if (!fs::exists(log_path)) return 0;
  int64_t sum = 0;
  for (const std::string& line : platform::TextLines(ReadFile(log_path))) {
    const std::optional<visit::ParsedLine> read = visit::ParseLogLine(line);
    // Lines that do not parse as events are passed over.
    if (!read) continue;
    const visit::ParsedEvent& e = read->event;
    if (e.event == visit::Event::kGameLostPlayedOut) continue;
    if (e.event != visit::Event::kGamePaidPlayedOut) continue;
    constexpr visit::Event kE = visit::Event::kGamePaidPlayedOut;
    const int32_t bet = static_cast<int32_t>(e.numbers[visit::NumberAt(kE, "bet")]);
    const int64_t paid = e.numbers[visit::NumberAt(kE, "paid")];
    // Blackjack's and Five Card Draw's shares, the Charlie, Elimination's places.
    std::vector<int64_t> prizes = {int64_t{bet} * 6};
    // Collects every prize possible for this bet from the game's own functions. For a bet of 3 the
    // list starts with 18, followed by the shares with 0 to 3 regulars and the three places.
    for (int regulars = 0; regulars <= 3; ++regulars) {
      prizes.push_back(gambling::SharedWinPrize(bet, regulars));
    }
    for (int place = 1; place <= 3; ++place) prizes.push_back(gambling::PlacePrize(bet, place));
    // An EXPECT, so an odd prize is reported with its log line and the sum still goes on.
    EXPECT_NE(std::find(prizes.begin(), prizes.end(), paid), prizes.end())
        << "no prize the table pays for a bet of " << bet << ": " << line;
    sum += paid;
  }
  return sum;
}

lord::PlayerRecord RecordSavedAt(const lord::PlayerRecord& before, const Prompt& prompt,
                                 std::string_view shown, int64_t played_out) {
  lord::PlayerRecord record = before;
  record.ForestFights = static_cast<int16_t>(record.ForestFights - 1);
  // A net figure that may fall below zero: prizes above the spending then raise the bank.
  int64_t coins_spent = prompt.coins_spent - played_out;
  if (shown.find(kGameIs) != std::string_view::npos) {
    // Every bet the caller typed (3, kPlainPlay's) was taken, but for one
    // still being asked for; each game taken is counted.
    int64_t bets = static_cast<int64_t>(CountOf(shown, kBetPrompt));
    // Works only if `shown` ends exactly at the prompt. With two bet prompts, the second still
    // open, one bet of 3 was placed; a prize of 6 makes the net -3, which adds 30 gold, and 4
    // table games are left.
    if (shown.ends_with(kBetPrompt)) --bets;
    coins_spent += 3 * bets - PrizesShown(shown);
    record.TableGamesLeft = static_cast<int16_t>(5 - bets);
  }
  // Buying coins and changing them back at the same rate cancels out, so only the coins spent
  // count. The sum is made in 64 bits and narrowed at the end.
  record.Bank = static_cast<int32_t>(int64_t{record.Gold} + record.Bank - coins_spent * kWorldRate);
  record.Gold = 0;
  // Comes last, so that a purchase in gold is taken from the bank as it stands after the exchange.
  if (prompt.bought) prompt.bought(record);
  return record;
}

void ExpectSavedAsLeaving(const CallerWorld& world, const Prompt& prompt,
                          const TreeSnapshot& before, std::string_view shown) {
  TreeSnapshot after = SnapshotTree(world.root.path());
  TreeSnapshot expected = before;
  // Leaving removes this file, so its absence must not be reported as a change.
  expected.erase("lord/dorinfo1.def");
  std::string players = expected.at("lord/player.dat");
  // Overwrites one fixed-size slot in the copy of the player file. The new bytes must be exactly
  // one record long, or all the records behind it would shift.
  auto put = [&players](size_t index, const lord::PlayerRecord& record) {
    players.replace(index * lord::kRecordSize, lord::kRecordSize, RecordFileBytes(record));
  };
  put(kWorldCallerIndex,
      RecordSavedAt(RecordAt(players, kWorldCallerIndex), prompt, shown, PlayedOutPrizes(world)));
  // The mail must exist, but its content is taken over as found, so the comparison below does not
  // judge it.
  if (prompt.mailed >= 0) {
    const std::string mail = "lord/mail" + std::to_string(prompt.mailed) + ".dat";
    EXPECT_EQ(after.count(mail), 1u) << "the spell's mail";
    if (after.count(mail)) expected[mail] = after.at(mail);
  }
  if (prompt.abandoned >= 0) {
    const size_t victim = static_cast<size_t>(prompt.abandoned);
    lord::PlayerRecord raised = RecordAt(players, victim);
    // Two levels up, but never past 12: level 5 becomes 7, level 11 becomes 12.
    raised.Level = static_cast<int16_t>(std::min(raised.Level + 2, 12));
    put(victim, raised);
    const std::string mail = "lord/mail" + std::to_string(victim) + ".dat";
    if (after.count(mail)) expected[mail] = after.at(mail);
  }
  // Stored only now, after the caller's and the victim's records are both in place.
  expected["lord/player.dat"] = players;
  // The node file: as it was, but for the minutes left in line 5.
  if (after.count("lord/info.1")) {
    std::vector<std::string> lines = platform::TextLines(after.at("lord/info.1"));
    std::vector<std::string> want = world.info;
    want.resize(std::max<size_t>(want.size(), 14));
    lines.resize(std::max(lines.size(), want.size()));
    // A minute may pass during the visit: for 60 minutes written, both 60 and 59 are accepted. The
    // value found is then copied over, so that the remaining lines can be compared exactly.
    EXPECT_TRUE(lines[4] == want[4] || lines[4] == std::to_string(std::stoi(want[4]) - 1))
        << "minutes left " << lines[4];
    want[4] = lines[4];
    EXPECT_EQ(lines, want);
    // The lines were checked above, so the file's bytes are taken as they are and the tree
    // comparison does not report them again.
    expected["lord/info.1"] = after.at("lord/info.1");
  }
  // Catches every other difference, a file added or lost included.
  EXPECT_EQ(DescribeChanges(expected, after), "");
  // Field by field, for the message.
  const lord::PlayerRecord saved = RecordAt(after.at("lord/player.dat"), kWorldCallerIndex);
  const lord::PlayerRecord want = RecordAt(players, kWorldCallerIndex);
  EXPECT_EQ(saved.Bank, want.Bank);
  EXPECT_EQ(saved.Gold, want.Gold);
  EXPECT_EQ(saved.ForestFights, want.ForestFights);
  EXPECT_EQ(saved.TableGamesLeft, want.TableGamesLeft);
}

const char* NameOf(Ending ending) {
  switch (ending) {
    case Ending::kHangUp:
      return "hang-up";
    case Ending::kSighup:
      return "SIGHUP";
    case Ending::kSigterm:
      return "SIGTERM";
  }
  return "";
}

// kill returns without waiting for the program to go, so the test has to wait for the exit itself.
void EndCall(PtySession& session, Ending ending) {
  switch (ending) {
    case Ending::kHangUp:
      session.HangUp();
      break;
    case Ending::kSighup:
      kill(session.pid(), SIGHUP);
      break;
    case Ending::kSigterm:
      kill(session.pid(), SIGTERM);
      break;
  }
}

// The map sorts by name, so two results compare with == whatever order the directory lists its
// files in.
std::map<std::string, std::string> RecordsAndMail(const std::string& lord_dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(lord_dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "player.dat" || name.rfind("mail", 0) == 0) {
      files[name] = ReadFile(entry.path().string());
    }
  }
  return files;
}

std::optional<int> FinishRun(PtySession& session) {
  // Each round waits for an exit or a key prompt, presses Enter and gives the program a moment to
  // answer. Twenty rounds of at most 600 ms and the last wait make about 17 seconds in all.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::optional<int> code = session.TryWaitExitOrKeyWait(milliseconds(300))) return code;
    session.Send("\r");
    session.WaitForAnswer(milliseconds(300));
  }
  return session.TryWaitExit(milliseconds(5000));
}

std::optional<int> RunVisit(const PtyOptions& options, std::string_view keys, std::string* seen) {
  PtySession session(options);
  if (!session.WaitForPlain(kWalkShown)) {
    // The run goes on after this failure, so `seen` and the exit code are still filled in for the
    // test's messages.
    ADD_FAILURE() << "no walk screen in " << Printable(Tail(Seen(session)));
  }
  session.Send(keys);
  std::optional<int> code = session.TryWaitExit(milliseconds(30000));
  // The keys alone did not end the run in 30 seconds, so it is probably pausing: Enter is tried
  // next.
  if (!code) code = FinishRun(session);
  *seen = Seen(session);
  return code;
}

std::string Seen(PtySession& session) {
  return StripAnsi(session.Output()) + "\n--- stderr ---\n" + session.Stderr();
}

// A text no longer than `size` comes back whole; one of 700 bytes loses its first 100 at the
// default size.
std::string Tail(std::string_view text, size_t size) {
  return std::string(text.size() > size ? text.substr(text.size() - size) : text);
}

std::string ControlBytesIn(std::string_view text) {
  std::string found;
  // Unsigned, so that bytes from 128 up, such as DOS letters, do not turn negative and pass for
  // control bytes.
  for (unsigned char c : text) {
    if (c < 32 || c == 127) found += Printable(std::string(1, static_cast<char>(c)));
  }
  return found;
}

std::string ControlBytesInLordFiles(const CallerWorld& world) {
  std::string report;
  const std::string players = ReadFile(world.Lord("player.dat"));
  // The condition leaves out an incomplete record at the end of the file.
  for (size_t i = 0; (i + 1) * lord::kRecordSize <= players.size(); ++i) {
    const std::string name = RecordAt(players, i).Name;
    if (!ControlBytesIn(name).empty()) {
      report += "name of record " + std::to_string(i) + ": " + Printable(name) + "\n";
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(world.lord)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("mail", 0) != 0 || !entry.is_regular_file()) continue;
    const std::string text = ReadFile(entry.path().string());
    size_t start = 0;
    while (start < text.size()) {
      // Only the pair ends a line, so a lone CR or LF stays inside it and is reported as a control
      // byte. A last line without the pair runs to the end of the text.
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + start, end - start);
      if (!ControlBytesIn(line).empty()) report += file + ": " + Printable(line) + "\n";
      // After an unterminated last line this lies past the end of the text, which ends the loop.
      start = end + 2;
    }
  }
  return report;
}

}  // namespace tusk::test_support
