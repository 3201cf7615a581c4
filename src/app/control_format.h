#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace pg {

// The menu as `pellory-garden menu` prints it: one line per visible item, "[x]"
// for a check mark, "(disabled)" when it cannot be chosen now, submenus indented,
// and the command that chooses it.
std::string formatMenu(const nlohmann::json& items);

// The state as `pellory-garden status` prints it.
std::string formatState(const nlohmann::json& state);

}  // namespace pg
