// A node for a caller: which node and character, its files in the LORD
// directory, and the program started on a line of its own, as LORD starts
// it: `<program> <module dir> /n<node> <node>` (and /U for UTF-8
// terminals), in the LORD directory, with execv, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "tools/serve_state.h"

namespace tusk::tools::serve {

// The characters of the player file, in its order: node n plays entry n.
// No more than the most nodes served at once, however many the file holds.
std::vector<std::string> CharacterNames(const std::string& lord_dir);

// The lowest node no running visit has; 0 when every node is in use.
int FreeNode(const Launcher& launcher);

// info.<node> and node<node>.dat for a remote caller playing `name`: the
// node number doubles as the port, which with a speed makes the run remote.
// Throws platform::IoError.
void WriteNodeFiles(const std::string& lord_dir, int node, const std::string& name);

// Starts the visit of `c.node` for the caller on `c.caller`: its node files,
// the program on a socket pair, the telnet offer on its way to the caller and
// the console's line. False, said on the console, when it cannot start.
bool StartNode(Launcher& launcher, Connection& c);

}  // namespace tusk::tools::serve
