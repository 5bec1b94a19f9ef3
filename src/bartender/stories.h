// Tuskgrave's four stories, kept as data: each is paragraphs of coded
// lines, told with an empty line between paragraphs and pauses at fixed
// places.
#pragma once

#include <string_view>
#include <vector>

#include "terminal/terminal.h"

namespace tusk::bartender {

struct StoryParagraph {
  int empty_lines_before = 1;           // 0 for the first paragraph
  std::vector<std::string_view> lines;  // coded; the first indented three spaces
  bool pause_after = false;             // <MORE> once the paragraph is said
};

struct Story {
  int key;  // the key that picks it, in capitals
  std::string_view title;
  std::string_view menu_line;  // as the story menu offers it
  std::vector<StoryParagraph> paragraphs;
};

// The stories in the order the menu offers them.
const std::vector<Story>& Stories();

// The story for a key in capitals; nullptr when no story has that key.
const Story* FindStory(int key);

// Says the story's paragraphs with their empty lines and pauses.
void TellStory(terminal::Terminal& term, const Story& story);

}  // namespace tusk::bartender
