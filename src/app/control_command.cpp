/*
 * Turns command-line words into a request for the running program, or into a line of text saying
 * why they cannot be one. One table drives everything: the word test, the parser and the usage
 * text all read the same rows, so a row's flags decide both which options are accepted and which
 * are advertised. Parsing only checks and fills in the request; nothing is carried out here.
 */
#include "app/control_command.h"

#include <algorithm>
#include <cctype>

#include "app/frame_budget_setting.h"
#include "app/menu_control.h"
#include "app/mode.h"
#include "platform/thread/usable_cpus.h"

namespace pg {

// Built on the first call and kept until exit, so references to its rows stay valid. Row order is
// also the order of the usage text.
const std::vector<ControlCommand>& controlCommands() {
  static const std::vector<ControlCommand> table = {
      {"mode", "NAME",
       "choose the wallpaper (lightning, stars, deepsea, aurora, ...); with --screen for one "
       "screen only (NAME same: as all screens)",
       ControlCall::chooseMode, MenuAction::none, false, true},
      {"harvest", "", "harvest the ripe mushrooms", ControlCall::activate, MenuAction::harvest,
       false},
      {"mist", "", "mist the mushroom logs (once a day)", ControlCall::activate, MenuAction::mist,
       false},
      {"buy", "KIND", "buy a log of mushroom kind KIND (0, 1, ...)", ControlCall::activate,
       MenuAction::buyLog, false},
      {"fertilize", "", "fertilise the bamboo grove (once a day)", ControlCall::activate,
       MenuAction::fertilize, false},
      {"dig", "", "dig the ready bamboo shoots", ControlCall::activate, MenuAction::digShoots,
       false},
      {"fell", "", "fell the grown bamboo", ControlCall::activate, MenuAction::fellBamboo, false},
      {"bamboo", "KIND", "plant (or unlock) bamboo kind KIND (0, 1, ...)", ControlCall::activate,
       MenuAction::chooseBamboo, false},
      {"login", "", "switch opening at login on or off", ControlCall::activate,
       MenuAction::toggleLogin, false},
      {"check-updates", "", "look for a newer version", ControlCall::activate,
       MenuAction::checkUpdates, false},
      {"quit", "", "end the running program", ControlCall::activate, MenuAction::quit, false},
      {"status", "", "mode, power, screens and game totals", ControlCall::state, MenuAction::none,
       true},
      {"menu", "", "the menu as it stands (titles, checked, hidden, enabled)", ControlCall::menu,
       MenuAction::none, true},
      {"popup", "", "open the menu at the mouse pointer", ControlCall::showMenu, MenuAction::none,
       false},
      {"budget", "[PERCENT|unlimited]",
       "what the wallpaper may spend drawing, in per cent of a core (5 to 100 per CPU; 100 or "
       "unlimited: no limit); without PERCENT it prints the budget",
       ControlCall::frameBudget, MenuAction::none, false},
  };
  return table;
}

bool isControlCommand(std::string_view word) {
  const auto& t = controlCommands();
  return std::any_of(t.begin(), t.end(), [&](const ControlCommand& c) { return c.name == word; });
}

namespace {

// Lists the modes on offer, which can be fewer than the names the parser lets through.
std::string validModes() {
  std::string out;
  for (Mode m : modes::available())
    out += (out.empty() ? "" : ", ") + std::string(modes::rawValue(m));
  return out;
}

}  // namespace

std::variant<ControlRequest, std::string> parseControlCommand(
    const std::vector<std::string>& args) {
  // Has to come first, as the lookup below reads args[0].
  if (args.empty()) return std::string("no command");
  const auto& table = controlCommands();
  const auto row = std::find_if(table.begin(), table.end(),
                                [&](const ControlCommand& c) { return c.name == args[0]; });
  if (row == table.end()) return "unknown command '" + args[0] + "'";

  ControlRequest request;
  request.call = row->call;
  // The other calls leave the action unset; the call alone tells them apart.
  if (row->call == ControlCall::activate) request.action = menuActionName(row->action);
  std::vector<std::string> positional;
  bool screenGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // On a command that takes no JSON this falls through to the unknown option error, as --screen
    // does where it is not taken.
    if (args[i] == "--json" && row->takesJson) {
      request.json = true;
    } else if ((args[i] == "--screen" || args[i].rfind("--screen=", 0) == 0) && row->takesScreen) {
      const bool joined = args[i] != "--screen";
      // Keeps the ++i below inside args when --screen is the last word.
      if (!joined && i + 1 == args.size())
        return std::string(row->name) + ": --screen needs a screen (its name, e.g. DP-1)";
      // "--screen=DP-1" loses its first 9 characters and leaves "DP-1"; the separate form consumes
      // the next word whatever it looks like, even one starting with a dash.
      request.screen = joined ? args[i].substr(9) : args[++i];
      if (request.screen.empty()) return std::string(row->name) + ": --screen needs a screen";
      if (screenGiven) return std::string(row->name) + ": --screen given twice";
      screenGiven = true;
    } else if (args[i].size() > 1 && args[i][0] == '-' &&
               !std::isdigit(static_cast<unsigned char>(args[i][1]))) {
      // A dash before a digit, as in "-5", or a dash alone does not get here but counts as an
      // argument.
      return std::string(row->name) + ": unknown option '" + args[i] + "'";
    } else {
      positional.push_back(args[i]);
    }
  }
  const size_t wanted = row->argument.empty() ? 0 : 1;
  // The budget without one prints it.
  const bool optional = row->call == ControlCall::frameBudget && positional.empty();
  // "budget" alone passes with no argument, but "budget 50 60" is refused because two words are
  // never optional.
  if (positional.size() != wanted && !optional) {
    if (wanted == 0)
      return std::string(row->name) + " takes no argument ('" + positional.front() + "' given)";
    return "usage: pellory-garden " + std::string(row->name) + " " + std::string(row->argument);
  }
  // The KIND of buy and bamboo is passed on as typed; only budgets and mode names are checked
  // below.
  if (wanted == 1 && !positional.empty()) request.argument = positional.front();
  if (request.call == ControlCall::frameBudget && !request.argument.empty() &&
      !frame_budget::parse(request.argument, usableCpus()))
    return frame_budget::refusal(request.argument, usableCpus());
  if (request.call == ControlCall::chooseMode) {
    // "same" is accepted only with --screen, since it means following the choice for all screens.
    const auto mode = modes::fromRawValue(request.argument);
    // One that exists but is not offered is the running program's to refuse.
    const bool same = request.argument == "same" && screenGiven;
    if (!same && !mode)
      return "unknown mode '" + request.argument + "'; valid modes: " + validModes() +
             (screenGiven ? ", same" : "");
  }
  return request;
}

std::string controlUsage(bool withUpdates) {
  std::string out;
  for (const ControlCommand& c : controlCommands()) {
    // Hidden from the usage text only: the parser still accepts the command.
    if (c.action == MenuAction::checkUpdates && !withUpdates) continue;
    std::string left = "pellory-garden " + std::string(c.name);
    if (!c.argument.empty()) left += " " + std::string(c.argument);
    if (c.takesJson) left += " [--json]";
    if (c.takesScreen) left += " [--screen SCREEN]";
    // Two spaces at least end the command even when it overruns the column, so a
    // reader (or the manual page's generator) can tell it from its text.
    left.resize(std::max<size_t>(left.size() + 1, 35), ' ');
    // With "quit" the left part is 19 characters, padded to 35; with "mode" it is 42 and grows to
    // 43. The space added here makes the gap at least two.
    out += "  " + left + " " + std::string(c.help) + "\n";
  }
  return out;
}

}  // namespace pg
