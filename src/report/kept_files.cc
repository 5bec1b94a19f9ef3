/*
 * Decides whether rewriting a given path would hit a file that has to stay as it is. The path is
 * first resolved to the target the rewrite would use, and that target is held against a list of
 * places, each a directory paired with a test for bare names. A match comes either from directory
 * and name together, which also covers a file not made yet, or from the identity of a file already
 * there.
 */
#include "report/kept_files.h"

#include <optional>
#include <vector>

#include "lord/lock_file.h"
#include "lord/locked_player_file.h"
#include "lord/mail.h"
#include "lord/player_file.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/node_info_format.h"
#include "visit/bar_config.h"
#include "visit/event_log.h"

namespace tusk::report {
namespace {

using platform::SameIgnoringCase;

bool KeptInModule(std::string_view name) {
  const std::string log = visit::kLogName;
  return SameIgnoringCase(name, log) || SameIgnoringCase(name, log + ".1") ||
         SameIgnoringCase(name, visit::kConfigName);
}

// The first run of digits in `name`: the number of a mail file or a node.
std::string DigitsIn(std::string_view name) {
  const size_t start = name.find_first_of("0123456789");
  if (start == std::string_view::npos) return {};
  const size_t end = name.find_first_not_of("0123456789", start);
  return std::string(name.substr(start, end == std::string_view::npos ? end : end - start));
}

bool KeptInLord(std::string_view name) {
  const std::string player_file = lord::PlayerFileName("");
  if (SameIgnoringCase(name, player_file) ||
      SameIgnoringCase(name, lord::LockFileName(player_file)) ||
      SameIgnoringCase(name, lord::kModuleListName)) {
    return true;
  }
  // A numbered file is recognised by rebuilding its whole name from the digits and comparing, so
  // other text around the number makes the match fail.
  const std::string number = DigitsIn(name);
  if (number.empty()) return false;
  // Six digits at most keep std::stoi from throwing on a number too long for an int. The argument
  // is one above the number in the name: digits "4" are tested against MailFileName("", 5).
  if (number.size() <= 6 && SameIgnoringCase(name, lord::MailFileName("", std::stoi(number) + 1))) {
    return true;
  }
  return SameIgnoringCase(name, platform::NodeInfoName(number)) ||
         SameIgnoringCase(name, platform::ControlFileName(number)) ||
         SameIgnoringCase(name, platform::DropFileName(number));
}

struct KeptPlace {
  std::string dir;
  bool (*kept)(std::string_view name);
};

std::vector<KeptPlace> KeptPlaces(platform::FileSystem& fs, const std::string& module_dir) {
  std::vector<KeptPlace> places = {{module_dir, KeptInModule}};
  try {
    // An IoError here comes before the push_back, so the list is left with the module's entry
    // alone.
    const visit::BarConfig config =
        visit::ParseConfig(platform::ReadWholeFile(fs, module_dir + "/" + visit::kConfigName));
    places.push_back(
        {platform::AbsoluteDirectory(fs, visit::LordDirectory(config), module_dir), KeptInLord});
  } catch (const platform::IoError&) {
    // No LORD directory to be told of: the module's own files are guarded.
  }
  return places;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name gives "."; "/x" needs its own case, as substr(0, 0) would give an empty path instead
// of the root.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Two absent identities do not match, so a missing file is never taken for another missing one.
bool Same(const std::optional<platform::FileIdentity>& a,
          const std::optional<platform::FileIdentity>& b) {
  return a && b && platform::SameFile(*a, *b);
}

}  // namespace

bool IsKeptFile(platform::FileSystem& fs, std::string_view path, const std::string& module_dir) {
  const std::string target = platform::RewriteTarget(fs, path);
  const std::optional<platform::FileIdentity> file = platform::TargetIdentityOf(fs, target);
  // Compared by identity, so another spelling of the same directory still matches.
  const std::optional<platform::FileIdentity> dir =
      platform::TargetIdentityOf(fs, DirectoryOf(target));
  if (file && Same(file, platform::TargetIdentityOf(fs, platform::ProgramPath(fs)))) return true;
  for (const KeptPlace& place : KeptPlaces(fs, module_dir)) {
    // The name the rewrite would write, whether or not it exists yet.
    if (Same(dir, platform::TargetIdentityOf(fs, place.dir)) && place.kept(BaseName(target))) {
      return true;
    }
    // The kept file itself by another name.
    if (!file) continue;
    const std::optional<std::vector<std::string>> names = fs.ListDirectory(place.dir.c_str());
    if (!names) continue;
    for (const std::string& name : *names) {
      // The name test runs first, so identities are looked up only for entries with a kept name.
      if (place.kept(name) && Same(file, platform::TargetIdentityOf(fs, place.dir + "/" + name))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace tusk::report
