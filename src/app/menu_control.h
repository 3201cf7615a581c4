#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/menu_model.h"

namespace pg {

class Application;

// The menu's action as scripts and the control interface name it ("harvest",
// "digShoots", "buyLog", ...); "none" for items without one.
const char* menuActionName(MenuAction action);
std::optional<MenuAction> menuActionFromName(std::string_view name);

// The outcome of a control call.
struct ControlResult {
  enum class Status {
    ok,
    refused,      // the item is hidden or disabled right now
    badArgument,  // no such mode, action or kind
  };
  Status status = Status::ok;
  std::string message;  // why, when not ok
  bool ok() const { return status == Status::ok; }
};

// The menu driven from outside the tray: the control interface of the running
// program and the headless scripts. Every call goes through the menu model's
// trigger, after the same refresh the menu gets when it opens, so what a click
// could not do is refused with the reason and changes nothing.
class MenuControl {
 public:
  explicit MenuControl(Application& app);
  ~MenuControl();
  MenuControl(const MenuControl&) = delete;
  MenuControl& operator=(const MenuControl&) = delete;

  // The mode item with raw value `raw`.
  ControlResult chooseMode(const std::string& raw);
  // The item of mode `raw` (or "same", following the mode of all screens) in the
  // submenu of the screen named `screen` (its connector, identity or menu title).
  ControlResult chooseScreenMode(const std::string& screen, const std::string& raw);
  // The item with `action`; buyLog and chooseBamboo take a kind id as `argument`.
  ControlResult activate(const std::string& action, const std::string& argument);

  // Stores the frame budget (per cent of a core, as the command line gives it).
  ControlResult setFrameBudget(const std::string& percent);

  // Mode, power, awake, open at login, the frame budget, each display (with its
  // screen's identity and mode, its frame rate and cost), the games' totals.
  nlohmann::json state() const;
  // Every item in order: title (in the interface language), checked, hidden,
  // enabled, action, object, tag; submenus nested.
  nlohmann::json menu() const;

  // Called after the controller applied a state that differs from the one last
  // reported.
  std::function<void(const nlohmann::json& state)> stateChanged;

 private:
  ControlResult triggerItem(const MenuItem& item);
  void stateApplied();

  Application& app_;
  std::string lastState_;
};

}  // namespace pg
