// The files a BBS leaves in the LORD directory for the caller of a node:
// info.<node>, the node information file (what the BBS knows of the
// caller), and node<node>.dat, the door kit's control file. The visit reads
// them and rewrites the first; the launcher, the demo and the tests lay
// them out through the writers below.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tusk::lord {

inline constexpr int kNodeInfoLines = 14;
inline constexpr size_t kNodeInfoLineWidth = 255;  // a longer line is cut
// The lines of the node information file that the program reads or writes,
// as indexes (line n is index n - 1); the others are carried as they are.
inline constexpr size_t kNodeInfoGraphics = 1;      // line 2: the graphics mode
inline constexpr size_t kNodeInfoFairy = 3;         // line 4: "FAIRY YES" once a fairy is bought
inline constexpr size_t kNodeInfoMinutesLeft = 4;   // line 5: the minutes left, at the end
inline constexpr size_t kNodeInfoCallerName = 5;    // line 6: the caller's name
inline constexpr size_t kNodeInfoPort = 8;          // line 9: 0, with speed 0, for a local caller
inline constexpr size_t kNodeInfoSpeed = 9;         // line 10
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

// What a BBS tells the program of the caller on a node.
struct NodeCaller {
  std::string name;
  int minutes = 60;
  int port = 0;    // 0, with speed 0: a local caller
  long speed = 0;  // the locked speed too
  int graphics_mode = 1;
};

// The lines no program here reads, as a BBS fills them (the caller's are
// left empty).
NodeInfoText BbsNodeInfo();

// The 14 lines of info.<node> for `caller`, the others as `carried` has them.
NodeInfoText NodeInfoLines(const NodeCaller& caller, NodeInfoText carried = BbsNodeInfo());

// node<node>.dat as the demo sets the door kit up: the status line on, two
// hours at most.
std::string DemoControlText(std::string_view node);

// In `lord_dir` (a trailing "/" or none), whole files written over
// whatever stands there (platform::RewriteFile): info.<node>, each line
// ended by CR LF; node<node>.dat, the text as given. Throw IoError.
void WriteNodeInfo(platform::FileSystem& fs, std::string_view lord_dir, std::string_view node,
                   std::span<const std::string> lines);
void WriteControlFile(platform::FileSystem& fs, std::string_view lord_dir, std::string_view node,
                      std::string_view text);

// Both for `caller`: info.<node> of NodeInfoLines(caller, carried), and
// node<node>.dat of DemoControlText.
void WriteNodeFiles(platform::FileSystem& fs, std::string_view lord_dir, std::string_view node,
                    const NodeCaller& caller, const NodeInfoText& carried = BbsNodeInfo());

}  // namespace tusk::lord
