/*
 * Runs the talk as a loop of turns: check the glass, read a line, find it in the keyword table and
 * give that row's reply. Every reply returns a Next, and a kLeave from a glass check or a reply
 * passes up through Turn to end the loop in TalkToBartender. The coins and the caller's record are
 * held by reference, so drinks and lost hit points reach the visit at once, while the glass level
 * lasts only for this talk. A destructor logs the coins spent however the talk ends.
 */
#include "bartender/conversation.h"

#include <array>
#include <string>
#include <string_view>

#include "bartender/drinks.h"
#include "bartender/stories.h"
#include "terminal/text.h"
#include "visit/safe_answers.h"

namespace tusk::bartender {
namespace {

using terminal::BlankLine;
using terminal::WaitMoreLine;
using terminal::WriteCoded;
using terminal::WriteCodedLine;

// One seat at the table.
struct Conversation {
  terminal::Terminal& term;
  lord::PlayerRecord& caller;
  int32_t& BartenderBalance;  // the visit's coins: each drink leaves them as it is paid
  // Starting at 0 means the first turn's glass check finds an empty glass, before the caller is
  // asked anything.
  DrinkLevel Level = 0;       // what is left in his glass
};

// What follows a step: kTurn asks for another line, kLeave ends the talk.
enum class Next { kTurn, kLeave };

// Selects the case in Answer. A value without a case there would say nothing and go on to the next
// turn.
enum class Reply {
  kHelp,      // says the help text, then testing goes on
  kLine,      // says `line` and pauses
  kGreeting,  // `line` and the caller's name
  kSwearing,  // `line`, and he strikes the caller
  kVelisaTalk,
  kWitchTalk,
  kCheat,  // `line`, no pause
  kStories,
  kLeave,
};

// `line` stays empty where the reply brings its own text, as the help, the long talks and the
// stories do.
struct KeywordRow {
  std::array<std::string_view, 2> keywords;  // either one matches; "" is none
  Reply reply;
  std::string_view line;
};

// Tested in this order on the line in capitals, each keyword anywhere in it.
constexpr KeywordRow kKeywordTable[] = {
    {{"HELP", "?"}, Reply::kHelp, ""},
    {{"LORD", "LEGEND"},
     Reply::kLine,
     "`2That's an interesting concept.  But have you heard of Gloamreach?"},
    {{"VIOL", ""}, Reply::kLine, "`2Turgon's daughter is almost beautiful as Velisa Thorn."},
    {{"DRAG", ""}, Reply::kLine, "`2I don't think you could take him on..."},
    {{"SETH", ""}, Reply::kLine, "`2Seth Able?  The man with the angelic voice."},
    {{"GOD", ""}, Reply::kLine, "`2Velisa Thorn is a god."},
    {{"HELLO", ""}, Reply::kGreeting, "`2Greetings, "},
    {{"FUCK", "SHIT"},
     Reply::kSwearing,
     "`2Tuskgrave stands up and strikes you down!  You lose two hit points!"},
    {{"VELI", ""}, Reply::kVelisaTalk, ""},
    {{"WITCH", ""}, Reply::kWitchTalk, ""},
    {{"CHEAT", "TRICK"},
     Reply::kCheat,
     "`0\"`2What?  Me Cheat?  I can't even spell VELISA right!`0\""},
    {{"HIST", "STOR"}, Reply::kStories, ""},
    {{"EXI", "QUIT"}, Reply::kLeave, ""},
};

constexpr terminal::ScreenLines kHelpLines = {
    "`2Well...  Most people like to ask about beautiful women.",
    "`2Or how to cheat...",
    "`2But most like to chat about the history of this place.",
};

// The word that makes him show the caller the door, as typed.
constexpr std::string_view kRudeWord = "EATME";

// The swearing row's text says "two" in words, so the two have to change together.
constexpr int16_t kSwearingPenalty = 2;

// One step of a long talk: a blank line and `line`, then in this order a
// pause, a glass check, what he drinks, and a pause.
struct TalkStep {
  std::string_view line;
  bool pause_after_line = false;
  bool glass_check = false;
  // Zero leaves the glass as it was.
  DrinkLevel drinks = 0;
  bool pause_at_end = false;
};

// He drinks 45 in all, in three gulps of 15. The first needs no check of its own, because Turn
// checked the glass just before the line was read.
const TalkStep kVelisaTalk[] = {
    {.line = "`0\"`2So... You wanna know about Velisa Thorn, eh, child?`0\""},
    {.line = "`2Tuskgrave takes a monstrous gulp of the murky liquid.", .drinks = 15},
    {.line = "`2Well, she certainly is a BABE...", .glass_check = true, .drinks = 15},
    {.line = "`2And I guess you could call her SEXY... or FOXY...",
     .glass_check = true,
     .drinks = 15},
    {.line = "`2But don't call her UGLY or DUNG!", .pause_after_line = true},
};

// The gulps grow from 5 to 76 and come to 216. Each one after the first has a glass check ahead of
// it, so the talk can break off at any of six steps.
const TalkStep kWitchTalk[] = {
    {.line = "`0\"`2So... You wanna know about the Old Witch?`0\""},
    {.line = "`2Tuskgrave takes a sip of the murky liquid.", .drinks = 5},
    {.line = "`2Hmmm... standard curses take a chunk off your defense.",
     .glass_check = true,
     .drinks = 10,
     .pause_at_end = true},
    {.line = "`2And mind fries are strength takers-away.",
     .pause_after_line = true,
     .glass_check = true,
     .drinks = 15},
    {.line = "`2But the dwarfing is both... but stronger than either one!",
     .pause_after_line = true,
     .glass_check = true,
     .drinks = 25},
    {.line = "`2The Abandonment?  Huh?", .glass_check = true, .drinks = 35},
    {.line = "`2Let me think about this....",
     .pause_after_line = true,
     .glass_check = true,
     .drinks = 50},
    {.line = "`2It just leaves you alone, I think... maybe another drink would help.",
     .pause_after_line = true,
     .glass_check = true,
     .drinks = 76},
    {.line = "`2Something about getting killed by higher levels...", .pause_after_line = true},
};

// Searching for an empty text succeeds at position 0 of any line. Without the first test, the VIOL
// row's empty second keyword would answer nearly everything typed.
bool Contains(std::string_view line, std::string_view keyword) {
  return !keyword.empty() && line.find(keyword) != std::string_view::npos;
}

// The keywords are in capitals, so the line must be too. Parts of words count: "dragon" matches
// DRAG.
bool Matches(const KeywordRow& row, std::string_view upper_line) {
  return Contains(upper_line, row.keywords[0]) || Contains(upper_line, row.keywords[1]);
}

// The glass check: false when the caller leaves the table.
bool GlassHolds(Conversation& talk) {
  // The result is stored even when it is kLeaveTable, which is no amount of drink, so a caller
  // that gets false must leave without calling Drink.
  talk.Level = CheckGlass(talk.term, talk.Level, talk.BartenderBalance);
  return talk.Level != kLeaveTable;
}

void Drink(Conversation& talk, DrinkLevel amount) {
  // Stops at an empty glass: 20 less 15 leaves 5, but 10 less 15 leaves 0.
  talk.Level = talk.Level < amount ? 0 : static_cast<DrinkLevel>(talk.Level - amount);
}

// Taking the array by reference lets the compiler work out its length, so steps can be added to a
// talk without a count to keep.
template <size_t N>
Next LongTalk(Conversation& talk, const TalkStep (&steps)[N]) {
  for (const TalkStep& step : steps) {
    BlankLine(talk.term);
    WriteCodedLine(talk.term, step.line);
    if (step.pause_after_line) WaitMoreLine(talk.term);
    // Leaving here skips this step's drink and all the steps after it.
    if (step.glass_check && !GlassHolds(talk)) return Next::kLeave;
    Drink(talk, step.drinks);
    if (step.pause_at_end) WaitMoreLine(talk.term);
  }
  return Next::kTurn;
}

Next StoryTime(Conversation& talk) {
  terminal::Terminal& term = talk.term;
  terminal::EmptyLine(term);
  WriteCodedLine(term, "`2I like stories too.  But first, a drink!");
  WaitMoreLine(term);
  // Whatever was left, a story costs a fresh drink.
  talk.Level = 0;
  if (!GlassHolds(talk)) return Next::kLeave;

  term.ClearScreen();
  WriteCodedLine(term, "`2I know lots of stories!");
  terminal::EmptyLine(term);
  for (const Story& story : Stories()) WriteCodedLine(term, story.menu_line);
  terminal::EmptyLine(term);
  WriteCoded(term, "`2Pick a story, my child: ");
  // A key that belongs to no story gives null, and the turn ends without one, although the fresh
  // drink came before the menu.
  if (const Story* story =
          FindStory(terminal::ReadUpperKey(term, visit::SafeKey(visit::Prompt::kPickStory)))) {
    term.ClearScreen();
    TellStory(term, *story);
  }
  return Next::kTurn;
}

// A one-line answer: a blank line first, as every answer has.
void Say(terminal::Terminal& term, std::string_view line) {
  BlankLine(term);
  WriteCodedLine(term, line);
}

Next Answer(Conversation& talk, const KeywordRow& row) {
  terminal::Terminal& term = talk.term;
  switch (row.reply) {
    case Reply::kHelp:
      BlankLine(term);
      terminal::WriteScreen(term, kHelpLines);
      WaitMoreLine(term);
      return Next::kTurn;
    case Reply::kLine:
      Say(term, row.line);
      WaitMoreLine(term);
      return Next::kTurn;
    case Reply::kGreeting:
      Say(term, std::string(row.line) + terminal::ShownText(talk.caller.Name));
      WaitMoreLine(term);
      return Next::kTurn;
    case Reply::kSwearing:
      Say(term, row.line);
      // Only a caller with more than 2 hit points is hurt, so the blow never kills: 3 becomes 1,
      // and 2 stays 2.
      if (talk.caller.HitPoints > kSwearingPenalty) {
        talk.caller.HitPoints = static_cast<int16_t>(talk.caller.HitPoints - kSwearingPenalty);
      }
      WaitMoreLine(term);
      return Next::kTurn;
    case Reply::kVelisaTalk:
      return LongTalk(talk, kVelisaTalk);
    case Reply::kWitchTalk:
      return LongTalk(talk, kWitchTalk);
    case Reply::kCheat:
      Say(term, row.line);
      BlankLine(term);
      return Next::kTurn;
    case Reply::kStories:
      return StoryTime(talk);
    case Reply::kLeave:
      return Next::kLeave;
  }
  return Next::kTurn;
}

// Returns the line as typed, not in capitals, because Turn compares it with kRudeWord exactly.
std::string AskForRequest(terminal::Terminal& term) {
  BlankLine(term);
  WriteCodedLine(term, "`2Tuskgrave nurses his drink, waiting for your next request.");
  WriteCoded(term, "`0] ");
  term.SetColour(15);
  std::string line = terminal::ReadLine(term, visit::SafeLine(visit::Prompt::kBartenderLine));
  BlankLine(term);
  return line;
}

Next Turn(Conversation& talk) {
  if (!GlassHolds(talk)) return Next::kLeave;
  const std::string typed = AskForRequest(talk.term);
  const std::string upper = terminal::UpperCaseText(typed);
  // The first matching row wins, so "a story about Violet" gets the VIOL answer and no story. Help
  // is the exception: "help, Violet" shows the help text and then the VIOL line, and a lone "?"
  // shows the help and then the confused look.
  for (const KeywordRow& row : kKeywordTable) {
    if (!Matches(row, upper)) continue;
    Next next = Answer(talk, row);
    // Help answers and lets the other rows have their say too.
    if (row.reply != Reply::kHelp) return next;
  }
  // An empty line matches no keyword, so it always gets here and ends the talk.
  if (typed.empty()) return Next::kLeave;
  Say(talk.term, "`2Tuskgrave looks confused.");
  // Only the exact capitals end the talk. "eatme" gets the same confused look, but the talk goes
  // on.
  return typed == kRudeWord ? Next::kLeave : Next::kTurn;
}

}  // namespace

void TalkToBartender(visit::Visit& visit) {
  // Taken before the first drink, so that the difference at the end is what was spent: 500 before
  // and 380 after logs 120.
  const int32_t before = visit.CoinBalance;
  Conversation talk{visit.term, visit.Caller(), visit.CoinBalance};
  // What was drunk is logged however the talk ends, a visit cut short too.
  struct LogSpent {
    visit::Visit& visit;
    int32_t before;
    ~LogSpent() {
      // An exception that left this destructor would end the program, so a failure to log is
      // dropped.
      try {
        visit::LogEvent<visit::Event::kBartender>(visit, before - visit.CoinBalance);
      } catch (...) {
      }
    }
  } log_spent{visit, before};
  terminal::Terminal& term = visit.term;
  // The logger above is already in place, so a visit cut short at this first pause is logged too.
  term.ClearScreen();
  WriteCodedLine(term, "`2You timidly approach Tuskgrave, who is currently nursing a beer");
  WriteCodedLine(term, "in the corner.  He takes one last gulp, and motions for you to");
  WriteCodedLine(term, "take a seat.");
  WaitMoreLine(term);
  term.ClearScreen();
  // The body is empty because Turn does all the work. The loop ends on kLeave or on an exception
  // such as RunEnd.
  while (Turn(talk) == Next::kTurn) {
  }
}

}  // namespace tusk::bartender
