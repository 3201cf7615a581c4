/*
 * Runs the program on a virtual desktop and virtual clock, fed by a script read line by line. The
 * constructor picks the settings file first, since the parts, the sign cache and the autostart
 * entry are placed from it. start() then builds the application and its control, and before it the
 * dumps still work but carry less. A step that goes wrong stores its reason through fail() and
 * returns false, which run() turns into an error with the script's name and line. settle() is
 * where real time matters: it waits for network work and hands the results to the virtual loop.
 */
#include "headless/headless_session.h"
#include "headless/parse_number.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "app/menu_control.h"
#include "app/program_state.h"
#include "app/scene_table.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "platform/files/temp_folder.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "sign/sign_service.h"
#include "sign/signboard_switch.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

// Recurses through submenus. A separator carries just its flag, tag and hidden state, "object" is
// null for an item without a payload, and "submenu" is left out when there are no children.
nlohmann::json itemJson(const MenuItem& item) {
  nlohmann::json j;
  if (item.separator) {
    j["separator"] = true;
    j["tag"] = item.tag;
    j["hidden"] = item.hidden;
    return j;
  }
  j["title"] = item.title;
  j["checked"] = item.checked;
  j["hidden"] = item.hidden;
  j["enabled"] = item.enabled;
  j["tag"] = item.tag;
  j["object"] = item.payload ? nlohmann::json(*item.payload) : nlohmann::json();
  j["symbol"] = item.symbol;
  if (!item.submenu.empty()) {
    nlohmann::json sub = nlohmann::json::array();
    for (const MenuItem& s : item.submenu) sub.push_back(itemJson(s));
    j["submenu"] = std::move(sub);
  }
  return j;
}

// An empty path means the caller named a settings file, so no folder is made and TempDir has
// nothing to remove. A folder that cannot be made throws, and the session is then never
// constructed.
fs::path makeTempDir(const HeadlessOptions& options) {
  if (!options.defaultsFile.empty()) return {};
  std::string error;
  if (auto dir = makeTempFolder(options.tempBase, "pellory-garden-headless-", error)) return *dir;
  throw std::runtime_error(error);
}

ProgramPartsOptions partsOptions(const Defaults& defaults, Updater* updater) {
  ProgramPartsOptions o;
  o.updater = updater;
  o.seed = 1;  // runs repeat unless the script says otherwise
  // The sign cache lives beside this run's settings, never in the user's folder.
  o.sign.dir = defaults.file().parent_path() / "Orravane";
  return o;
}

}  // namespace

// Members are built in the order the header declares them, so the initializers read options_ and
// not the moved-from parameter, and tempDir_ exists before the settings path is formed in it.
HeadlessSession::HeadlessSession(HeadlessOptions options)
    : options_(std::move(options)),
      tempDir_{makeTempDir(options_)},
      defaults_(std::make_unique<Defaults>(
          options_.defaultsFile.empty() ? tempDir_.path / "defaults.json" : options_.defaultsFile)),
      parts_(loop_, *defaults_, partsOptions(*defaults_, options_.updater)),
      desktop_(loop_) {
  // With settings in /tmp/run/defaults.json and no entry given, this becomes
  // /tmp/run/autostart/pellory-garden.desktop.
  autostartEntry_ = !options_.autostartEntry.empty()
                        ? options_.autostartEntry
                        : defaults_->file().parent_path() / "autostart" / "pellory-garden.desktop";
}

// The control was made on the application, and the application on the desktop and parts, so they
// go in that order. Doing it here keeps the other members alive meanwhile, among them the counter
// that stateChanged increments.
HeadlessSession::~HeadlessSession() {
  control_.reset();
  app_.reset();
}

HeadlessSession::TempDir::~TempDir() {
  if (path.empty()) return;
  // The error code overload keeps a failed removal from throwing out of a destructor; the folder
  // is then simply left behind.
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Returns false so that a caller can write `return fail(...)`.
bool HeadlessSession::fail(const std::string& why) {
  error_ = why;
  return false;
}

fs::path HeadlessSession::output(const std::string& path) const {
  const fs::path p(path);
  if (p.is_absolute() || options_.outputDir.empty()) return p;
  return options_.outputDir / p;
}

bool HeadlessSession::writeJson(const std::string& path, const nlohmann::json& value) {
  const fs::path file = output(path);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << value.dump(2) << "\n";
  // Closing flushes the buffer, so a full disk shows up in the check below, as does a file that
  // never opened. The path is recorded only after that.
  out.close();
  if (!out) return fail("cannot write " + file.string());
  written_.push_back(file.string());
  return true;
}

bool HeadlessSession::start() {
  if (app_) return fail("already started");
  ApplicationOptions o;
  o.loginEntry = autostartEntry_;
  o.sceneFactory = options_.sceneFactory;
  app_ = std::make_unique<Application>(desktop_, parts_, std::move(o));
  control_ = std::make_unique<MenuControl>(*app_);
  // Hooked up before the launch below, so state changes reported during it are counted too.
  control_->stateChanged = [this](const nlohmann::json&) { ++controlStateChanges_; };
  app_->didFinishLaunching();
  return true;
}

void HeadlessSession::settle(double seconds) {
  // Real time: the fetches run on a worker and hand their results to the loop,
  // which may start more (a picture after a feed).
  loop_.advance(0);
  SignService* made = parts_.signIfMade();
  // Nothing to wait for when the signboard is off or no sign service has been made.
  if (!signboardOn || made == nullptr) return;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  SignService& sign = *made;
  while (sign.inFlight() > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // What is left is cut to whole milliseconds, so under 1 ms counts as expired, and with
    // `seconds` 0 a pending fetch is logged at once. Running out of time is not an error: the
    // script goes on.
    if (left.count() <= 0 || !sign.waitUntilIdle(left)) {
      log("settle: still waiting for the network after " + std::to_string(seconds) + " s");
      break;
    }
    loop_.advance(0);
  }
  // Also reached after a timeout, so whatever did arrive is still handed over.
  loop_.advance(0);
}

// Turns a script's word for a screen into its name. "#2" is the second screen, counted from 1;
// with two screens "#0" and "#3" give none, and with no screens the range 1...0 refuses every
// number. A lone "#" is looked up as a name.
std::optional<std::string> HeadlessSession::screenName(const std::string& word) const {
  const auto screens = desktop_.screens();
  if (word.size() > 1 && word[0] == '#') {
    const auto n = parseInteger(word.substr(1), 1, int64_t(screens.size()));
    if (!n) return std::nullopt;
    return screens[size_t(*n) - 1].name;
  }
  for (const ScreenInfo& s : screens)
    if (s.name == word) return word;
  return std::nullopt;
}

bool HeadlessSession::runText(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  return run(in, name);
}

bool HeadlessSession::run(std::istream& script, const std::string& name) {
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    // Tested before the line runs, so the lines after a quit are skipped and the script still
    // counts as successful.
    if (quit_) break;
    if (!command(line)) {
      // A failure on the third line of "script" reads "script:3: <why>". Blank lines count towards
      // the number.
      error_ = name + ":" + std::to_string(number) + ": " + error_;
      return false;
    }
  }
  return true;
}

nlohmann::json HeadlessSession::menuJson() const {
  nlohmann::json items = nlohmann::json::array();
  // Before start() there is no menu to read, so "items" stays an empty array.
  if (app_)
    for (const MenuItem& item : app_->controller().menu().items()) items.push_back(itemJson(item));
  return {{"tray", {{"symbol", desktop_.traySymbol()}, {"tooltip", desktop_.trayTooltip()}}},
          {"items", items}};
}

nlohmann::json HeadlessSession::stateJson() const {
  // The program's state as `status --json` gives it, then what only this session knows.
  nlohmann::json j = app_ ? programState(*app_) : nlohmann::json::object();
  // The keys from here on are added to the program's own object, so one with the same name would
  // replace the program's value.
  j["time"] = loop_.now();
  j["screens"] = nlohmann::json::array();
  for (const ScreenInfo& s : desktop_.screens())
    j["screens"].push_back({{"name", s.name},
                            {"width", s.width},
                            {"height", s.height},
                            {"scale", s.scale},
                            {"covered", desktop_.isCovered(s.name)}});
  j["tray"] = {{"symbol", desktop_.traySymbol()}, {"tooltip", desktop_.trayTooltip()}};
  j["openedURLs"] = desktop_.openedURLs();
  j["quit"] = desktop_.quitRequested();
  j["promptsShown"] = desktop_.promptsShown();
  j["prompt"] = desktop_.prompt() ? nlohmann::json({{"title", desktop_.prompt()->title},
                                                    {"text", desktop_.prompt()->text},
                                                    {"buttons", desktop_.prompt()->buttons}})
                                  : nlohmann::json();
  // The remaining keys need a running application and are absent before start().
  if (!app_) return j;
  j["demoTicks"] = app_->controller().demoCount();
  j["controlStateChanges"] = controlStateChanges_;
  j["lastControlError"] = lastControlError_;
  return j;
}

}  // namespace pg
