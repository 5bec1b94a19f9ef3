/*
 * Reduces a name to its comparison key: colour codes stripped first, then capitalised.
 */
#include "visit/player_name.h"

#include "terminal/text.h"

namespace tusk::visit {

std::string ShownName(std::string_view name) {
  return terminal::UpperCaseText(terminal::WithoutColourCodes(name));
}

}  // namespace tusk::visit
