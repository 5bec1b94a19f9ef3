/*
 * Builds a small LORD installation and a bar directory beside it. WriteDemoWorld makes the
 * directories first, then writes the player file, the files of node 1 and the bar's config, all
 * from the kPlayers table and the absolute path. The first failure in making a directory or in
 * Write throws an IoError and leaves what was already written in place.
 */
#include "tools/demo_world.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "lord/node_files.h"
#include "lord/player_file_bytes.h"
#include "lord/player_record.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "visit/bar_config.h"

namespace tusk::tools {
namespace {

using tusk::lord::PlayerRecord;

// The numbers are plain ints that MakePlayer narrows to 16 bits where the record needs it. Hit
// points are 10 * level + 10, so a level above 3275 would no longer fit.
struct DemoPlayer {
  const char* name;
  int level;
  int gold;
  int bank;
  int forest_fights;
};

// Entry n is the caller of node n under `make serve`; entry 1 is also
// `make play`'s. The first two can afford every spell of the witch and
// nearly all of the black market at the default prices (level 1 and 3
// prices); the others show the poorer and the turned-away callers.
constexpr DemoPlayer kPlayers[] = {
    {"Barak", 3, 1200000, 4350, 12},
    {"Lady Fortune", 1, 300000, 25000, 10},
    {"`2Seth Able", 12, 250000, 1750000, 20},
    {"Grizelda", 7, 0, 88000, 8},
    {"Dark Cloak", 9, 31000, 0, 15},
    {"Violet's Fan", 1, 95, 10, 1},
    {"Tired Tom", 5, 500, 500, 0},
};

// The fighting values grow with the level: Barak at level 3 gets 40 hit points, strength 20,
// defense 14 and charm 3.
PlayerRecord MakePlayer(const DemoPlayer& p) {
  PlayerRecord r;
  r.Raw.fill(0);
  r.Name = p.name;
  r.Level = static_cast<int16_t>(p.level);
  r.Gold = p.gold;
  r.Bank = p.bank;
  r.ForestFights = static_cast<int16_t>(p.forest_fights);
  r.UserFights = 3;
  r.HitPoints = static_cast<int16_t>(10 * p.level + 10);
  r.Strength = static_cast<int16_t>(5 * p.level + 5);
  r.Defense = static_cast<int16_t>(4 * p.level + 2);
  r.Charm = static_cast<int16_t>(p.level);
  r.WeaponNumber = 1;
  r.WeaponName = "Stick";
  r.ArmorNumber = 1;
  r.ArmorName = "Coat";
  r.SkillClass = 1;
  r.Sex = 0;
  return r;
}

std::string DemoConfig(const std::string& lord_dir) {
  std::vector<std::string> lines = tusk::visit::DefaultConfigLines();
  lines[0] = lord_dir + "/";
  return tusk::platform::JoinCrLf(lines);
}

// Replaces a file that is already there. Binary mode keeps the bytes of the records and the CR LF
// line ends as given.
void Write(const std::string& path, const std::string& contents) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    throw platform::IoError(platform::ErrorNumberFromErrno(errno, platform::kDiskWriteError), path);
  }
  const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also flushes the buffer, so a full disk may show only here.
  if (std::fclose(f) != 0 || !written) throw platform::IoError(platform::kDiskWriteError, path);
}

// An existing directory is accepted, so the demo can be written again over an old one. mkdir makes
// one level only, so the parent must exist.
void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw platform::IoError(platform::ErrorNumberFromErrno(errno, platform::kPathNotFound), path);
  }
}

}  // namespace

DemoWorld WriteDemoWorld(const std::string& dir_in) {
  std::error_code ignored;
  // Made absolute because the path goes into the config, where it must hold from any working
  // directory.
  const std::string dir = std::filesystem::absolute(dir_in, ignored).lexically_normal().string();
  DemoWorld world{dir + "/lord", dir + "/bar", kPlayers[0].name};
  // The order matters: dir has to exist before the two directories inside it.
  for (const std::string& d : {dir, world.lord, world.bar}) MakeDirectory(d);
  std::vector<PlayerRecord> records;
  for (const DemoPlayer& p : kPlayers) records.push_back(MakePlayer(p));
  Write(world.lord + "/player.dat", tusk::lord::EncodePlayerFile(records));
  lord::WriteNodeFiles(platform::PosixFiles(), world.lord, "1", {.name = kPlayers[0].name});
  Write(world.bar + "/tuskden.cfg", DemoConfig(world.lord));
  return world;
}

}  // namespace tusk::tools
