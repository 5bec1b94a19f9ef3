// The rooms of src/ stand in layers and every include points down, so the
// rooms read from the bottom up and no two of them lean on each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of each room; a room may include its own headers and those of
// rooms on lower layers only.
const std::map<std::string, int> kLayers = {
    {"platform", 0},                                   //
    {"terminal", 1}, {"lord", 1},      {"prices", 1},  //
    {"visit", 2},                                      //
    {"gambling", 3}, {"bartender", 3}, {"market", 3},  //
    {"bar", 4},                                        //
    {"setup", 5},                                      //
    {"report", 6},                                     //
    {"main", 7},                                       //
};

struct Include {
  std::string file;  // relative to src/
  std::string room;  // the room of the file
  std::string target_room;
};

std::vector<Include> ProjectIncludes() {
  std::vector<Include> out;
  const fs::path src = fs::path(TUSK_SOURCE_DIR) / "src";
  const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_]+)/[^"]+")");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, include_line)) {
        out.push_back({rel.string(), rel.begin()->string(), m[1]});
      }
    }
  }
  return out;
}

TEST(Layers, EveryRoomHasALayer) {
  const fs::path src = fs::path(TUSK_SOURCE_DIR) / "src";
  for (const auto& entry : fs::directory_iterator(src)) {
    if (entry.is_directory()) {
      EXPECT_TRUE(kLayers.count(entry.path().filename().string()))
          << entry.path().filename() << " is a room without a layer";
    }
  }
}

TEST(Layers, EveryIncludePointsDown) {
  std::vector<Include> includes = ProjectIncludes();
  ASSERT_FALSE(includes.empty());
  for (const Include& inc : includes) {
    ASSERT_TRUE(kLayers.count(inc.room)) << inc.file;
    ASSERT_TRUE(kLayers.count(inc.target_room)) << inc.file << " includes from " << inc.target_room;
    if (inc.room == inc.target_room) continue;
    EXPECT_LT(kLayers.at(inc.target_room), kLayers.at(inc.room))
        << inc.file << " (" << inc.room << ") includes a header of " << inc.target_room;
  }
}

}  // namespace
