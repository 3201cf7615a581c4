#include "headless/headless_session.h"
#include "headless/parse_number.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "app/control_command.h"
#include "app/menu_model.h"
#include "app/program_state.h"
#include "app/scene_table.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "sign/sign_service.h"
#include "sign/signboard_switch.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// One `advance` moves at most a year: every timer on the way fires.
constexpr double kLongestAdvance = 366 * 86400.0;

// "90", "1.5", "2m", "3h", "7d", "500ms".
std::optional<double> parseDuration(std::string s) {
  double unit = 1;
  auto strip = [&](const std::string& suffix, double u) {
    if (s.size() > suffix.size() &&
        s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
      s.resize(s.size() - suffix.size());
      unit = u;
      return true;
    }
    return false;
  };
  strip("ms", 0.001) || strip("s", 1) || strip("m", 60) || strip("h", 3600) || strip("d", 86400);
  const auto v = parseNumber(s);
  if (!v || *v < 0 || *v * unit > kLongestAdvance) return std::nullopt;
  return *v * unit;
}

// "2026-12-16" split at '-'; empty parts are kept, so "1--2" has three.
std::vector<std::string> fields(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// "1280x800" in points.
bool parseSize(const std::string& s, double& w, double& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  const auto a = parseNumber(s.substr(0, x)), b = parseNumber(s.substr(x + 1));
  if (!a || !b || *a < 1 || *b < 1 || *a > 16384 || *b > 16384) return false;
  w = *a;
  h = *b;
  return true;
}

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
  j["object"] = item.representedObject ? nlohmann::json(*item.representedObject) : nlohmann::json();
  j["symbol"] = item.symbol;
  if (!item.submenu.empty()) {
    nlohmann::json sub = nlohmann::json::array();
    for (const MenuItem& s : item.submenu) sub.push_back(itemJson(s));
    j["submenu"] = std::move(sub);
  }
  return j;
}

const char* actionName(MenuAction a) {
  switch (a) {
    case MenuAction::none:
      return "none";
    case MenuAction::choose:
      return "choose";
    case MenuAction::mist:
      return "mist";
    case MenuAction::harvest:
      return "harvest";
    case MenuAction::buyLog:
      return "buyLog";
    case MenuAction::fertilize:
      return "fertilize";
    case MenuAction::digShoots:
      return "digShoots";
    case MenuAction::fellBamboo:
      return "fellBamboo";
    case MenuAction::chooseBamboo:
      return "chooseBamboo";
    case MenuAction::chooseScreenMode:
      return "chooseScreenMode";
    case MenuAction::openSign:
      return "openSign";
    case MenuAction::openAdvertise:
      return "openAdvertise";
    case MenuAction::toggleLogin:
      return "toggleLogin";
    case MenuAction::checkUpdates:
      return "checkUpdates";
    case MenuAction::quit:
      return "quit";
  }
  return "none";
}

const MenuItem* findAction(const std::vector<MenuItem>& items, const std::string& name) {
  for (const MenuItem& item : items) {
    if (!item.separator && item.action != MenuAction::none && name == actionName(item.action))
      return &item;
    if (const MenuItem* sub = findAction(item.submenu, name)) return sub;
  }
  return nullptr;
}

fs::path makeTempDir() {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    const fs::path dir = base / ("pellory-garden-headless-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir;
  }
  return base / "pellory-garden-headless";
}

}  // namespace

HeadlessSession::HeadlessSession(HeadlessOptions options)
    : options_(std::move(options)),
      tempDir_{options_.defaultsFile.empty() ? makeTempDir() : fs::path()},
      defaults_(std::make_unique<Defaults>(
          options_.defaultsFile.empty() ? tempDir_.path / "defaults.json" : options_.defaultsFile)),
      // Runs repeat unless the script says otherwise.
      context_(
          ProgramContext::Options().withLoop(&loop_).withDefaults(defaults_.get()).withSeed(1)) {
  autostartEntry_ = !options_.autostartEntry.empty()
                        ? options_.autostartEntry
                        : defaults_->file().parent_path() / "autostart" / "pellory-garden.desktop";
  // The sign cache lives beside this run's settings, never in the user's folder.
  if (signboardOn) {
    SignServiceOptions sign;
    sign.dir = defaults_->file().parent_path() / "Orravane";
    SignService::configure(context_, std::move(sign));
  }
}

HeadlessSession::~HeadlessSession() {
  control_.reset();
  app_.reset();
}

HeadlessSession::TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);
}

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
  out.close();
  if (!out) return fail("cannot write " + file.string());
  written_.push_back(file.string());
  return true;
}

bool HeadlessSession::start() {
  if (app_) return fail("already started");
  ApplicationOptions o;
  o.defaults = defaults_.get();
  o.loginEntry = autostartEntry_;
  o.sceneFactory = options_.sceneFactory;
  o.updater = options_.updater;
  app_ = std::make_unique<Application>(desktop_, std::move(o));
  control_ = std::make_unique<MenuControl>(*app_);
  control_->stateChanged = [this](const nlohmann::json&) { ++controlStateChanges_; };
  app_->didFinishLaunching();
  return true;
}

void HeadlessSession::settle(double seconds) {
  // Real time: the fetches run on a worker and hand their results to the loop,
  // which may start more (a picture after a feed).
  loop_.advance(0);
  if (!signboardOn || !SignService::hasShared()) return;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  SignService& sign = SignService::shared();
  while (sign.inFlight() > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !sign.waitUntilIdle(left)) {
      log("settle: still waiting for the network after " + std::to_string(seconds) + " s");
      break;
    }
    loop_.advance(0);
  }
  loop_.advance(0);
}

bool HeadlessSession::controlCommand(const std::vector<std::string>& w) {
  const std::vector<std::string> args(w.begin() + 1, w.end());
  // status and menu write what the command line would print as JSON to a file.
  const bool dump = args.size() == 2 && (args[0] == "status" || args[0] == "menu");
  const auto parsed = parseControlCommand(dump ? std::vector<std::string>{args[0]} : args);
  if (const auto* why = std::get_if<std::string>(&parsed)) return fail("control: " + *why);
  ControlRequest request = std::get<ControlRequest>(parsed);
  // Scripts may name a screen by its position, as elsewhere.
  if (request.screen.size() > 1 && request.screen[0] == '#') {
    const auto name = screenName(request.screen);
    if (!name) return fail("control: no screen '" + request.screen + "'");
    request.screen = *name;
  }
  ControlResult result;
  switch (request.call) {
    case ControlCall::chooseMode:
      result = request.screen.empty()
                   ? control_->chooseMode(request.argument)
                   : control_->chooseScreenMode(request.screen, request.argument);
      break;
    case ControlCall::activate:
      result = control_->activate(request.action, request.argument);
      break;
    case ControlCall::state:
    case ControlCall::menu:
      if (!dump) return fail("usage: control " + args[0] + " FILE");
      return writeJson(args[1],
                       request.call == ControlCall::state ? control_->state() : control_->menu());
    case ControlCall::showMenu:
      desktop_.openMenu();
      return true;
    case ControlCall::frameBudget:
      result = control_->setFrameBudget(request.argument);
      break;
  }
  lastControlError_ = result.message;
  if (!result.ok()) log("headless: control " + args[0] + ": " + result.message);
  quit_ = desktop_.quitRequested();
  return true;
}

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
    if (quit_) break;
    if (!command(line)) {
      error_ = name + ":" + std::to_string(number) + ": " + error_;
      return false;
    }
  }
  return true;
}

bool HeadlessSession::command(const std::string& rawLine) {
  // Everything a line names ends up in JSON (settings, dumps), which holds only UTF-8.
  if (!isValidUtf8(rawLine)) return fail("the line is not valid UTF-8");
  std::string line = rawLine;
  if (const auto first = line.find_first_not_of(" \t\r");
      first != std::string::npos && line[first] == '#')
    line.clear();
  const std::vector<std::string> w = words(line);
  if (w.empty()) return true;
  const std::string& cmd = w[0];
  const size_t n = w.size();
  auto needApp = [&]() {
    if (!app_) return fail("'" + cmd + "' needs the program started first ('start')");
    return true;
  };
  auto rest = [&](size_t from) {
    // The text after the first `from` words, as written.
    size_t pos = 0;
    for (size_t i = 0; i < from; ++i) {
      pos = line.find(w[i], pos) + w[i].size();
    }
    const auto b = line.find_first_not_of(' ', pos);
    if (b == std::string::npos) return std::string();
    const auto e = line.find_last_not_of(" \t\r");
    return line.substr(b, e - b + 1);
  };

  if (cmd == "screen") {
    if (n < 2)
      return fail(
          "usage: screen WIDTHxHEIGHT [scale=S] [menubar=H] [name=NAME] [make=M] [model=M] "
          "[serial=S]");
    ScreenInfo s;
    s.menuBarHeight = 32;
    if (!parseSize(w[1], s.width, s.height))
      return fail("bad screen size '" + w[1] + "' (e.g. 1280x800)");
    for (size_t i = 2; i < n; ++i) {
      const auto eq = w[i].find('=');
      const std::string key = w[i].substr(0, eq),
                        value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      if (key == "scale") {
        const auto v = parseNumber(value);
        if (!v || *v <= 0 || *v > 8) return fail("bad scale '" + value + "'");
        s.scale = *v;
      } else if (key == "menubar") {
        const auto v = parseNumberIn(value, 0, 16384);
        if (!v) return fail("bad menubar '" + value + "'");
        s.menuBarHeight = *v;
      } else if (key == "name" && !value.empty()) {
        if (screenName(value)) return fail("a screen named '" + value + "' exists");
        s.name = value;
      } else if ((key == "make" || key == "model" || key == "serial") && !value.empty()) {
        // As the monitor's EDID would tell; '_' stands for a space.
        std::string text = value;
        std::replace(text.begin(), text.end(), '_', ' ');
        (key == "make" ? s.make : key == "model" ? s.model : s.serial) = text;
      } else {
        return fail("unknown screen option '" + w[i] + "'");
      }
    }
    desktop_.addScreen(s, app_ != nullptr);
    return true;
  }
  if (cmd == "unplug") {
    if (n != 2) return fail("usage: unplug SCREEN");
    const auto name = screenName(w[1]);
    if (!name) return fail("no screen '" + w[1] + "'");
    desktop_.removeScreen(*name, app_ != nullptr);
    return true;
  }
  if (cmd == "power") {
    if (n != 2 || (w[1] != "ac" && w[1] != "battery")) return fail("usage: power ac|battery");
    desktop_.setOnAC(w[1] == "ac");
    return true;
  }
  if (cmd == "sleep" && n == 1) {
    desktop_.sleepScreens();
    return true;
  }
  if (cmd == "wake" && n == 1) {
    desktop_.wakeScreens();
    return true;
  }
  if (cmd == "session") {
    if (n != 2 || (w[1] != "resign" && w[1] != "activate"))
      return fail("usage: session resign|activate");
    if (w[1] == "resign")
      desktop_.resignSession();
    else
      desktop_.activateSession();
    return true;
  }
  if (cmd == "cover" || cmd == "uncover") {
    if (n != 2) return fail("usage: " + cmd + " SCREEN");
    const auto name = screenName(w[1]);
    if (!name) return fail("no screen '" + w[1] + "'");
    desktop_.setCovered(*name, cmd == "cover");
    return true;
  }
  if (cmd == "env") {
    if (n < 2) return fail("usage: env NAME [VALUE] | env -NAME");
    if (w[1][0] == '-')
      desktop_.setEnvironment(w[1].substr(1), std::nullopt);
    else
      desktop_.setEnvironment(w[1], rest(2));
    return true;
  }
  if (cmd == "set") {
    if (n < 3) return fail("usage: set KEY VALUE");
    const std::string text = rest(2);
    const nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
    const std::string& key = w[1];
    if (v.is_discarded()) {
      defaults_->setString(key, text);
    } else if (v.is_string()) {
      defaults_->setString(key, v.get<std::string>());
    } else if (v.is_boolean()) {
      defaults_->setBoolean(key, v.get<bool>());
    } else if (v.is_number_integer()) {
      defaults_->setInteger(key, v.get<int64_t>());
    } else if (v.is_number()) {
      defaults_->setNumber(key, v.get<double>());
    } else if (v.is_null()) {
      defaults_->remove(key);
    } else if (v.is_object()) {
      defaults_->setObject(key, v);
    } else if (v.is_array() && std::all_of(v.begin(), v.end(),
                                           [](const auto& e) { return e.is_number_integer(); })) {
      defaults_->setIntegers(key, v.get<std::vector<int64_t>>());
    } else {
      return fail("set takes a string, number, boolean, null, object or list of integers");
    }
    return true;
  }
  if (cmd == "unset") {
    if (n != 2) return fail("usage: unset KEY");
    defaults_->remove(w[1]);
    return true;
  }
  if (cmd == "language") {
    if (n != 2 || (w[1] != "ja" && w[1] != "en")) return fail("usage: language ja|en");
    if (app_) return fail("language must be set before 'start'");
    context_.setJapanese(w[1] == "ja");
    return true;
  }
  if (cmd == "seed") {
    // Whole numbers a double holds exactly, so the seed is the one written.
    const auto v = n == 2 ? parseInteger(w[1], 0, int64_t(1) << 53) : std::nullopt;
    if (!v) return fail("usage: seed N (a whole number from 0 to 2^53)");
    context_.random().reseed(uint64_t(*v));
    return true;
  }
  if (cmd == "date") {
    if (n < 2 || n > 3) return fail("usage: date YYYY-MM-DD [HH:MM[:SS]]");
    std::tm tm{};
    const auto day = fields(w[1], '-');
    if (day.size() != 3) return fail("bad date '" + w[1] + "'");
    const auto clock = n == 3 ? fields(w[2], ':') : std::vector<std::string>{"0", "0"};
    if (clock.size() < 2 || clock.size() > 3) return fail("bad time '" + w[2] + "'");
    // The wall clock counts nanoseconds from 1970, which run out in 2262.
    const auto y = parseInteger(day[0], 1970, 2200), mo = parseInteger(day[1], 1, 12),
               d = parseInteger(day[2], 1, 31), h = parseInteger(clock[0], 0, 23),
               mi = parseInteger(clock[1], 0, 59),
               s = clock.size() == 3 ? parseInteger(clock[2], 0, 60) : std::optional<int64_t>(0);
    if (!y || !mo || !d || !h || !mi || !s) return fail("bad date or time");
    tm.tm_year = int(*y - 1900);
    tm.tm_mon = int(*mo - 1);
    tm.tm_mday = int(*d);
    tm.tm_hour = int(*h);
    tm.tm_min = int(*mi);
    tm.tm_sec = int(*s);
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return fail("bad date or time");
    loop_.setWallClock(RunLoop::Clock::from_time_t(t));
    return true;
  }
  if (cmd == "start" && n == 1) return start();
  if (cmd == "advance") {
    const auto v = n == 2 ? parseDuration(w[1]) : std::nullopt;
    if (!v) return fail("usage: advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)");
    loop_.advance(*v);
    quit_ = desktop_.quitRequested();
    return true;
  }
  if (cmd == "settle") {
    const auto v = n == 1 ? std::optional<double>(20) : n == 2 ? parseDuration(w[1]) : std::nullopt;
    if (!v || *v > 600) return fail("usage: settle [SECONDS] (at most 600)");
    settle(*v);
    quit_ = desktop_.quitRequested();
    return true;
  }
  if (cmd == "open-menu" && n == 1) {
    if (!needApp()) return false;
    desktop_.openMenu();
    return true;
  }
  if (cmd == "menu") {
    if (n < 2) return fail("usage: menu TAG | OBJECT | ACTION");
    if (!needApp()) return false;
    if (desktop_.menu() == nullptr) return fail("no menu");
    MenuModel& menu = *desktop_.menu();
    const std::string what = rest(1);
    const MenuItem* item = nullptr;
    if (const auto number = parseNumber(what)) {
      const auto tag = parseInteger(what, INT_MIN, INT_MAX);
      if (!tag) return fail("bad menu tag '" + what + "'");
      item = menu.findTag(int(*tag));
    } else if (!(item = menu.findRepresented(what))) {
      item = findAction(menu.items(), what);
    }
    if (item == nullptr) return fail("no menu item '" + what + "'");
    if (!menu.trigger(item->id))
      log("headless: menu item '" + what + "' is hidden or disabled; nothing happens");
    quit_ = desktop_.quitRequested();
    return true;
  }
  if (cmd == "control") {
    if (n < 2) return fail("usage: control COMMAND [ARGUMENT] (as on the command line)");
    if (!needApp()) return false;
    return controlCommand(w);
  }
  if (cmd == "answer") {
    const auto v = n == 2 ? parseInteger(w[1], 0, 63) : std::nullopt;
    if (!v) return fail("usage: answer BUTTON (0 = first)");
    if (!desktop_.answerPrompt(int(*v))) return fail("no prompt on screen with a button " + w[1]);
    return true;
  }
  if (cmd == "screenshot") {
    if (n < 2 || n > 3) return fail("usage: screenshot PREFIX [SCREEN]");
    const auto screens = desktop_.screens();
    for (size_t i = 0; i < screens.size(); ++i) {
      std::string file = w[1] + "-" + std::to_string(i + 1) + ".png";
      if (n == 3) {
        const auto name = screenName(w[2]);
        if (!name) return fail("no screen '" + w[2] + "'");
        if (screens[i].name != *name) continue;
        file = w[1] + ".png";
      }
      const Image image = desktop_.capture(screens[i].name);
      const fs::path path = output(file);
      if (image.empty() || !writePng(image, path)) return fail("cannot write " + path.string());
      written_.push_back(path.string());
    }
    return true;
  }
  if (cmd == "dump-menu" && n == 2) {
    if (!needApp()) return false;
    return writeJson(w[1], menuJson());
  }
  if (cmd == "dump-state" && n == 2) {
    if (!needApp()) return false;
    return writeJson(w[1], stateJson());
  }
  if (cmd == "dump-defaults" && n == 2) return writeJson(w[1], defaultsJson());
  return fail("unknown command '" + line + "'");
}

nlohmann::json HeadlessSession::menuJson() const {
  nlohmann::json items = nlohmann::json::array();
  if (app_)
    for (const MenuItem& item : app_->controller().menu().items()) items.push_back(itemJson(item));
  return {{"tray", {{"symbol", desktop_.traySymbol()}, {"tooltip", desktop_.trayTooltip()}}},
          {"items", items}};
}

nlohmann::json HeadlessSession::stateJson() const {
  // The program's state as `status --json` gives it, then what only this session knows.
  nlohmann::json j = app_ ? programState(*app_) : nlohmann::json::object();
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
  if (!app_) return j;
  j["demoTicks"] = app_->controller().demoCount();
  j["controlStateChanges"] = controlStateChanges_;
  j["lastControlError"] = lastControlError_;
  return j;
}

}  // namespace pg
