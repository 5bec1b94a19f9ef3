// A throw-away LORD directory with the module's directory beside it, for
// whole visits of the real program on pseudo-terminals: any number of
// nodes, each with its node files, and the steps of a plain visit.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lord/player_record.h"
#include "support/lord_fixture.h"
#include "support/pty_session.h"

namespace tusk::test_support {

inline constexpr char kCoinsPrompt[] = "pal? ";

struct VisitWorld {
  // `program`: the path of the tuskden binary.
  explicit VisitWorld(std::string program_in) : program(std::move(program_in)) {}

  std::string program;
  TempDir root;
  std::string lord = root.MakeSubdir("lord");
  std::string module = root.MakeSubdir("bar");
  ConfigFile config{.lord_path = lord};
  std::vector<tusk::lord::PlayerRecord> players;

  // tuskden.cfg and player.dat as they stand.
  void WriteFiles() const;
  // info.<node>, node<node>.dat and a dorinfo<node>.def for a caller.
  void WriteNode(int node, std::string_view name, bool local = false) const;

  std::string PlayerFile() const { return ReadFile(lord + "/player.dat"); }
  tusk::lord::PlayerRecord RecordOnDisk(size_t index) const {
    return RecordAt(PlayerFile(), index);
  }

  // The program as LORD starts it for `node`: the module directory, "/n"
  // and the node; a remote run's local screen is a pipe of its own.
  PtyOptions Options(int node) const;
  std::unique_ptr<PtySession> Start(int node = 1) const;
  std::unique_ptr<PtySession> Start(const PtyOptions& options) const;
};

// The walk, the exchange (buying `coins`) and the way to the bar menu;
// false, with a failure recorded, when a screen does not come.
bool WalkToTheMenu(PtySession& session, std::string_view coins = "0");
// Leaves the bar from its menu and passes the last pause.
bool LeaveTheBar(PtySession& session);

}  // namespace tusk::test_support
