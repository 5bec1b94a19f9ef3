// A player's name as readers of LORD see it: two names that show alike are
// one name, whatever their letter case and colour codes. The black market's
// name change refuses a name taken by this rule, and the sysop's story of
// a player finds the player by it.
#pragma once

#include <string>
#include <string_view>

namespace tusk::visit {

// The name without its colour codes, in capitals: equal for names that
// stand for one name.
std::string ShownName(std::string_view name);

}  // namespace tusk::visit
