/*
 * Keeps four tales as tables of coded text and says a chosen one on a terminal. One builder
 * function for each tale returns its key, title, menu line and paragraphs; Stories() runs the
 * builders on its first call and hands out that same list afterwards. A typed capital goes through
 * FindStory, which gives a pointer into the list or null, and a non-null result can be passed on
 * to TellStory, which takes a reference. The list does not change once built, so those pointers,
 * and the views of string literals inside it, stay good until the program ends.
 */
#include "bartender/stories.h"

#include "terminal/text.h"

namespace tusk::bartender {
namespace {

// Each paragraph's first line carries its colour; the lines after it keep
// that colour. At most 69 characters of text a line.

Story HaldersStory() {
  // The values follow the member order of Story: key, title, menu line, paragraphs. The named
  // members of a paragraph must also keep their declared order, or the code won't compile. Only
  // the first paragraph sets empty_lines_before to 0; the others leave it out and get the default
  // of one empty line. The pauses cut the tale into two stretches: three paragraphs with two empty
  // lines between them make 16 lines, then five paragraphs with an empty line before each make 19.
  // Moving a pause_after or adding lines changes how much scrolls by at once.
  return {
      'H',
      "Halder's Story",
      "     `0(`5H`0)`2alder's Story",
      {
          {.empty_lines_before = 0,
           .lines =
               {
                   "`2   Halder was born in Devonshire.  His parents were both",
                   "rich as kings and soft as butter, and they gave the boy",
                   "whatever he pointed at: ponies, a sword with rubies in the",
                   "hilt, a tutor paid to lose to him at chess.  By fourteen he",
                   "had never once heard the word \"no\", nor done a day's work.",
                   "He had a little sister, Wren, who followed him everywhere.",
               }},
          {.lines =
               {
                   "`2   One autumn evening Wren chased a fox into the hills and",
                   "did not come home.  Everybody knew the Red Dragon's cave lay",
                   "beyond the ridge.  Her father's legs had long gone bad, so he",
                   "begged his son to ride out and search the cave for her, and",
                   "put his heavy purse in the boy's hand for the journey.",
               }},
          {.lines =
               {
                   "`2   Halder took the best horse in the stable.  He rode as far",
                   "as the first tavern on the road, and there he sat, drinking",
                   "and dicing, until the purse was empty and the candles out.",
               },
           .pause_after = true},
          {.lines =
               {
                   "`2   At dawn he rode home with his eyes red and told them he",
                   "had searched the cave from end to end, and she was not there.",
                   "So the village combed the woods and dragged the river",
                   "instead.  By the time a shepherd found her little shoe at the",
                   "mouth of the cave, it was far too late.  She had waited there",
                   "in the dark all night for somebody to come for her.",
               }},
          {.lines =
               {
                   "`2   The tavern keeper told the tale, of course.  They always",
                   "do.  It reached Turgon's ears before the week was out.",
               }},
          {.lines =
               {
                   "`0   Turgon found Halder in the square and drew his sword.",
               }},
          {.lines =
               {
                   "`2   The blade was at his throat when Barak, then the level one",
                   "master, came up and stayed Turgon's arm.  Turgon spared the boy,",
                   "but ranked him beneath Barak, and there he has stayed ever since.",
               }},
          {.lines =
               {
                   "`2   And that, my child, is why Halder can never lay a finger on,",
                   "or hurt the gentle Barak.",
               },
           .pause_after = true},
      },
  };
}

// The shortest tale: one paragraph of five lines with a single pause. That pause_after matters
// although nothing follows it, because TellStory adds no pause of its own at the end; without the
// flag it would return as soon as the last line was written.
Story TheBarakLife() {
  // The key comes from the first word of the title, so T is taken by "The" here. A new tale needs
  // a letter other than H, T, A and C. In this tale the three spaces of the indent stand before
  // the colour code and in Halder's after it; both indent the text alike, since the code itself
  // takes no room on the line.
  return {
      'T',
      "The Barak Life",
      "     `0(`5T`0)`2he Barak Life",
      {
          {.empty_lines_before = 0,
           .lines =
               {
                   "   `2My child, you seem interested in Barak.  Well, everyone",
                   "is.  He walked in out of the snow one winter, a book under his",
                   "arm, and he has kept his own counsel ever since.  A prince?  A",
                   "runaway monk?  Nobody knows where he comes from, and I don't know",
                   "either.",
               },
           .pause_after = true},
      },
  };
}

// This tale has four pauses, which set its pace around the Dragon. The first comes after 22 lines,
// the longest stretch in the four tales, so lines added there are the likeliest to push its
// opening off a small screen. Then two lines stand alone between two pauses, four paragraphs run
// to the third, and the closing words get the last.
Story AragornVsOlodrin() {
  // The last paragraph asks for two empty lines instead of the default one, which sets the
  // afterword apart from the tale. They are written after the pause before it, since a paragraph's
  // empty lines belong to its own start and not to the end of the one above.
  return {
      'A',
      "Aragorn vs. Olodrin",
      "     `0(`5A`0)`2ragorn vs. Olodrin",
      {
          {.empty_lines_before = 0,
           .lines =
               {
                   "   `0It all really started on a warm summer day.  But it's",
                   "a tale about a girl, as the best tales always are.",
               }},
          {.lines =
               {
                   "   `2Her name was Elowen, and she had hair the colour of the",
                   "harvest moon.  Aragorn had walked her home from school every",
                   "day that spring, and Olodrin, who sat behind her, had noticed.",
               }},
          {.lines =
               {
                   "   `2One afternoon Olodrin tucked a wildflower into her satchel,",
                   "and Aragorn saw it.  Words were had.  Then fists were had.  In",
                   "a moment the two of them were rolling in the dust of the",
                   "schoolyard, with every child in the village in a ring around",
                   "them, shouting.  Aragorn was the bigger, but Olodrin was quick,",
                   "and he had a temper like a kicked hornets' nest.  The teacher",
                   "ran out waving her switch, and nobody paid her the slightest",
                   "mind.  Elowen stood on the wall and begged them to stop, and",
                   "that only made them fight the harder, as boys will.",
               }},
          {.lines =
               {
                   "   `2Then a shadow fell across the yard, and the shouting stopped.",
                   "It was the Dragon.  It came down out of the hills with the sun",
                   "behind it, and the wind of its wings knocked the children flat.",
                   "The ring broke and ran.  Aragorn, who was on his feet first,",
                   "found himself alone in the yard in front of the beast.",
               },
           .pause_after = true},
          {.lines =
               {
                   "`0   He had no sword, no shield and no sense.  He picked up a",
                   "stone and threw it, and the Dragon opened its jaws.",
               },
           .pause_after = true},
          {.lines =
               {
                   "   `2That is when Olodrin moved.  He always carried a little",
                   "dagger in his boot, a gift from his grandfather, and he drove",
                   "it into the soft place under the Dragon's jaw, up to the hilt.",
               }},
          {.lines =
               {
                   "   `2The Dragon roared fit to split the sky.  It flung Olodrin",
                   "against the schoolhouse wall and went up, bleeding, back over",
                   "the hills, and it did not come down that way again for a year.",
               }},
          {.lines =
               {
                   "   `2Aragorn pulled his rival out of the rubble and carried him",
                   "all the way to the healer's on his back.",
               }},
          {.lines =
               {
                   "   `2From that day on the two of them were never apart.  Like",
                   "brothers, folk say, and I've seen it with my own two eyes.",
               },
           .pause_after = true},
          {.empty_lines_before = 2,
           .lines =
               {
                   "   `0And the girl?  Neither of them won her, in the end.  She",
                   "wed Prince Caspian two summers later, and she is Elowen",
                   "Caspian now.  But that's another story.",
               },
           .pause_after = true},
      },
  };
}

// Three pauses split this tale into stretches of 14, 16 and 14 lines, empty lines included. The
// second stretch ends on the one-line paragraph with the Bartender's wish, so the caller has to
// press on before hearing what came of it.
Story ChancesExile() {
  // Spoken quotes are escaped inside the strings, so a source line is longer than what the caller
  // sees; the backslash doesn't count toward the line limit. The wish is in colour 0, and the
  // paragraph after it must open with `2 again, because a colour holds until another code replaces
  // it.
  return {
      'C',
      "Chance's Exile",
      "     `0(`5C`0)`2hance's Exile",
      {
          {.empty_lines_before = 0,
           .lines =
               {
                   "   `2Chance.  Now there's a fine man.  And an even finer",
                   "brewer.  But you won't hear his name in town, not out loud,",
                   "and I'll tell you why, if you keep it under your hat.",
               }},
          {.lines =
               {
                   "   `2The old lord of this realm, before Turgon's day, had two",
                   "sons.  Chance was the elder, steady as an oak.  The younger had",
                   "his father's nose and his mother's smile, and not a lick of sense.",
               }},
          {.lines =
               {
                   "   `2The younger son took to women and to dice the way a duck",
                   "takes to water.  He lost a horse a week at the card tables and",
                   "kept a sweetheart in every street of the town.  At last the old",
                   "lord had enough.  He threw the boy out of the hall with nothing",
                   "but the clothes on his back, and told him never to darken the",
                   "door again.",
               },
           .pause_after = true},
          {.lines =
               {
                   "   `2So the boy did the one honest thing he knew: he poured drinks.",
                   "He took over the bar at the Inn, and there he stands to this",
                   "day.  You know him.  Everyone calls him The Bartender.",
               }},
          {.lines =
               {
                   "   `2Now, in those days Turgon was a farm lad with a stick for a",
                   "sword and a head full of dreams.  The Bartender took a liking",
                   "to him.  Every coin the bar made over its keep went into a",
                   "leather bag, and the bag went to the masters who trained",
                   "Turgon.  Years of it.  When Turgon was the finest warrior in the",
                   "land, he came back to the Inn and said, \"You paid for all this.",
                   "Name one wish, and if it is in my power, it is yours.\"  The",
                   "Bartender thought about it for a long, long time, polishing",
                   "the same glass over and over.",
               }},
          {.lines =
               {
                   "`0   \"Banish my brother,\" he said.",
               },
           .pause_after = true},
          {.lines =
               {
                   "   `2Turgon kept his word, though it sat ill with him.  Chance had",
                   "done no wrong but be the son his father was proud of, and that",
                   "was the one thing his brother could never forgive.  Chance was",
                   "given a day to leave the town.  He left in half of one, with a",
                   "barrel of his own good ale on a handcart.",
               }},
          {.lines =
               {
                   "   `2But you can't keep a good man down.  He walked into the",
                   "forest until the town was out of sight and kept on walking,",
                   "and where the trees grow thickest he built a bar of his own,",
                   "so well hidden that only those who are meant to find it ever",
                   "do.  He never speaks ill of his brother.  I've heard him say",
                   "more than once that it all came out right in the end: he has",
                   "a nice bar.... and a nice daughter!",
               },
           .pause_after = true},
      },
  };
}

}  // namespace

// The order here is the order of the menu, and a new tale is heard only once its builder is added
// to this list. Keys have to differ: nothing checks this, and with two equal keys FindStory would
// find just the earlier tale.
const std::vector<Story>& Stories() {
  // Built on the first call, and the language makes sure that this happens once even if several
  // threads arrive together. The vector is allocated with new and kept by reference on purpose,
  // with no delete: it then has no destructor to run at program exit, and code that still holds a
  // Story at that moment does not see it vanish. The braces copy each Story into the vector, a
  // cost paid that one time.
  static const auto& stories =
      *new std::vector<Story>{HaldersStory(), TheBarakLife(), AragornVsOlodrin(), ChancesExile()};
  return stories;
}

// Compares the key exactly, so the caller must turn it into a capital first: 'H' finds Halder's
// tale, while 'h' finds nothing. The pointer refers to the shared list and must not be deleted.
const Story* FindStory(int key) {
  for (const Story& story : Stories()) {
    if (story.key == key) return &story;
  }
  // Reached for any key without a tale, negative or out-of-range values included, since the key is
  // only compared and never used as an index. Check for null before handing the result to
  // TellStory.
  return nullptr;
}

// Each paragraph goes out in a fixed order: its empty lines, its text, then its pause. For
// Halder's tale that means six lines at once, then an empty line and five lines, and so on.
// Nothing is written before the first paragraph or after the last beyond what the data asks for,
// so the scene around the tale has to add its own spacing.
void TellStory(terminal::Terminal& term, const Story& story) {
  for (const StoryParagraph& paragraph : story.paragraphs) {
    // A count of 0 skips the loop, which is how a first paragraph starts without a gap.
    for (int i = 0; i < paragraph.empty_lines_before; ++i) terminal::EmptyLine(term);
    for (std::string_view line : paragraph.lines) terminal::WriteCodedLine(term, line);
    // Waiting comes after the text and before the next paragraph's empty lines; the other way
    // round, the prompt would stand apart from the words it belongs to.
    if (paragraph.pause_after) terminal::WaitMoreLine(term);
  }
}

}  // namespace tusk::bartender
