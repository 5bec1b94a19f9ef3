// The one world of the tests that run the real program: a throw-away LORD
// directory with the module's directory beside it, for whole visits on
// pseudo-terminals (or, EntryWorld, inside the test process). The presets
// name the usual starting points; a test changes what it needs before it
// writes the files (WriteFiles):
// - VisitWorld: no players and no node yet; a test fills `players`, writes
//   them and writes the nodes it runs (WriteNode).
// - PlainWorld: node 1 ready for Sir Testalot's plain visit (100 gold on
//   hand, 55 in the bank), or for the caller given, among three players.
// - CallerWorld: the same for Sir Testalot at level 1 with 6000 gold on
//   hand, 1000 in the bank and a Stick, as the table of prompts
//   (support/caller_world.h) expects him.
// - EntryWorld: node 1 for the wealthy caller's visits inside the test
//   process, written anew before each (Reset).
// - SetupWorld: the sysop's side, the setup program started in the module's
//   directory without arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lord/player_record.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {

// The path of the tuskden program the tests run.
const std::string& TuskdenProgram();

struct LordWorld {
  explicit LordWorld(std::string program_in = TuskdenProgram()) : program(std::move(program_in)) {}

  std::string program;  // the tuskden binary Options starts
  TempDir root;
  std::string lord = root.MakeSubdir("lord");
  std::string module = root.MakeSubdir("bar");
  ConfigFile config{.lord_path = lord};
  std::vector<lord::PlayerRecord> players;
  // info.1, when node 1 is part of the world; empty: WriteFiles writes no
  // node (WriteNode does).
  std::vector<std::string> info;
  // With `info`, WriteFiles leaves a dorinfo1.def as the BBS does.
  bool dorinfo = true;

  // tuskden.cfg and player.dat as they stand; with `info`, node 1's files
  // too (info.1, node1.dat and, with `dorinfo`, a dorinfo1.def left by the
  // BBS).
  void WriteFiles() const;
  // info.<node>, node<node>.dat and a dorinfo<node>.def for a caller.
  void WriteNode(int node, std::string_view name, bool local = false) const;

  // A file of the LORD directory.
  std::string Lord(std::string_view name) const { return lord + "/" + std::string(name); }
  std::string PlayerFile() const { return ReadFile(lord + "/player.dat"); }
  lord::PlayerRecord RecordOnDisk(size_t index) const { return RecordAt(PlayerFile(), index); }

  // The program as LORD starts it for `node`: the module directory, "/n"
  // and the node, in the LORD directory; the local screen of a remote run
  // is a pipe of its own. Tests add limits to it.
  PtyOptions Options(int node = 1) const;
  std::unique_ptr<PtySession> Start(int node = 1) const;
  std::unique_ptr<PtySession> Start(const PtyOptions& options) const;
};

// The name the caller of PlainWorld and CallerWorld goes by, and his bar
// menu's prompt.
inline constexpr char kWorldCaller[] = "Sir Testalot";
inline constexpr char kWorldMenuPrompt[] = "  Your Move, Sir Testalot > ";

// The caller of a plain visit: level 5 with 100 gold on hand, 55 in the bank
// (15 BarCoins at 10) and 3 forest fights.
lord::PlayerRecord PlainCaller(std::string_view name = kWorldCaller);

// A level-1 caller with 6500 gold on hand and none in the bank (650
// BarCoins at 10) and 3 forest fights: the witch's curse costs him 100
// BarCoins, Abandonment 500.
lord::PlayerRecord WealthyCaller(std::string_view name = kWorldCaller);

// The players around a caller: Grizelda (level 7), the caller, and Barak the
// Strong at `barak_level` (no gold on hand, 99999 in the bank).
std::vector<lord::PlayerRecord> AroundTheCaller(lord::PlayerRecord caller,
                                                int16_t barak_level = 12);

// A world with no players and no node yet.
using VisitWorld = LordWorld;

// Node 1 of a LORD directory with the module's directory beside it, for
// `caller` (PlainCaller unless given), the second of three players
// (AroundTheCaller), who calls in remotely. A dorinfo file waits to be
// deleted at the end of the visit.
struct PlainWorld : LordWorld {
  explicit PlainWorld(lord::PlayerRecord caller = PlainCaller(), int16_t barak_level = 12);
};

// Node 1 of a LORD directory with the module's directory beside it. The
// caller, the second of three players, calls in remotely at level 1 with
// 6000 gold on hand and 1000 in the bank (700 BarCoins at 10), carries a
// Stick, and pays 2 BarCoins a hit point, 5 for a name change and 7 for a
// class change. A dorinfo file waits to be deleted at the end of the visit.
struct CallerWorld : PlainWorld {
  CallerWorld();
};

// Node 1 as the runs of the program inside the test process use it: the
// WealthyCaller with 20 hit points, the second of three players, calls in
// locally for 45 minutes; hit points cost 2 BarCoins; no dorinfo file.
struct EntryWorld : PlainWorld {
  EntryWorld();
  // Every file of both directories removed and the world's files written
  // anew; tuskden.cfg only `with_config`.
  void Reset(bool with_config = true) const;
};

// The sysop's side: the setup program, run in the module's directory
// without arguments, and the files it edits. Nothing is written until the
// test asks.
struct SetupWorld : LordWorld {
  using LordWorld::LordWorld;

  std::string list_file = lord + "/3RDPARTY.DAT";
  std::string config_file = module + "/tuskden.cfg";

  // tuskden.cfg as `config` stands.
  void Configure() const { WriteConfig(module, config); }
  // 3RDPARTY.DAT of the lines, each ended by CR LF.
  void WriteList(const std::vector<std::string>& lines) const;
  std::vector<std::string> List() const { return ReadCrLfLines(list_file, nullptr); }
  std::vector<std::string> Config() const { return ReadCrLfLines(config_file, nullptr); }

  // The setup program's run (these hide LordWorld's runs of a node).
  PtyOptions Options() const;
  std::unique_ptr<PtySession> Start() const { return LordWorld::Start(Options()); }
};

}  // namespace tusk::test_support
