/*
 * Checks both text ends of the command line: the words typed after the program name become a
 * ControlRequest or an error message, and JSON replies become lines to print. parseControlCommand
 * returns a variant, so the tests first assert which alternative it holds and then read it. Error
 * messages are compared whole, so rewording one in the program means changing it here as well. The
 * format tests hand made-up JSON to formatMenu and formatState and need no running program.
 */
#include "app/control_command.h"

#include <gtest/gtest.h>

#include "app/control_format.h"

namespace pg {
namespace {

// Pins how typed words map to requests: "dig" becomes the action "digShoots", while a mode leaves
// the action empty and puts its name in the argument.
TEST(ControlCommand, ParsesByTheTable) {
  struct Case {
    std::vector<std::string> args;
    ControlCall call;
    const char* action;
    const char* argument;
    bool json;
  };
  // Arguments stay text, so "2" is compared as a string. The "-1" after buy counts as an argument
  // although it starts with a dash; judging the number is left to the program.
  const Case cases[] = {
      {{"mode", "aurora"}, ControlCall::chooseMode, "", "aurora", false},
      {{"mode", "off"}, ControlCall::chooseMode, "", "off", false},
      // A mode the program knows but does not offer: the program refuses it.
      {{"mode", "zoo"}, ControlCall::chooseMode, "", "zoo", false},
      {{"harvest"}, ControlCall::activate, "harvest", "", false},
      {{"dig"}, ControlCall::activate, "digShoots", "", false},
      {{"fell"}, ControlCall::activate, "fellBamboo", "", false},
      {{"buy", "2"}, ControlCall::activate, "buyLog", "2", false},
      {{"bamboo", "1"}, ControlCall::activate, "chooseBamboo", "1", false},
      {{"buy", "-1"}, ControlCall::activate, "buyLog", "-1", false},  // the program says no
      {{"login"}, ControlCall::activate, "toggleLogin", "", false},
      {{"quit"}, ControlCall::activate, "quit", "", false},
      {{"status"}, ControlCall::state, "", "", false},
      {{"status", "--json"}, ControlCall::state, "", "", true},
      {{"menu", "--json"}, ControlCall::menu, "", "", true},
      {{"popup"}, ControlCall::showMenu, "", "", false},
  };
  for (const Case& c : cases) {
    // Reads the first word, so a case without words cannot go into this table; the empty command
    // line is tested in BadUsageSaysWhy.
    SCOPED_TRACE(c.args[0]);
    const auto parsed = parseControlCommand(c.args);
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the message; on success it would throw.
    ASSERT_TRUE(std::holds_alternative<ControlRequest>(parsed)) << std::get<std::string>(parsed);
    const ControlRequest& r = std::get<ControlRequest>(parsed);
    EXPECT_EQ(r.call, c.call);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.argument, c.argument);
    EXPECT_EQ(r.json, c.json);
  }
}

// The option may stand before or after the mode name, and take its value as the next word or after
// "=". Without it the screen is empty.
TEST(ControlCommand, ScreenOption) {
  struct Case {
    std::vector<std::string> args;
    const char* screen;
    const char* argument;
  };
  const Case cases[] = {
      {{"mode", "stars", "--screen", "DP-1"}, "DP-1", "stars"},
      {{"mode", "--screen", "HDMI-A-1", "off"}, "HDMI-A-1", "off"},
      {{"mode", "same", "--screen=DP-2"}, "DP-2", "same"},
      {{"mode", "aurora"}, "", "aurora"},
  };
  for (const Case& c : cases) {
    const auto parsed = parseControlCommand(c.args);
    ASSERT_TRUE(std::holds_alternative<ControlRequest>(parsed)) << std::get<std::string>(parsed);
    const ControlRequest& r = std::get<ControlRequest>(parsed);
    EXPECT_EQ(r.call, ControlCall::chooseMode);
    EXPECT_EQ(r.screen, c.screen);
    EXPECT_EQ(r.argument, c.argument);
  }
  // "same" makes sense for a single screen only: without --screen it is an unknown mode and
  // missing from the list of valid ones, with --screen the list ends in it. A missing value and an
  // empty one after "=" have messages of their own.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"mode", "same"},
       "unknown mode 'same'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off"},
      {{"mode", "meadow", "--screen", "DP-1"},
       "unknown mode 'meadow'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off, "
       "same"},
      {{"mode", "stars", "--screen"}, "mode: --screen needs a screen (its name, e.g. DP-1)"},
      {{"mode", "stars", "--screen="}, "mode: --screen needs a screen"},
      {{"mode", "stars", "--screen", "A", "--screen", "B"}, "mode: --screen given twice"},
      {{"harvest", "--screen", "DP-1"}, "harvest: unknown option '--screen'"},
  };
  for (const auto& [args, why] : bad) {
    const auto parsed = parseControlCommand(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << why;
    EXPECT_EQ(std::get<std::string>(parsed), why);
  }
  // The help must show the option in the same form the parser takes.
  EXPECT_NE(controlUsage(true).find("pellory-garden mode NAME [--screen SCREEN]"),
            std::string::npos);
}

// Mode names are matched by case, so "Aurora" is refused. An extra word and an unknown option
// after harvest are told apart, and a wrong number of arguments to mode gets its usage line.
TEST(ControlCommand, BadUsageSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* why;
  };
  const Case cases[] = {
      {{"mode", "meadow"},
       "unknown mode 'meadow'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off"},
      {{"mode", "Aurora"},
       "unknown mode 'Aurora'; valid modes: lightning, stars, deepsea, aurora, mushroom, bamboo, "
       "off"},
      {{"mode"}, "usage: pellory-garden mode NAME"},
      {{"mode", "aurora", "stars"}, "usage: pellory-garden mode NAME"},
      {{"harvest", "now"}, "harvest takes no argument ('now' given)"},
      {{"harvest", "--json"}, "harvest: unknown option '--json'"},
      {{"status", "-v"}, "status: unknown option '-v'"},
      {{"buy"}, "usage: pellory-garden buy KIND"},
      {{"dance"}, "unknown command 'dance'"},
      {{}, "no command"},
  };
  for (const Case& c : cases) {
    // Traced by message rather than by first word, because the last case has no words at all.
    SCOPED_TRACE(c.why);
    const auto parsed = parseControlCommand(c.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), c.why);
  }
}

TEST(ControlCommand, HelpListsEveryCommand) {
  const std::string help = controlUsage(true);
  // Walks the program's own table, so a command added there without a line in the help fails here.
  for (const ControlCommand& c : controlCommands()) {
    EXPECT_TRUE(isControlCommand(c.name));
    EXPECT_NE(help.find("pellory-garden " + std::string(c.name)), std::string::npos) << c.name;
  }
  EXPECT_NE(help.find("pellory-garden status [--json]"), std::string::npos);
  EXPECT_FALSE(isControlCommand("render"));
  // Without an update source the help does not offer what cannot be done.
  const std::string without = controlUsage(false);
  EXPECT_EQ(without.find("check-updates"), std::string::npos);
  EXPECT_NE(without.find("pellory-garden quit"), std::string::npos);

  // Two spaces or more part each command from its text, the longest ones included:
  // the manual page is made by splitting there.
  for (const ControlCommand& c : controlCommands()) {
    const size_t at = help.find(std::string(c.help));
    ASSERT_NE(at, std::string::npos) << c.name;
    // For text on the first line rfind gives npos, and npos + 1 wraps to 0, the start of the
    // string.
    const size_t lineStart = help.rfind('\n', at) + 1;
    const std::string before = help.substr(lineStart, at - lineStart);
    // At least 37 characters, indent included, must come before the text. A command too long for
    // its column would push the text along and is caught by the two spaces checked next.
    EXPECT_GE(before.size(), 2u + 35u) << c.name << ": the text does not start at its column";
    EXPECT_EQ(before.substr(before.size() - 2), "  ") << c.name;
  }
}

TEST(ControlFormat, EachScreenLinesNameTheirCommand) {
  // Builds one leaf of a screen's submenu, with the same keys a real menu entry is read by.
  auto choice = [](const char* title, const char* object, bool checked) {
    return nlohmann::json{{"title", title},  {"checked", checked},           {"hidden", false},
                          {"enabled", true}, {"action", "chooseScreenMode"}, {"object", object}};
  };
  auto screen = [&](const char* title, int n) {
    // For screen 1 the objects become "screen:1:stars" and "screen:1:same". The expected commands
    // carry the screen's title, not this number.
    const std::string p = "screen:" + std::to_string(n) + ":";
    return nlohmann::json{{"title", title},
                          {"hidden", false},
                          {"enabled", true},
                          {"action", "none"},
                          {"submenu",
                           {choice("Starry sky", (p + "stars").c_str(), false),
                            choice("Same as all screens", (p + "same").c_str(), true)}}};
  };
  const nlohmann::json menu = {
      {{"title", "Each screen"},
       {"hidden", false},
       {"enabled", true},
       {"action", "none"},
       {"submenu", {screen("HDMI-1", 0), screen("U27 (DP-1)", 1), screen("Bob's $HOME", 2)}}}};
  const std::string text = formatMenu(menu);
  // The commands are meant for pasting into a shell. HDMI-1 needs no quotes; a space or bracket
  // brings single quotes; an apostrophe closes them, is escaped and opens them again, so 'Bob'\''s
  // $HOME' reads back as Bob's $HOME with the dollar sign untouched.
  for (const char* command : {
           "  pellory-garden mode stars --screen HDMI-1\n",
           "[x] Same as all screens",
           "  pellory-garden mode same --screen 'U27 (DP-1)'\n",
           "  pellory-garden mode stars --screen 'Bob'\\''s $HOME'\n",
       })
    EXPECT_NE(text.find(command), std::string::npos) << command << "\n" << text;

  // A null "chosen" is a screen that follows the common mode; a name there adds "(its own
  // choice)". Neither display has a "paused" key, and both still read as running.
  const nlohmann::json state = {
      {"mode", "aurora"},
      {"displays",
       {{{"screen", "LEFT"}, {"visible", true}, {"mode", "aurora"}, {"chosen", nullptr}},
        {{"screen", "RIGHT"}, {"visible", true}, {"mode", "stars"}, {"chosen", "stars"}}}}};
  const std::string lines = formatState(state);
  EXPECT_NE(lines.find("screen LEFT: shown, running, aurora\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("screen RIGHT: shown, running, stars (its own choice)\n"), std::string::npos)
      << lines;
}

TEST(ControlFormat, StateAndMenuSurviveOddInput) {
  const nlohmann::json state = {{"mode", "aurora"},
                                {"modeTitle", "Aurora"},
                                {"power", "battery"},
                                {"awake", false},
                                {"displays", {{{"screen", "LEFT"}, {"visible", false}}}},
                                {"garden", {{"points", 12}, {"harvested", 3}, {"ripe", 0}}}};
  const std::string text = formatState(state);
  EXPECT_NE(text.find("mode: aurora (Aurora)"), std::string::npos) << text;
  EXPECT_NE(text.find("power: battery"), std::string::npos) << text;
  EXPECT_NE(text.find("screen LEFT: hidden, running"), std::string::npos) << text;
  EXPECT_NE(text.find("mushrooms: 12 points, 3 harvested, 0 ripe"), std::string::npos) << text;
  // Input of the wrong shape must give a fixed answer instead of a JSON exception: an array is no
  // state, a string is no menu, and numbers, nulls and separators in a menu print nothing.
  EXPECT_EQ(formatState(nlohmann::json::array()), "no state\n");
  EXPECT_EQ(formatMenu(nlohmann::json("nonsense")), "");
  EXPECT_EQ(formatMenu(nlohmann::json::array({1, nullptr, {{"separator", true}}})), "");
}

}  // namespace
}  // namespace pg
