/*
 * Loads the configuration and works out where it lies.
 */
#include "main/config_file.h"

#include "platform/files.h"

namespace tusk::run {

void LoadConfig(visit::Visit& visit, const std::string& config_file) {
  visit.Config = visit::ParseConfig(platform::ReadWholeFile(visit.fs, config_file));
  // Must follow the parse, whose result LordDirectory reads. The slash lets file names be appended
  // directly.
  visit.Config.LordPath =
      platform::AbsoluteDirectory(visit.fs, LordDirectory(visit.Config), visit.ModuleDir) + "/";
}

std::string ConfigFileOf(const std::string& argument, const std::string& module_dir) {
  if (argument.size() <= 2) return argument + "\\" + visit::kConfigName;
  return module_dir + "/" + visit::kConfigName;
}

}  // namespace tusk::run
