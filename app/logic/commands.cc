/*
 * Turns a selector name into the Command whose value is its table index.
 */
#include "app/logic/commands.h"

namespace druvo::app {

std::optional<Command> command_named(std::string_view selector) {
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i)
    if (COMMAND_NAMES[i] == selector) return static_cast<Command>(i);
  return std::nullopt;
}

}  // namespace druvo::app
