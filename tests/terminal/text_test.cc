/*
 * Drives the text and input helpers through a ScriptedTerminal, which hands out queued keys and
 * records what is written to the caller and to the local screen in separate strings. The expected
 * strings spell a colour change as its backtick code and a cleared local screen as a form feed.
 * Once the keys run out or CutBy is called the terminal is cut: waits then return the safe answer
 * passed to them, and writes leave no trace. The number rule is checked here too, without a
 * terminal.
 */
#include "terminal/text.h"

#include <gtest/gtest.h>

#include "doubles/scripted_terminal.h"
#include "platform/errors.h"
#include "platform/number_rule.h"

namespace tusk::terminal {
namespace {

// What a coded text becomes on the terminal, in the scripted terminal's
// notation: every colour change as a code, text as it is.
struct ColourCase {
  const char* text;
  const char* written;
};

TEST(ColourDecoding, WritesPiecesAndColourChanges) {
  // In this notation a decoded colour change looks just like its source, so each expected string
  // is the text plus a line end. That a code really becomes a colour piece is checked through
  // DecodeColours in the next test.
  const ColourCase cases[] = {
      {"`0(`#H`0)`2it the gambling table", "`0(`#H`0)`2it the gambling table\n"},
      {"`2  Your Move, `0", "`2  Your Move, `0\n"},  // a code at the end writes nothing more
      {"`2`4red", "`2`4red\n"},                      // two codes in a row
      {"plain text", "plain text\n"},
      {"", "\n"},
      {"50`x off", "50`x off\n"},        // not a code character: shown as it is
      {"ends with `", "ends with `\n"},  // a backtick at the very end
      {"``2", "``2\n"},                  // a stray backtick before a code
      {"`%`$`#`@`!`9`1", "`%`$`#`@`!`9`1\n"},
  };
  for (const ColourCase& c : cases) {
    ScriptedTerminal term;
    WriteCodedLine(term, c.text);
    EXPECT_EQ(term.output, c.written) << "text: " << c.text;
  }
}

TEST(ColourDecoding, CodesSelectTheirColours) {
  // The digit 0 means colour 10, not 0, and the punctuation codes run on from 11 to 15. Both
  // directions are checked, so the two mappings must change together.
  const std::pair<char, int> codes[] = {{'1', 1},  {'9', 9},  {'0', 10}, {'!', 11},
                                        {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15}};
  for (auto [code, colour] : codes) {
    EXPECT_EQ(ColourOfCode(code), colour) << code;
    EXPECT_EQ(CodeOfColour(colour), code) << colour;
  }
  EXPECT_EQ(ColourOfCode('x'), -1);
  EXPECT_EQ(ColourOfCode('\0'), -1);

  std::vector<CodedPiece> pieces = DecodeColours("`0(`#H");
  // Stops the test here on a wrong count, since the lines below index up to piece 3.
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_TRUE(pieces[0].is_colour);
  EXPECT_EQ(pieces[0].colour, 10);
  EXPECT_EQ(pieces[1].text, "(");
  EXPECT_EQ(pieces[2].colour, 13);
  EXPECT_EQ(pieces[3].text, "H");
}

TEST(ColourDecoding, LineAndPromptOperations) {
  ScriptedTerminal term;
  WriteCoded(term, "`2Prompt ");
  BlankLine(term);
  // One of the two spaces ends the prompt; the other is the one BlankLine writes before its line
  // end.
  EXPECT_EQ(term.output, "`2Prompt  \n");
}

TEST(NumberRule, ReadsTheTextAsTheDesignSays) {
  // Leading spaces are skipped, but a tab, a trailing space or any other stray character makes the
  // whole text 0. The sign comes before the $ of a hexadecimal number, so -$10 is -16. A value
  // outside 32 bits signed also gives 0 and does not wrap: $FFFFFFFF is not -1. A result of 0
  // therefore does not tell a typed 0 from a bad text.
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12},
      {"   12", 12},
      {"12 ", 0},
      {"-5", -5},
      {"+7", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"", 0},
      {" ", 0},
      {"abc", 0},
      {"12x", 0},
      {"12345678901", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", INT32_MIN},
      {"$", 0},
      {"-", 0},
      {"$FFFFFFFF", 0},
      {"$7FFFFFFF", INT32_MAX},
      {"1 2", 0},
      {"\t12", 0},
      {"0", 0},
      {"007", 7},
  };
  for (auto [text, value] : cases) EXPECT_EQ(platform::NumberOf(text), value) << '"' << text << '"';
}

struct LineCase {
  const char* name;
  std::vector<int> keys;
  const char* returned;
  const char* echoed;  // after the colour change ReadLine makes
};

TEST(LineInput, EchoAndEditing) {
  // A backspace steps back, writes a space over the character and steps back again, hence \b \b;
  // with nothing typed it echoes nothing. Keys 5, 24, 4 and 19 are dropped, while another control
  // key such as 1 is both stored and echoed as a dot.
  const LineCase cases[] = {
      {"plain", {'h', 'i', 13}, "hi", "hi\n"},
      {"backspace", {'a', 'b', 8, 'c', 13}, "ac", "ab\b \bc\n"},
      {"backspace on empty line", {8, 8, 'x', 13}, "x", "x\n"},
      {"escape is a dot", {'a', 27, 13}, "a.", "a.\n"},
      {"cursor keys type nothing", {'a', 5, 24, 4, 19, 'b', 13}, "ab", "ab\n"},
      {"a control key is a dot", {'x', 1, 13}, "x.", "x.\n"},
      {"a byte above 127 is a dot", {0xe9, 0xff, 13}, "..", "..\n"},
      {"DEL as a key is a dot", {127, 13}, ".", ".\n"},
      {"tab is kept", {'a', 9, 'b', 13}, "a\tb", "a\tb\n"},
      {"empty", {13}, "", "\n"},
  };
  for (const LineCase& c : cases) {
    ScriptedTerminal term;
    for (int key : c.keys) term.AddKey(key);
    EXPECT_EQ(ReadLine(term, ""), c.returned) << c.name;
    // ReadLine switches to colour 15 before it echoes, which puts the `% in front.
    EXPECT_EQ(term.output, std::string("`%") + c.echoed) << c.name;
  }
}

TEST(LineInput, SemicolonsQueueTheRestForLaterLines) {
  ScriptedTerminal term("12;34;;5\r");
  EXPECT_EQ(ReadLine(term, ""), "12");
  // One Enter ended the whole input, so the next three lines must come from the queue and leave
  // this count unchanged. The two semicolons in a row yield an empty line between 34 and 5.
  int keys_after_first = term.keys_read;
  term.output.clear();
  EXPECT_EQ(ReadLine(term, ""), "34");
  EXPECT_EQ(term.output, "`%34\n");  // echoed, without reading a key
  EXPECT_EQ(ReadLine(term, ""), "");
  EXPECT_EQ(ReadLine(term, ""), "5");
  EXPECT_EQ(term.keys_read, keys_after_first);
  // The queue is empty now: the next line reads keys again.
  term.AddKeys("9\r");
  EXPECT_EQ(ReadLine(term, ""), "9");
}

TEST(LineInput, LongLinesStopAt255Characters) {
  ScriptedTerminal term(std::string(300, 'x') + "\r");
  EXPECT_EQ(ReadLine(term, "").size(), 255u);
}

TEST(Pauses, AnyKeyContinuesAndIsNotShown) {
  for (int key : {13, 27, static_cast<int>('q')}) {
    ScriptedTerminal more;
    more.AddKey(key);
    WaitMore(more);
    // The pauses differ only in their ending: a space and one line end here, no space and two line
    // ends for WaitMoreLine.
    EXPECT_EQ(more.output, "`2<`0MORE`2> \n");
    ScriptedTerminal more_line;
    more_line.AddKey(key);
    WaitMoreLine(more_line);
    EXPECT_EQ(more_line.output, "`2<`0MORE`2>\n\n");
  }
}

// The argument of ReadKey is its safe answer, used only when no key can be had. The first call
// gets the queued a; the second finds the queue empty, returns S and marks the terminal as cut by
// a hang-up.
TEST(Cut, EveryWaitAfterItGivesItsSafeAnswerAndNothingIsShown) {
  ScriptedTerminal term("a");
  EXPECT_EQ(term.ReadKey('S'), 'a');
  EXPECT_FALSE(term.Cut());
  term.WriteText("before");
  // The keys run out: the caller has hung up.
  EXPECT_EQ(term.ReadKey('S'), 'S');
  EXPECT_TRUE(term.keys_ran_out);
  // Must hold before Cut() is dereferenced on the next line.
  ASSERT_TRUE(term.Cut());
  EXPECT_EQ(term.Cut()->reason, platform::EndReason::kHangUp);
  const int keys_read = term.keys_read;
  EXPECT_EQ(ReadUpperAnswerKey(term, 'N'), 'N');
  EXPECT_EQ(ReadLine(term, "0"), "0");
  WaitMore(term);
  WaitMoreLine(term);
  term.WriteTextLine("after");
  term.ClearScreen();
  term.SetColour(4);
  term.WatchCaller();  // no caller to watch, and no request to stop
  EXPECT_EQ(term.output, "before");
  EXPECT_EQ(term.keys_read, keys_read);
}

TEST(Cut, TakesNoKeyTypedAheadAndNoHeldBackLine) {
  ScriptedTerminal term("5;6\r");
  term.AddKeys("Q");
  // Leaves the 6 held back and the Q unread, so that both sources have something to offer when the
  // cut comes.
  EXPECT_EQ(ReadLine(term, "0"), "5");
  term.CutBy(platform::RunEnd{0, platform::EndReason::kTimeLimit});
  EXPECT_EQ(ReadLine(term, "0"), "0");  // not the held-back "6"
  EXPECT_EQ(term.ReadKey('L'), 'L');    // not the Q typed ahead
  EXPECT_EQ(term.Cut()->reason, platform::EndReason::kTimeLimit);
  term.CutBy(platform::RunEnd{0, platform::EndReason::kHangUp});  // the first cut is the one
  EXPECT_EQ(term.Cut()->reason, platform::EndReason::kTimeLimit);
}

TEST(Cut, ALineItBreaksOffIsTheSafeLineNotWhatWasTyped) {
  ScriptedTerminal term("500");
  EXPECT_EQ(ReadLine(term, "0"), "0");
  EXPECT_TRUE(term.Cut());
}

TEST(Cut, ALoopThatNoSafeAnswerLeavesEndsTheRun) {
  ScriptedTerminal term;
  int answers = 0;
  try {
    // Nothing in the loop looks at the answer, so only the exception can end it. The call after
    // the last permitted safe answer throws before the increment, which is why the count equals
    // kMostSafeAnswers exactly.
    for (;;) {
      term.ReadKey('x');
      ++answers;
    }
  } catch (const platform::RunEnd& end) {
    EXPECT_EQ(end.reason, platform::EndReason::kHangUp);
  }
  EXPECT_EQ(answers, kMostSafeAnswers);
}

TEST(UpperCase, OnlyLettersAToZ) {
  // Byte 84 hex is a lower-case letter in CP437, yet it stays as it is.
  EXPECT_EQ(UpperCaseText("abz AZ 09 `!\x84"), "ABZ AZ 09 `!\x84");
}

TEST(ShownText, ControlBytesBecomeDotsAndColourCodesStay) {
  EXPECT_EQ(ShownText("`2Bob"), "`2Bob");
  // With its escape byte turned into a dot, the rest of the clear-screen sequence is shown as
  // ordinary text. Each control byte gives one dot, so the length is kept.
  EXPECT_EQ(ShownText("\x1b[2JBob"), ".[2JBob");
  EXPECT_EQ(ShownText("a\r\nb\x7f\x07"), "a..b..");
  EXPECT_EQ(ShownText("\x80\xe9"), "\x80\xe9");  // CP437 letters are not controls
}

TEST(LocalConsole, WritesOnlyToTheLocalScreen) {
  ScriptedTerminal term("x");
  WriteLocalCodedLine(term, "`2Setup `%menu");
  WriteLocalLine(term, "`2 is not a code here");
  WriteLocalLine(term, "");
  ClearLocalScreen(term);
  EXPECT_EQ(ReadLocalKey(term), 'x');
  // WriteLocalLine does not decode, so its `2 is plain text, unlike the one WriteLocalCodedLine
  // handles.
  EXPECT_EQ(term.local_output, "`2Setup `%menu\n`2 is not a code here\n\n\f");
  EXPECT_EQ(term.output, "");
}

TEST(ScreenHelpers, ABlankLineHoldsASpaceAnEmptyLineNothing) {
  ScriptedTerminal term;
  // WriteScreen must give the same output as the single calls below: kBlankLine matches BlankLine,
  // a space and a line end, and kEmptyLine matches EmptyLine, a line end alone.
  WriteScreen(term, {"`2one", kBlankLine, "two", kEmptyLine, "three"});
  EXPECT_EQ(term.output, "`2one\n \ntwo\n\nthree\n");
  ScriptedTerminal same;
  WriteCodedLine(same, "`2one");
  BlankLine(same);
  WriteCodedLine(same, "two");
  EmptyLine(same);
  WriteCodedLine(same, "three");
  EXPECT_EQ(same.output, term.output);
  ScriptedTerminal local;
  WriteLocalScreen(local, {"`2a", kBlankLine, kEmptyLine});
  EXPECT_EQ(local.local_output, "`2a\n \n\n");
}

TEST(ScreenHelpers, KeysInUpperCaseAndAsEchoed) {
  // The brace directly follows z in ASCII, so it catches a range that reaches one too far; 200
  // checks that keys above 127 pass unchanged.
  const std::pair<int, int> upper[] = {
      {'a', 'A'}, {'z', 'Z'}, {'Q', 'Q'}, {'1', '1'}, {kKeyEnter, kKeyEnter},
      {200, 200}, {'{', '{'}};
  for (auto [key, want] : upper) EXPECT_EQ(UpperKey(key), want) << key;
  ScriptedTerminal term("y");
  EXPECT_EQ(ReadUpperKey(term, 'N'), 'Y');
  EXPECT_EQ(KeyEcho('y'), "y");
  EXPECT_EQ(KeyEcho(kKeyEnter), ".");
  EXPECT_EQ(KeyEcho(127), ".");
}

}  // namespace
}  // namespace tusk::terminal
