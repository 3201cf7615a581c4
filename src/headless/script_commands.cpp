/*
 * Turns one line of a headless script into an action on a HeadlessSession. Commands::read splits
 * the line into words, finds its row in the command table and checks the word count. From there
 * command() runs the row's function inside one settings batch, while check() only asks the row's
 * argument check, if it has one, and runs nothing. Functions such as dateOf and advanceOf serve
 * both paths, so a line is judged alike whether it is checked or run. Commands return false
 * through the session's fail(), and those that may end the program copy the desktop's quit request
 * into quit_.
 */
#include "headless/headless_session.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/control_command.h"
#include "app/frame_budget_setting.h"
#include "app/menu_control.h"
#include "app/menu_model.h"
#include "headless/parse_number.h"
#include "platform/defaults/stored_json.h"
#include "platform/image/image.h"
#include "platform/locale/language.h"
#include "platform/log/log.h"
#include "platform/random/random.h"

// The script's commands: a table of names, word counts and usages, and one small
// function per command.
namespace pg {
namespace {

namespace fs = std::filesystem;

// Splits at runs of whitespace, so no word is ever empty and a blank line gives no words at all.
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
  // Without a suffix the number counts as seconds.
  double unit = 1;
  // Cuts the suffix off `s` and notes its unit. The suffix must be shorter than the whole text, so
  // a bare "s" or "ms" stays as it is and is left to the number parser.
  auto strip = [&](const std::string& suffix, double u) {
    if (s.size() > suffix.size() &&
        s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
      s.resize(s.size() - suffix.size());
      unit = u;
      return true;
    }
    return false;
  };
  // The chain stops at the first match, and "ms" has to come first: with "s" ahead of it, "500ms"
  // would become "500m" and no longer be a number. As ordered, it leaves 500 with unit 0.001,
  // which is 0.5 s, and "2m" gives 2 * 60 = 120 s.
  strip("ms", 0.001) || strip("s", 1) || strip("m", 60) || strip("h", 3600) || strip("d", 86400);
  const auto v = parseNumber(s);
  // The limit applies to the product, not to the number as written: "366d" is exactly 31,622,400 s
  // and passes, "367d" does not.
  if (!v || *v < 0 || *v * unit > kLongestAdvance) return std::nullopt;
  return *v * unit;
}

// "2026-12-16" split at '-'; empty parts are kept, so "1--2" has three.
std::vector<std::string> fields(const std::string& s, char sep) {
  // Starting with one empty part makes the count one more than the number of separators, so even
  // an empty string has one part.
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
  // Splits at the first 'x'. `w` and `h` are written only after both numbers pass the range 1 to
  // 16384, so a refused size leaves the caller's values as they were.
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  const auto a = parseNumber(s.substr(0, x)), b = parseNumber(s.substr(x + 1));
  if (!a || !b || *a < 1 || *b < 1 || *a > 16384 || *b > 16384) return false;
  w = *a;
  h = *b;
  return true;
}

}  // namespace

// One script line: its words, and its text for the commands that take the rest of
// it as written.
struct HeadlessSession::Line {
  std::string text;
  std::vector<std::string> w;
  // A view into the command table's static text. It is empty until read() has found the row, so
  // usageOf() makes sense only after that.
  std::string_view usage;  // the command's, for its complaints

  size_t n() const { return w.size(); }
  // The text after the first `from` words, as written.
  std::string rest(size_t from) const {
    // Looks for each word from where the previous one ended, so a word that occurs twice is
    // matched at its own place. For "set a  b c" and from = 2, `pos` goes to 3, then 5; the value
    // starts at 7 and comes out as "b c", its inner spacing kept. `from` must not exceed n().
    size_t pos = 0;
    for (size_t i = 0; i < from; ++i) pos = text.find(w[i], pos) + w[i].size();
    const auto b = text.find_first_not_of(' ', pos);
    if (b == std::string::npos) return std::string();
    const auto e = text.find_last_not_of(" \t\r");
    return text.substr(b, e - b + 1);
  }
};

// Groups the command functions and their parsers. It holds no state: everything is static and
// works on the session passed in, whose private members a nested type may use.
struct HeadlessSession::Commands {
  using Run = bool (*)(HeadlessSession&, const Line&);
  // What is wrong with a line's arguments as written, before anything runs; empty
  // when nothing is.
  using Check = std::string (*)(const Line&);
  // One command of the table. The functions may index `w` up to minWords - 1 without a test of
  // their own, because read() has counted the words before they run; lowering minWords takes that
  // away.
  struct Row {
    std::string_view name;
    // Words on the line, the command's own included; 0 for no upper limit.
    size_t minWords, maxWords;
    // command() refuses such a row while app_ is null; check() does not look at this.
    bool needsApp;
    std::string_view usage;  // after "usage: "
    Run run;
    // Null for commands whose arguments are judged only as they run: a malformed `screen` size,
    // for example, passes check() and fails in screen().
    Check check = nullptr;
  };
  static const Row* find(std::string_view name);
  // Reads a line into its words and command row (none for a blank or comment line);
  // the complaint when it is no command or has the wrong number of words.
  static std::string read(const std::string& rawLine, Line& line, const Row*& row);

  static std::string usageOf(const Line& l) { return "usage: " + std::string(l.usage); }
  static bool usage(HeadlessSession& s, const Line& l) { return s.fail(usageOf(l)); }
  static std::string checkLanguage(const Line& l) {
    return l.w[1] == "ja" || l.w[1] == "en" ? std::string() : usageOf(l);
  }
  static std::optional<int64_t> seedOf(const Line& l) {
    // Whole numbers a double holds exactly, so the seed is the one written.
    return parseInteger(l.w[1], 0, int64_t(1) << 53);
  }
  static std::string checkSeed(const Line& l) { return seedOf(l) ? std::string() : usageOf(l); }
  static std::optional<double> advanceOf(const Line& l) { return parseDuration(l.w[1]); }
  static std::string checkAdvance(const Line& l) {
    return advanceOf(l) ? std::string() : usageOf(l);
  }
  // Without an argument the limit is 20 s. Units work as for `advance`, so "10m" is exactly the
  // longest accepted, 600 s.
  static std::optional<double> settleOf(const Line& l) {
    const auto v = l.n() == 1 ? std::optional<double>(20) : parseDuration(l.w[1]);
    return v && *v <= 600 ? v : std::nullopt;
  }
  static std::string checkSettle(const Line& l) { return settleOf(l) ? std::string() : usageOf(l); }
  // The date and time a `date` line names, or why it names none.
  static std::variant<std::time_t, std::string> dateOf(const Line& l) {
    const auto day = fields(l.w[1], '-');
    if (day.size() != 3) return "bad date '" + l.w[1] + "'";
    // Without a time word the clock is midnight, already in two parts. The part count below can
    // therefore be wrong only when a third word exists, which is why its message may use w[2].
    const auto clock = l.n() == 3 ? fields(l.w[2], ':') : std::vector<std::string>{"0", "0"};
    if (clock.size() < 2 || clock.size() > 3) return "bad time '" + l.w[2] + "'";
    // The wall clock counts nanoseconds from 1970, which run out in 2262.
    const auto y = parseInteger(day[0], 1970, 2200), mo = parseInteger(day[1], 1, 12),
               d = parseInteger(day[2], 1, 31), h = parseInteger(clock[0], 0, 23),
               mi = parseInteger(clock[1], 0, 59),
               sec = clock.size() == 3 ? parseInteger(clock[2], 0, 60) : std::optional<int64_t>(0);
    if (!y || !mo || !d || !h || !mi || !sec) return std::string("bad date or time");
    // struct tm counts years from 1900 and months from 0: "2026-12-16" sets tm_year to 126, tm_mon
    // to 11 and tm_mday to 16.
    std::tm tm{};
    tm.tm_year = int(*y - 1900);
    tm.tm_mon = int(*mo - 1);
    tm.tm_mday = int(*d);
    tm.tm_hour = int(*h);
    tm.tm_min = int(*mi);
    tm.tm_sec = int(*sec);
    // A negative value lets mktime decide from the local time zone whether daylight saving applies
    // on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return std::string("bad date or time");
    return t;
  }
  static std::string checkDate(const Line& l) {
    const auto v = dateOf(l);
    const auto* why = std::get_if<std::string>(&v);
    return why ? *why : std::string();
  }

  // top,right,bottom,left in points, as a desktop's struts would say.
  static std::optional<EdgeInsets> panelsOf(const std::string& value) {
    double v[4];
    std::stringstream list(value);
    std::string part;
    // Counts the numbers read. The loop stops at the first bad part or after four, so `v` is
    // filled only when n reaches 4, and it is read only then.
    int n = 0;
    for (; n < 4 && std::getline(list, part, ','); ++n) {
      const auto p = parseNumberIn(part, 0, 16384);
      if (!p) break;
      v[n] = *p;
    }
    // The further getline catches a fifth number: "0,0,32,0" passes, "0,0,32" stops at n = 3, and
    // "0,0,32,0,5" still has a part left to read.
    if (n != 4 || std::getline(list, part, ',')) return std::nullopt;
    return EdgeInsets{v[0], v[1], v[2], v[3]};
  }
  static std::string badPanels(const std::string& value) {
    return "bad panels '" + value + "' (top,right,bottom,left, e.g. 0,0,32,0)";
  }

  static bool screen(HeadlessSession& s, const Line& l) {
    // Collects the whole description before the desktop sees any of it, so a bad option adds no
    // screen. An option given twice keeps its last value.
    ScreenInfo info;
    // The height used unless a menubar= option replaces it.
    info.menuBarHeight = 32;
    if (!parseSize(l.w[1], info.width, info.height))
      return s.fail("bad screen size '" + l.w[1] + "' (e.g. 1280x800)");
    for (size_t i = 2; i < l.n(); ++i) {
      const auto eq = l.w[i].find('=');
      // A word without '=' becomes a key with an empty value, since substr(0, npos) is the whole
      // word. A bare "name" thus fails the non-empty test below and is reported as an unknown
      // option.
      const std::string key = l.w[i].substr(0, eq),
                        value = eq == std::string::npos ? "" : l.w[i].substr(eq + 1);
      if (key == "scale") {
        const auto v = parseNumber(value);
        if (!v || *v <= 0 || *v > 8) return s.fail("bad scale '" + value + "'");
        info.scale = *v;
      } else if (key == "menubar") {
        const auto v = parseNumberIn(value, 0, 16384);
        if (!v) return s.fail("bad menubar '" + value + "'");
        info.menuBarHeight = *v;
      } else if (key == "panels") {
        const auto p = panelsOf(value);
        if (!p) return s.fail(badPanels(value));
        info.panels = *p;
      } else if (key == "name" && !value.empty()) {
        // Other commands find a screen by its name, so a second one with the same name could not
        // be told apart.
        if (s.screenName(value)) return s.fail("a screen named '" + value + "' exists");
        info.name = value;
      } else if ((key == "make" || key == "model" || key == "serial") && !value.empty()) {
        // As the monitor's EDID would tell; '_' stands for a space.
        std::string text = value;
        std::replace(text.begin(), text.end(), '_', ' ');
        (key == "make" ? info.make : key == "model" ? info.model : info.serial) = text;
      } else {
        return s.fail("unknown screen option '" + l.w[i] + "'");
      }
    }
    // The second argument, here and in unplug() and panels(), tells the desktop whether the
    // program is already running.
    s.desktop_.addScreen(info, s.app_ != nullptr);
    return true;
  }

  static bool unplug(HeadlessSession& s, const Line& l) {
    // The word may be a name or a position written with '#'; what comes back is the real name,
    // which the desktop calls below need.
    const auto name = s.screenName(l.w[1]);
    if (!name) return s.fail("no screen '" + l.w[1] + "'");
    s.desktop_.removeScreen(*name, s.app_ != nullptr);
    return true;
  }

  static bool panels(HeadlessSession& s, const Line& l) {
    const auto name = s.screenName(l.w[1]);
    if (!name) return s.fail("no screen '" + l.w[1] + "'");
    const auto p = panelsOf(l.w[2]);
    if (!p) return s.fail(badPanels(l.w[2]));
    s.desktop_.setPanels(*name, *p, s.app_ != nullptr);
    return true;
  }

  static bool power(HeadlessSession& s, const Line& l) {
    if (l.w[1] != "ac" && l.w[1] != "battery") return usage(s, l);
    s.desktop_.setOnAC(l.w[1] == "ac");
    return true;
  }

  static bool sleep(HeadlessSession& s, const Line&) {
    s.desktop_.sleepScreens();
    return true;
  }

  static bool wake(HeadlessSession& s, const Line&) {
    s.desktop_.wakeScreens();
    return true;
  }

  static bool session(HeadlessSession& s, const Line& l) {
    if (l.w[1] == "resign")
      s.desktop_.resignSession();
    else if (l.w[1] == "activate")
      s.desktop_.activateSession();
    else
      return usage(s, l);
    return true;
  }

  // Serves both `cover` and `uncover`; the line's own first word decides which.
  static bool cover(HeadlessSession& s, const Line& l) {
    const auto name = s.screenName(l.w[1]);
    if (!name) return s.fail("no screen '" + l.w[1] + "'");
    s.desktop_.setCovered(*name, l.w[0] == "cover");
    return true;
  }

  static bool env(HeadlessSession& s, const Line& l) {
    // "env -NAME" removes the variable by passing no value. "env NAME" alone is different: rest(2)
    // is then empty, and the variable is set to empty text.
    if (l.w[1][0] == '-')
      s.desktop_.setEnvironment(l.w[1].substr(1), std::nullopt);
    else
      s.desktop_.setEnvironment(l.w[1], l.rest(2));
    return true;
  }

  // The JSON type of the value picks the setter: 5 is stored as an integer, 5.5 as a number, "5"
  // in quotes as a string, and null removes the key. Text that does not read as JSON, such as a
  // bare word, is stored as a string just as written.
  static bool set(HeadlessSession& s, const Line& l) {
    const std::string text = l.rest(2);
    // Read as a stored file is, so no value set here can be too deep to save.
    StoredJson read = readStoredJson(text);
    // Text from which the reader had to drop something is treated like text that is no JSON at
    // all: `discarded` marks both, and the first branch below stores the original text.
    const nlohmann::json v = read.value && read.dropped.empty()
                                 ? std::move(*read.value)
                                 : nlohmann::json(nlohmann::json::value_t::discarded);
    const std::string& key = l.w[1];
    Defaults& d = *s.defaults_;
    if (v.is_discarded()) {
      d.setString(key, text);
    } else if (v.is_string()) {
      d.setString(key, v.get<std::string>());
    } else if (v.is_boolean()) {
      // Integers must be tested before numbers, because is_number() is true for integers too and
      // would store 5 as a floating-point value.
      d.setBoolean(key, v.get<bool>());
    } else if (v.is_number_integer()) {
      d.setInteger(key, v.get<int64_t>());
    } else if (v.is_number()) {
      d.setNumber(key, v.get<double>());
    } else if (v.is_null()) {
      d.remove(key);
    } else if (v.is_object()) {
      // An empty list takes the array branch after this one, since all_of is true for no elements,
      // and is stored as an empty list of integers.
      d.setObject(key, v);
    } else if (v.is_array() && std::all_of(v.begin(), v.end(),
                                           [](const auto& e) { return e.is_number_integer(); })) {
      d.setIntegers(key, v.get<std::vector<int64_t>>());
    } else {
      return s.fail("set takes a string, number, boolean, null, object or list of integers");
    }
    return true;
  }

  static bool unset(HeadlessSession& s, const Line& l) {
    s.defaults_->remove(l.w[1]);
    return true;
  }

  static bool language(HeadlessSession& s, const Line& l) {
    // command() does not call the row's check, so the word is tested again here before it is used.
    if (const std::string why = checkLanguage(l); !why.empty()) return s.fail(why);
    if (s.app_) return s.fail("language must be set before 'start'");
    s.language_.set(l.w[1] == "ja");
    return true;
  }

  static bool seed(HeadlessSession& s, const Line& l) {
    const auto v = seedOf(l);
    if (!v) return usage(s, l);
    s.parts_.random().reseed(uint64_t(*v));
    return true;
  }

  static bool date(HeadlessSession& s, const Line& l) {
    const auto v = dateOf(l);
    if (const auto* why = std::get_if<std::string>(&v)) return s.fail(*why);
    s.loop_.setWallClock(RunLoop::Clock::from_time_t(std::get<std::time_t>(v)));
    return true;
  }

  static bool start(HeadlessSession& s, const Line&) { return s.start(); }

  // Lets virtual time pass in steps of at most kSaveEvery, saving after each. With unseenAdvances
  // set, the screens count as unseen until only the last kSeenTail seconds are left. If kSaveEvery
  // were 100 and kSeenTail 30, an advance of 250 would run 100, 100 and 20 unseen, then 30 seen.
  static bool advance(HeadlessSession& s, const Line& l) {
    const auto v = advanceOf(l);
    if (!v) return usage(s, l);
    double left = *v;
    const double tail = HeadlessSession::kSeenTail;
    const bool unseen = s.options_.unseenAdvances && left > tail;
    if (unseen) s.desktop_.setSeen(false);
    // The body runs at least once, so an advance of 0 still calls the loop and saves.
    do {
      double step = std::min(left, HeadlessSession::kSaveEvery);
      // Shortens the step that would run into the tail, so that one step ends exactly where the
      // screens have to be seen again.
      if (unseen && left > tail) step = std::min(step, left - tail);
      s.loop_.advance(step);
      // Writes now although command() has a batch open around this call; otherwise a long advance
      // would reach the disk only at its end.
      s.defaults_->flush();
      left -= step;
      if (left <= tail) s.desktop_.setSeen(true);
    } while (left > 0);
    // The program may have asked to quit while time ran; the session learns of it here, after the
    // whole advance.
    s.quit_ = s.desktop_.quitRequested();
    return true;
  }

  static bool settle(HeadlessSession& s, const Line& l) {
    const auto v = settleOf(l);
    if (!v) return usage(s, l);
    s.settle(*v);
    s.quit_ = s.desktop_.quitRequested();
    return true;
  }

  static bool openMenu(HeadlessSession& s, const Line&) {
    s.desktop_.openMenu();
    return true;
  }

  static bool menu(HeadlessSession& s, const Line& l) {
    if (s.desktop_.menu() == nullptr) return s.fail("no menu");
    MenuModel& menu = *s.desktop_.menu();
    const std::string what = l.rest(1);
    const MenuItem* item = nullptr;
    // Anything that reads as a number is taken as a tag and never tried as an object or action
    // name. Other text is looked up as an item's payload first and as an action name second, so a
    // payload wins over an action of the same name.
    if (parseNumber(what)) {
      const auto tag = parseInteger(what, INT_MIN, INT_MAX);
      if (!tag) return s.fail("bad menu tag '" + what + "'");
      item = menu.findTag(int(*tag));
    } else if (!(item = menu.findByPayload(what))) {
      // The action's name as the control interface gives it.
      if (const auto action = menuActionFromName(what); action && *action != MenuAction::none)
        item = menu.findAction(*action);
    }
    if (item == nullptr) return s.fail("no menu item '" + what + "'");
    // An item that cannot be triggered is only logged. The line still succeeds, whereas an item
    // that does not exist fails it.
    if (!menu.trigger(item->id))
      log("headless: menu item '" + what + "' is hidden or disabled; nothing happens");
    s.quit_ = s.desktop_.quitRequested();
    return true;
  }

  // The command line's control commands, read by the same table.
  static bool control(HeadlessSession& s, const Line& l) {
    // Drops the word `control`, leaving what the command line would carry. The row's minimum of
    // two words guarantees args[0].
    std::vector<std::string> args(l.w.begin() + 1, l.w.end());
    // status and menu write what the command line would print as JSON to a file.
    std::optional<std::string> file;
    const auto& table = controlCommands();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const ControlCommand& c) { return c.name == args[0]; });
    // The file name is a script extra that the command line's parser does not expect, so it is
    // taken off first: "control menu out.json" parses as just "menu" and writes to out.json.
    if (args.size() == 2 && row != table.end() &&
        (row->call == ControlCall::state || row->call == ControlCall::menu)) {
      file = args[1];
      args.pop_back();
    }
    const auto parsed = parseControlCommand(args);
    if (const auto* why = std::get_if<std::string>(&parsed)) return s.fail("control: " + *why);
    ControlRequest request = std::get<ControlRequest>(parsed);
    // Scripts may name a screen by its position, as elsewhere.
    if (request.screen.size() > 1 && request.screen[0] == '#') {
      const auto name = s.screenName(request.screen);
      if (!name) return s.fail("control: no screen '" + request.screen + "'");
      request.screen = *name;
    }
    MenuControl& c = *s.control_;
    ControlResult result;
    // The cases that return at once leave lastControlError_ as it was; those that break share the
    // result handling after the switch.
    switch (request.call) {
      case ControlCall::chooseMode:
        result = request.screen.empty() ? c.chooseMode(request.argument)
                                        : c.chooseScreenMode(request.screen, request.argument);
        break;
      case ControlCall::activate:
        result = c.activate(request.action, request.argument);
        break;
      case ControlCall::state:
      case ControlCall::menu:
        // Only reached without a file when the line had no second argument to take it from.
        if (!file) return s.fail("usage: control " + args[0] + " FILE");
        return s.writeJson(*file, request.call == ControlCall::state ? c.state() : c.menu());
      case ControlCall::showMenu:
        s.desktop_.openMenu();
        return true;
      case ControlCall::frameBudget:
        // Without an argument the command reports the current budget instead of setting one; 0
        // stands in when the state has no such entry.
        if (request.argument.empty()) {
          log("headless: budget " + frame_budget::describe(c.state().value("frameBudget", 0)));
          return true;
        }
        result = c.setFrameBudget(request.argument);
        break;
    }
    // A refused control command does not fail the line: the message is kept and logged, and the
    // script goes on. The next result replaces it, a successful one included.
    s.lastControlError_ = result.message;
    if (!result.ok()) log("headless: control " + args[0] + ": " + result.message);
    s.quit_ = s.desktop_.quitRequested();
    return true;
  }

  static bool answer(HeadlessSession& s, const Line& l) {
    const auto v = parseInteger(l.w[1], 0, 63);
    if (!v) return usage(s, l);
    if (!s.desktop_.answerPrompt(int(*v)))
      return s.fail("no prompt on screen with a button " + l.w[1]);
    return true;
  }

  static bool screenshot(HeadlessSession& s, const Line& l) {
    const auto screens = s.desktop_.screens();
    // With two screens, "screenshot shot" writes shot-1.png and shot-2.png, numbered in the
    // desktop's order. A named screen skips the others and drops the number, giving shot.png.
    for (size_t i = 0; i < screens.size(); ++i) {
      std::string file = l.w[1] + "-" + std::to_string(i + 1) + ".png";
      if (l.n() == 3) {
        const auto name = s.screenName(l.w[2]);
        if (!name) return s.fail("no screen '" + l.w[2] + "'");
        if (screens[i].name != *name) continue;
        file = l.w[1] + ".png";
      }
      const Image image = s.desktop_.capture(screens[i].name);
      const fs::path path = s.output(file);
      // A failure ends the command at this screen; pictures already written for earlier screens
      // stay on disk and in written_.
      if (image.empty() || !writePng(image, path)) return s.fail("cannot write " + path.string());
      s.written_.push_back(path.string());
    }
    return true;
  }

  static bool dumpMenu(HeadlessSession& s, const Line& l) {
    return s.writeJson(l.w[1], s.menuJson());
  }
  static bool dumpState(HeadlessSession& s, const Line& l) {
    return s.writeJson(l.w[1], s.stateJson());
  }
  static bool dumpDefaults(HeadlessSession& s, const Line& l) {
    return s.writeJson(l.w[1], s.defaultsJson());
  }
};

// Returns a pointer into a static table, valid for the whole run and not to be freed, or null for
// an unknown name. Names are compared whole and in their exact case.
const HeadlessSession::Commands::Row* HeadlessSession::Commands::find(std::string_view name) {
  using C = Commands;
  // The columns follow Row: name, fewest words, most words, needsApp, usage, function and optional
  // check. Both counts include the command itself, so {"date", 2, 3} takes one or two arguments.
  static const Row table[] = {
      {"screen", 2, 0, false,
       "screen WIDTHxHEIGHT [scale=S] [menubar=H] [name=NAME] [make=M] [model=M] [serial=S]",
       &C::screen},
      {"unplug", 2, 2, false, "unplug SCREEN", &C::unplug},
      {"panels", 3, 3, false, "panels SCREEN TOP,RIGHT,BOTTOM,LEFT", &C::panels},
      {"power", 2, 2, false, "power ac|battery", &C::power},
      {"sleep", 1, 1, false, "sleep", &C::sleep},
      {"wake", 1, 1, false, "wake", &C::wake},
      {"session", 2, 2, false, "session resign|activate", &C::session},
      {"cover", 2, 2, false, "cover SCREEN", &C::cover},
      {"uncover", 2, 2, false, "uncover SCREEN", &C::cover},
      {"env", 2, 0, false, "env NAME [VALUE] | env -NAME", &C::env},
      {"set", 3, 0, false, "set KEY VALUE", &C::set},
      {"unset", 2, 2, false, "unset KEY", &C::unset},
      {"language", 2, 2, false, "language ja|en", &C::language, &C::checkLanguage},
      {"seed", 2, 2, false, "seed N (a whole number from 0 to 2^53)", &C::seed, &C::checkSeed},
      {"date", 2, 3, false, "date YYYY-MM-DD [HH:MM[:SS]]", &C::date, &C::checkDate},
      {"start", 1, 1, false, "start", &C::start},
      {"advance", 2, 2, false, "advance SECONDS (or 500ms, 2m, 3h, 7d; at most 366d)", &C::advance,
       &C::checkAdvance},
      {"settle", 1, 2, false, "settle [SECONDS] (at most 600)", &C::settle, &C::checkSettle},
      {"open-menu", 1, 1, true, "open-menu", &C::openMenu},
      {"menu", 2, 0, true, "menu TAG | OBJECT | ACTION", &C::menu},
      {"control", 2, 0, true, "control COMMAND [ARGUMENT] (as on the command line)", &C::control},
      {"answer", 2, 2, false, "answer BUTTON (0 = first)", &C::answer},
      {"screenshot", 2, 3, false, "screenshot PREFIX [SCREEN]", &C::screenshot},
      {"dump-menu", 2, 2, true, "dump-menu FILE", &C::dumpMenu},
      {"dump-state", 2, 2, true, "dump-state FILE", &C::dumpState},
      {"dump-defaults", 2, 2, false, "dump-defaults FILE", &C::dumpDefaults},
  };
  for (const Row& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

std::string HeadlessSession::Commands::read(const std::string& rawLine, Line& line,
                                            const Row*& row) {
  // An empty result has two meanings that callers must tell apart by `row`: null for a blank or
  // comment line, set for a command ready to run.
  row = nullptr;
  // Everything a line names ends up in JSON (settings, dumps), which holds only UTF-8.
  if (!isValidUtf8(rawLine)) return "the line is not valid UTF-8";
  line.text = rawLine;
  // Only a '#' that is the first thing on the line starts a comment. Further on it is ordinary
  // text, as a screen's position needs it.
  if (const auto first = line.text.find_first_not_of(" \t\r");
      first != std::string::npos && line.text[first] == '#')
    line.text.clear();
  line.w = words(line.text);
  if (line.w.empty()) return {};
  row = find(line.w[0]);
  if (row == nullptr) return "unknown command '" + line.text + "'";
  line.usage = row->usage;
  if (line.n() < row->minWords || (row->maxWords != 0 && line.n() > row->maxWords))
    return usageOf(line);
  return {};
}

bool HeadlessSession::command(const std::string& rawLine) {
  Line line;
  const Commands::Row* row = nullptr;
  if (const std::string why = Commands::read(rawLine, line, row); !why.empty()) return fail(why);
  // Blank and comment lines succeed without opening a batch.
  if (row == nullptr) return true;
  if (row->needsApp && !app_)
    return fail("'" + line.w[0] + "' needs the program started first ('start')");
  // One save for what the command changed, however long it lets time run (the
  // games save every 10 s of play, 8,640 times a virtual day); an advance longer
  // than kSaveEvery saves on the way too, so a killed run keeps most of it.
  bool ok = false;
  defaults_->batch([&] { ok = row->run(*this, line); });
  return ok;
}

// Runs no command and leaves the session unchanged, so a line can be tried before anything
// happens. It returns the complaint instead of calling fail(), and an empty text means that
// nothing was found wrong.
std::string HeadlessSession::check(const std::string& rawLine) {
  Line line;
  const Commands::Row* row = nullptr;
  std::string why = Commands::read(rawLine, line, row);
  if (why.empty() && row != nullptr && row->check != nullptr) why = row->check(line);
  return why;
}

}  // namespace pg
