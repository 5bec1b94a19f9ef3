/*
 * Reads and parses the visit's configuration, then makes the LORD directory current.
 */
#include "main/config_file.h"

#include "platform/files.h"

namespace tusk::run {

std::string LordDirectory(const visit::BarConfig& config) {
  const std::string& path = config.LordPath;
  // An empty path stays empty; its size minus one would wrap round.
  return path.empty() ? std::string() : path.substr(0, path.size() - 1);
}

void LoadConfig(visit::Visit& visit, const std::string& program_dir) {
  visit.Config = visit::ParseConfig(platform::ReadWholeFile(program_dir + "\\" + visit::kConfigName));
  platform::ChangeDirectory(LordDirectory(visit.Config));
}

}  // namespace tusk::run
