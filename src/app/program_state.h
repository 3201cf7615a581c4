#pragma once
#include <nlohmann/json.hpp>

namespace pg {

class Application;

// The running program's state as one JSON object, the same wherever it is shown:
// `status --json` and GetState on the session bus, and the headless `dump-state`
// (which adds what only a headless session knows). Keys: mode, modeTitle, power
// ("ac" or "battery"), awake, openAtLogin, frameBudget; displays, each with
// screen, identity, title, mode, chosen (null: it follows mode), visible,
// occluded, paused, active, scene, frameRate, frameRateLimit, frameCost and
// framesShown; the games' totals under garden and grove. Scripts read these
// keys: rename none.
nlohmann::json programState(Application& app);

}  // namespace pg
