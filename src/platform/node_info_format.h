// The format of the files a BBS leaves in the LORD directory for the
// caller of a node: the names of info.<node> (the node information file),
// node<node>.dat (the door kit's control file) and dorinfo<node>.def, and
// which line of info.<node> holds what. Both the door kit (terminal/) and
// LORD's side (lord/node_files.h) read it from here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tusk::platform {

inline constexpr int kNodeInfoLines = 14;
inline constexpr size_t kNodeInfoLineWidth = 255;  // a longer line is cut
// The lines of the node information file that the program reads or writes,
// as indexes (line n is index n - 1); the others are carried as they are.
inline constexpr size_t kNodeInfoGraphics = 1;     // line 2: the graphics mode
inline constexpr size_t kNodeInfoFairy = 3;        // line 4: "FAIRY YES" once a fairy is bought
inline constexpr size_t kNodeInfoMinutesLeft = 4;  // line 5: the minutes left; rewritten at the end
inline constexpr size_t kNodeInfoCallerName = 5;   // line 6: the caller's name
inline constexpr size_t kNodeInfoPort = 8;         // line 9: 0, with speed 0, for a local caller
inline constexpr size_t kNodeInfoSpeed = 9;        // line 10
inline constexpr size_t kNodeInfoLockedSpeed = 10;  // line 11

using NodeInfoText = std::array<std::string, kNodeInfoLines>;

// The names of a node's files in the LORD directory; the node is text,
// used unchanged. dorinfo<node>.def is a drop file the visit deletes.
inline std::string NodeInfoName(std::string_view node) { return "info." + std::string(node); }
inline std::string ControlFileName(std::string_view node) {
  return "node" + std::string(node) + ".dat";
}
inline std::string DropFileName(std::string_view node) {
  return "dorinfo" + std::string(node) + ".def";
}

}  // namespace tusk::platform
