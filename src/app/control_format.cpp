/*
 * Turns the running program's JSON answers into plain text for a terminal. Small readers fetch
 * each field and give a fallback when it is missing or of another type, so an incomplete answer
 * still prints. The menu is walked recursively, each submenu receiving its parent's title, because
 * a screen's command is built from that title. Commands for other items are found by searching the
 * control command table backwards, from action name to command word.
 */
#include "app/control_format.h"

#include <algorithm>

#include "app/control_command.h"
#include "app/menu_control.h"

namespace pg {
namespace {

// A missing key and a value of another type both read as empty. find() also accepts a value that
// is not an object, so callers may pass an unchecked list element.
std::string text(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Printed as JSON writes it; "?" keeps an absent count apart from a real 0.
std::string number(const nlohmann::json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->dump() : "?";
}

// The command line that chooses `item`, empty when none does. `parent` is the title
// of the submenu it is in.
std::string commandFor(const nlohmann::json& item, const std::string& parent) {
  const std::string action = text(item, "action");
  const std::string object = text(item, "object");
  if (action == "choose") return "pellory-garden mode " + object;
  if (action == "chooseScreenMode") {
    // "screen:<n>:<mode>" in the submenu titled with the screen's name.
    const auto colon = object.rfind(':');
    // Without a title there is no screen to name, so the item is shown without a command.
    if (colon == std::string::npos || parent.empty()) return {};
    std::string screen = parent;
    if (parent.find_first_of(" '\"\\$`()&;|<>*?") != std::string::npos) {
      // Quoted for a shell, a ' inside closed, escaped and reopened.
      screen = "'";
      // Single quotes keep everything literal except a quote itself: Dad's TV becomes 'Dad'\''s
      // TV'.
      for (char c : parent) screen += c == '\'' ? std::string("'\\''") : std::string(1, c);
      screen += "'";
    }
    // The mode is what follows the last colon: "screen:2:stars" under the title DP-1 gives
    // "pellory-garden mode stars --screen DP-1".
    return "pellory-garden mode " + object.substr(colon + 1) + " --screen " + screen;
  }
  for (const ControlCommand& c : controlCommands()) {
    // Rows of other calls are skipped first, since their action is none and has no menu item to
    // match.
    if (c.call != ControlCall::activate || menuActionName(c.action) != action) continue;
    std::string line = "pellory-garden " + std::string(c.name);
    if (!c.argument.empty()) {
      const auto colon = object.find(':');
      // Only what follows the first colon is the argument, so "a:3" gives 3; an object without a
      // colon is used whole.
      line += " " + (colon == std::string::npos ? object : object.substr(colon + 1));
    }
    return line;
  }
  return {};
}

void addItems(const nlohmann::json& items, int depth, const std::string& parent, std::string& out) {
  if (!items.is_array()) return;
  bool lastWasSeparator = true;  // no separator at the top or twice in a row
  for (const nlohmann::json& item : items) {
    // Hidden items are skipped before lastWasSeparator changes, so two separators with only hidden
    // items between them print as one.
    if (!item.is_object() || flag(item, "hidden")) continue;
    if (flag(item, "separator")) {
      if (!lastWasSeparator) out += std::string(size_t(depth) * 4, ' ') + "----\n";
      lastWasSeparator = true;
      continue;
    }
    lastWasSeparator = false;
    std::string line =
        std::string(size_t(depth) * 4, ' ') + (flag(item, "checked") ? "[x] " : "    ");
    line += text(item, "title");
    if (!flag(item, "enabled")) line += "  (disabled)";
    // A disabled item gets no command, as it cannot be chosen now.
    const std::string command = flag(item, "enabled") ? commandFor(item, parent) : std::string();
    if (!command.empty()) {
      // Shorter lines are padded so that commands line up after 58 characters. A longer line is
      // not cut, and the two spaces still set its command apart.
      if (line.size() < 56) line.resize(56, ' ');
      line += "  " + command;
    }
    out += line + "\n";
    // A disabled item's submenu is still listed; a hidden item's is not, because the loop has
    // already moved on.
    if (item.contains("submenu")) addItems(item["submenu"], depth + 1, text(item, "title"), out);
  }
}

}  // namespace

std::string formatMenu(const nlohmann::json& items) {
  std::string out;
  addItems(items, 0, "", out);
  return out;
}

std::string formatState(const nlohmann::json& state) {
  if (!state.is_object()) return "no state\n";
  std::string out;
  out += "mode: " + text(state, "mode") + " (" + text(state, "modeTitle") + ")\n";
  out += "power: " + text(state, "power") + "\n";
  out += std::string("awake: ") + (flag(state, "awake") ? "yes" : "no") + "\n";
  out += std::string("open at login: ") + (flag(state, "openAtLogin") ? "on" : "off") + "\n";
  // The contains() test must come first: state is const, and operator[] on a const object with a
  // missing key is undefined behaviour. The same holds for garden and grove below, whose lines are
  // left out when absent.
  if (state.contains("displays") && state["displays"].is_array())
    for (const nlohmann::json& d : state["displays"])
      out +=
          "screen " + text(d, "screen") + ": " + (flag(d, "visible") ? "shown" : "hidden") + ", " +
          (flag(d, "paused") ? "paused" : "running") + (flag(d, "occluded") ? ", covered" : "") +
          // Older programs answer without the screen's mode.
          (text(d, "mode").empty()
               ? ""
               : ", " + text(d, "mode") +
                     (d.contains("chosen") && d["chosen"].is_string() ? " (its own choice)" : "")) +
          "\n";
  if (state.contains("garden") && state["garden"].is_object()) {
    const nlohmann::json& g = state["garden"];
    out += "mushrooms: " + number(g, "points") + " points, " + number(g, "harvested") +
           " harvested, " + number(g, "ripe") + " ripe" +
           (flag(g, "mistedToday") ? ", misted today" : "") + "\n";
  }
  if (state.contains("grove") && state["grove"].is_object()) {
    const nlohmann::json& g = state["grove"];
    out += "bamboo: " + number(g, "dug") + " shoots dug, " + number(g, "felled") + " felled, " +
           number(g, "ready") + " ready, " + number(g, "grown") + " grown" +
           (flag(g, "fertilizedToday") ? ", fertilised today" : "") + "\n";
  }
  return out;
}

}  // namespace pg
