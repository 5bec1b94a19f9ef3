/*
 * Prepares the players, configuration and node files of a throw-away LORD directory and starts the
 * program on them. The presets' constructors fill only the members; no file is written until
 * WriteFiles or WriteNode is called, so a test can change a preset first. CallerWorld and
 * EntryWorld adjust what PlainWorld's constructor has set. Start needs the files already in place,
 * since Options only composes the command line and the PtySession launches the program at once.
 */
#include "support/lord_world.h"

#include <filesystem>
#include <utility>

namespace tusk::test_support {
namespace {

lord::PlayerRecord WorldCaller() {
  lord::PlayerRecord caller = MakePlayer(kWorldCaller, 1, 6000, 1000, 3);
  caller.HitPoints = 20;
  caller.Strength = 30;
  caller.WeaponNumber = 1;
  caller.WeaponName = "Stick";
  caller.SkillClass = 1;
  return caller;
}

}  // namespace

const std::string& TuskdenProgram() {
  static const std::string program = TUSKDEN_BINARY;
  return program;
}

void LordWorld::WriteFiles() const {
  WriteConfig(module, config);
  if (!info.empty()) {
    WriteNodeInfo(lord, "1", info);
    WriteControlFile(lord, "1");
  }
  WritePlayerFile(lord, players);
  if (!info.empty() && dorinfo) WriteFile(Lord("dorinfo1.def"), "left by the BBS\r\n");
}

void LordWorld::WriteNode(int node, std::string_view name, bool local) const {
  const std::string n = std::to_string(node);
  WriteNodeInfo(lord, n, NodeInfoLines(name, 60, local));
  WriteControlFile(lord, n);
  WriteFile(lord + "/dorinfo" + n + ".def", "left by the BBS\r\n");
}

PtyOptions LordWorld::Options(int node) const {
  const std::string n = std::to_string(node);
  return PtyOptions{.program = program,
                    .args = {module, "/n" + n, n},
                    .working_dir = lord,
                    .stderr_to_pipe = true};
}

std::unique_ptr<PtySession> LordWorld::Start(int node) const { return Start(Options(node)); }

std::unique_ptr<PtySession> LordWorld::Start(const PtyOptions& options) const {
  return std::make_unique<PtySession>(options);
}

lord::PlayerRecord PlainCaller(std::string_view name) { return MakePlayer(name, 5, 100, 55, 3); }

lord::PlayerRecord WealthyCaller(std::string_view name) { return MakePlayer(name, 1, 6500, 0, 3); }

std::vector<lord::PlayerRecord> AroundTheCaller(lord::PlayerRecord caller, int16_t barak_level) {
  // The caller's place in the middle is a rule: EntryWorld reaches him as players[1].
  return {MakePlayer("Grizelda", 7, 1234, 5678, 9), std::move(caller),
          MakePlayer("Barak the Strong", barak_level, 0, 99999, 0)};
}

PlainWorld::PlainWorld(lord::PlayerRecord caller, int16_t barak_level) {
  // The name is taken before the next line moves the caller out; in the other order it would come
  // from a moved-from record.
  info = NodeInfoLines(caller.Name, 60, false);
  players = AroundTheCaller(std::move(caller), barak_level);
}

CallerWorld::CallerWorld() : PlainWorld(WorldCaller(), 9) {
  // At level 1 the formula L*5 comes to 5 BarCoins, and L*7 below to 7.
  config.Line(2) = "L*5";   // a name change
  config.Line(3) = "2";     // a hit point
  config.Line(16) = "L*7";  // a class change
}

EntryWorld::EntryWorld() : PlainWorld(WealthyCaller(), 9) {
  config.Line(3) = "L*2";
  players[1].HitPoints = 20;
  info = NodeInfoLines(kWorldCaller, 45, true);
  dorinfo = false;
}

void EntryWorld::Reset(bool with_config) const {
  // Only the entries go; the two directories stay, as nothing here makes them again.
  for (const std::string& dir : {lord, module}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::filesystem::remove_all(entry.path());
    }
  }
  WriteFiles();
  // WriteFiles writes the configuration in every case, so a run without one needs it removed
  // afterwards.
  if (!with_config) std::filesystem::remove(module + "/tuskden.cfg");
}

void SetupWorld::WriteList(const std::vector<std::string>& lines) const {
  WriteFile(list_file, CrLfLines(lines));
}

PtyOptions SetupWorld::Options() const {
  return PtyOptions{.program = program, .working_dir = module, .stderr_to_pipe = true};
}

}  // namespace tusk::test_support
