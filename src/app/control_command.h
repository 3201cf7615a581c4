#pragma once
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/menu_model.h"

namespace pg {

// What a control command asks of the running program: one call of its control
// interface (the D-Bus methods of the same names).
enum class ControlCall { chooseMode, activate, state, menu, showMenu, frameBudget };

struct ControlRequest {
  ControlCall call = ControlCall::state;
  std::string action;  // activate: the menu action's name (MenuControl::actionName)
  // chooseMode: the mode's raw value; activate: a kind id or empty; frameBudget:
  // the per cent or "unlimited", empty to ask for it.
  std::string argument;
  // chooseMode: the screen the mode is for (its connector, identity or title); empty
  // for the mode of all screens. With a screen, the argument may be "same".
  std::string screen;
  bool json = false;  // state and menu: print JSON instead of lines
};

// One row of the command table: `pellory-garden NAME ARG [--json]`.
struct ControlCommand {
  std::string_view name;
  std::string_view argument;  // shown in the help, empty for none
  std::string_view help;
  ControlCall call;
  // For ControlCall::activate; its name is the menu's (menuActionName), not a copy.
  MenuAction action = MenuAction::none;
  bool takesJson = false;
  bool takesScreen = false;  // --screen SCREEN
};

const std::vector<ControlCommand>& controlCommands();
bool isControlCommand(std::string_view word);

// The request for `args` (the command word first), or why it is bad usage.
std::variant<ControlRequest, std::string> parseControlCommand(const std::vector<std::string>& args);

// The help lines of every control command, each starting with two spaces;
// check-updates only `withUpdates` (where an update source exists).
std::string controlUsage(bool withUpdates);

}  // namespace pg
