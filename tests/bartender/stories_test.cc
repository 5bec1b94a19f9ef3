/*
 * Holds the bartender's stories against a table of their expected shapes, then listens to one
 * being told. Stories gives the list in menu order, FindStory looks one up by key, and TellStory
 * prints its paragraphs with their empty lines and pauses. The table in kShapes drives the checks
 * of menu and layout, so a change to a story's line breaks, pauses or opening and closing lines
 * must be made there as well.
 */
#include "bartender/stories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "doubles/scripted_terminal.h"
#include "terminal/text.h"

namespace tusk::bartender {
namespace {

// The shape every story must have.
struct Shape {
  // An int like the terminal's key codes, since FindStory is also asked about special keys such as
  // Enter.
  int key;
  std::string title;
  std::vector<size_t> lines_per_paragraph;
  std::vector<size_t> pauses_after;  // paragraph numbers, from 1
  std::string first_line;
  std::string last_line;
  // Stated separately from the counts per paragraph, so that the table can be checked against
  // itself: for Halder 6 + 5 + 3 + 6 + 2 + 1 + 3 + 2 = 28.
  size_t total_lines;
};

const Shape kShapes[] = {
    {'H',
     "Halder's Story",
     {6, 5, 3, 6, 2, 1, 3, 2},
     {3, 8},
     "`2   Halder was born in Devonshire.  His parents were both",
     "or hurt the gentle Barak.",
     28},
    {'T',
     "The Barak Life",
     {5},
     {1},
     "   `2My child, you seem interested in Barak.  Well, everyone",
     "either.",
     5},
    {'A',
     "Aragorn vs. Olodrin",
     {2, 3, 9, 5, 2, 3, 3, 2, 2, 3},
     {4, 5, 9, 10},
     "   `0It all really started on a warm summer day.  But it's",
     "Caspian now.  But that's another story.",
     34},
    {'C',
     "Chance's Exile",
     {3, 3, 6, 3, 9, 1, 5, 7},
     {3, 6, 8},
     "   `2Chance.  Now there's a fine man.  And an even finer",
     "a nice bar.... and a nice daughter!",
     37},
};

// The characters a line shows: the text without its colour codes.
std::string ShownCharacters(std::string_view line) {
  // Widths must be measured on this text: "`2My" takes four characters in the source but shows
  // two.
  std::string shown;
  for (const terminal::CodedPiece& piece : terminal::DecodeColours(line)) {
    if (!piece.is_colour) shown += piece.text;
  }
  return shown;
}

bool StartsWithColour(std::string_view line) {
  // The length is tested first because line[1] is read afterwards. A backtick alone is not enough;
  // the character after it must stand for a colour.
  return line.size() >= 2 && line[0] == '`' && terminal::ColourOfCode(line[1]) > 0;
}

TEST(Stories, TheMenuOffersTheFourInOrder) {
  const std::vector<Story>& stories = Stories();
  ASSERT_EQ(stories.size(), std::size(kShapes));
  for (size_t i = 0; i < stories.size(); ++i) {
    EXPECT_EQ(stories[i].key, kShapes[i].key);
    EXPECT_EQ(stories[i].title, kShapes[i].title);
    // Comparing addresses requires FindStory to point into the very list that Stories returns, not
    // to a copy.
    EXPECT_EQ(FindStory(kShapes[i].key), &stories[i]);
    // "(H)alder's Story": the key in brackets, then the rest of the title.
    EXPECT_EQ(ShownCharacters(stories[i].menu_line),
              "     (" + kShapes[i].title.substr(0, 1) + ")" + kShapes[i].title.substr(1));
  }
  // The lookup is exact: 'h' finds nothing although 'H' does, so a caller that accepts both cases
  // must change the key to upper case first.
  for (int key : {0, int{'h'}, int{'X'}, int{'B'}, terminal::kKeyEnter})
    EXPECT_EQ(FindStory(key), nullptr) << key;
}

TEST(Stories, EachHasItsShape) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.title);
    const Story* story = FindStory(shape.key);
    ASSERT_NE(story, nullptr);
    // The loop below uses p as index into both lists, so a different number of paragraphs has to
    // stop the test here.
    ASSERT_EQ(story->paragraphs.size(), shape.lines_per_paragraph.size());
    size_t total = 0;
    for (size_t p = 0; p < story->paragraphs.size(); ++p) {
      SCOPED_TRACE("paragraph " + std::to_string(p + 1));
      const StoryParagraph& paragraph = story->paragraphs[p];
      EXPECT_EQ(paragraph.lines.size(), shape.lines_per_paragraph[p]);
      // Paragraph numbers in the table count from 1 while p counts from 0, hence p + 1.
      const bool pause = std::find(shape.pauses_after.begin(), shape.pauses_after.end(), p + 1) !=
                         shape.pauses_after.end();
      EXPECT_EQ(paragraph.pause_after, pause);
      // The Aragorn story sets its last paragraph apart with two empty lines.
      const bool set_apart = shape.key == 'A' && p + 1 == story->paragraphs.size();
      // The first paragraph gets no empty line of its own; the space above it is left to whoever
      // starts the story.
      EXPECT_EQ(paragraph.empty_lines_before, p == 0 ? 0 : set_apart ? 2 : 1);
      for (size_t l = 0; l < paragraph.lines.size(); ++l) {
        std::string_view line = paragraph.lines[l];
        SCOPED_TRACE(std::string(line));
        EXPECT_LE(ShownCharacters(line).size(), 69u);
        EXPECT_NE(ShownCharacters(line).find_first_not_of(' '), std::string::npos);
        EXPECT_NE(line.back(), ' ');
        if (l == 0) {
          // Three spaces, before or after the paragraph's colour.
          const bool before =
              line.starts_with("   ") && StartsWithColour(line.substr(3)) && line[5] != ' ';
          const bool after =
              StartsWithColour(line) && line.substr(2).starts_with("   ") && line[5] != ' ';
          // In both forms three spaces and a two-character colour code fill positions 0 to 4, so
          // position 5 must hold the first letter. A fourth space there would fail.
          EXPECT_TRUE(before || after);
        } else {
          EXPECT_NE(line.front(), ' ');
        }
      }
      total += paragraph.lines.size();
    }
    EXPECT_EQ(total, shape.total_lines);
    EXPECT_EQ(std::accumulate(shape.lines_per_paragraph.begin(), shape.lines_per_paragraph.end(),
                              size_t{0}),
              shape.total_lines);
    EXPECT_EQ(story->paragraphs.front().lines.front(), shape.first_line);
    EXPECT_EQ(story->paragraphs.back().lines.back(), shape.last_line);
  }
}

TEST(Stories, ToldWithEmptyLinesBetweenParagraphsAndPauses) {
  // One key for each of the story's four pauses, after paragraphs 4, 5, 9 and 10. The last one
  // comes at the very end, so the closing lines stay on screen until a key is pressed.
  terminal::ScriptedTerminal term("abcd");
  TellStory(term, *FindStory('A'));
  EXPECT_EQ(term.keys_read, 4);
  EXPECT_FALSE(term.keys_ran_out);
  const std::string& out = term.output;
  EXPECT_TRUE(
      out.starts_with("   `0It all really started on a warm summer day.  But it's\n"
                      "a tale about a girl, as the best tales always are.\n"
                      "\n"
                      "   `2Her name"))
      << out;
  // After a pause the next paragraph still gets its empty line; the last
  // gets two.
  EXPECT_NE(out.find("in front of the beast.\n`2<`0MORE`2>\n\n\n`0   He had no sword"),
            std::string::npos)
      << out;
  // The pause itself ends with two newlines and the last paragraph adds its two empty lines, which
  // makes four in a row. After the earlier pause it is 2 + 1 = 3.
  EXPECT_NE(out.find("own two eyes.\n`2<`0MORE`2>\n\n\n\n   `0And the girl?"), std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("Caspian now.  But that's another story.\n`2<`0MORE`2>\n\n")) << out;
  EXPECT_EQ(out.find(" \n"), std::string::npos) << "empty lines hold no space";
}

}  // namespace
}  // namespace tusk::bartender
