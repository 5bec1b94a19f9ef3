/*
 * Builds the two per-node texts in memory and writes each over its file in the LORD directory. The
 * caller's values are laid over a carried set of lines, which is joined and written first; the
 * control text follows. No state is kept between calls.
 */
#include "lord/node_files.h"

#include "platform/files.h"
#include "platform/text_lines.h"

namespace tusk::lord {
namespace {

std::string InDirectory(std::string_view dir, const std::string& name) {
  std::string path(dir);
  // An empty directory gets no slash, which would point at the root; "lord" and "info.1" give
  // "lord/info.1".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

platform::NodeInfoText BbsNodeInfo() {
  // Values count by position: one added or dropped shifts those after it away from their kNodeInfo
  // indexes.
  return {"1", "1", "1", "", "", "", "Demo", "0", "", "", "", "0", "0", "0"};
}

platform::NodeInfoText NodeInfoLines(const NodeCaller& caller, platform::NodeInfoText carried) {
  carried[platform::kNodeInfoGraphics] = std::to_string(caller.graphics_mode);
  carried[platform::kNodeInfoMinutesLeft] = std::to_string(caller.minutes);
  carried[platform::kNodeInfoCallerName] = caller.name;
  carried[platform::kNodeInfoPort] = std::to_string(caller.port);
  carried[platform::kNodeInfoSpeed] = std::to_string(caller.speed);
  carried[platform::kNodeInfoLockedSpeed] = std::to_string(caller.speed);
  return carried;
}

std::string DemoControlText(std::string_view node) {
  // The text carries its own CR LF, as WriteControlFile adds none.
  return "; Door kit settings for node " + std::string(node) +
         "\r\nBBSNAME Demo BBS\r\nSYSOPFIRST Demo\r\nSYSOPLAST Sysop\r\nSTATUS ON\r\nMAXTIME 120\r\n";
}

void WriteNodeInfo(platform::FileSystem& fs, std::string_view lord_dir, std::string_view node,
                   std::span<const std::string> lines) {
  platform::RewriteFile(fs, InDirectory(lord_dir, platform::NodeInfoName(node)),
                        platform::JoinCrLf({lines.begin(), lines.end()}));
}

void WriteControlFile(platform::FileSystem& fs, std::string_view lord_dir, std::string_view node,
                      std::string_view text) {
  platform::RewriteFile(fs, InDirectory(lord_dir, platform::ControlFileName(node)), text);
}

void WriteNodeFiles(platform::FileSystem& fs, std::string_view lord_dir, std::string_view node,
                    const NodeCaller& caller, const platform::NodeInfoText& carried) {
  // If this throws, the control file stays untouched; if the next write throws, the new info file
  // remains.
  WriteNodeInfo(fs, lord_dir, node, NodeInfoLines(caller, carried));
  WriteControlFile(fs, lord_dir, node, DemoControlText(node));
}

}  // namespace tusk::lord
