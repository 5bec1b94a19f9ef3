// The files a BBS leaves in the LORD directory for the caller of a node:
// info.<node>, the node information file (what the BBS knows of the
// caller), and node<node>.dat, the door kit's control file. The visit reads
// them and rewrites the first; the launcher, the demo and the tests lay
// them out through the writers below. Their names and lines are
// platform/node_info_format.h's, which the door kit reads too.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/node_info_format.h"

namespace tusk::lord {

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
platform::NodeInfoText BbsNodeInfo();

// The 14 lines of info.<node> for `caller`, the others as `carried` has them.
platform::NodeInfoText NodeInfoLines(const NodeCaller& caller,
                                     platform::NodeInfoText carried = BbsNodeInfo());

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
                    const NodeCaller& caller,
                    const platform::NodeInfoText& carried = BbsNodeInfo());

}  // namespace tusk::lord
