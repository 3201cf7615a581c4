/*
 * Builds Environment objects from literal variable maps, so the expected folders and switches
 * don't depend on the machine running the tests. The folder test also passes in the password
 * database's home, and compares four folders per row. The last test alone goes through
 * Environment::read() and so sees the real process.
 */
#include "platform/environment/environment.h"

#include <gtest/gtest.h>

namespace pg {
namespace {
namespace fs = std::filesystem;

// One rule for every folder: the XDG variable when absolute, else under the home,
// which is HOME when absolute, else the password database's; never a shared one.
TEST(Environment, FoldersFollowOneRule) {
  struct Case {
    const char* name;
    Environment::Variables variables;
    // Stands in for the password database's answer; empty means it has no home to offer either.
    fs::path passwdHome;
    // An empty path means there is no such folder. The runtime folder has no default under the
    // home: without an absolute XDG_RUNTIME_DIR it stays empty, even when HOME is /h.
    fs::path config, data, cache, runtime;
  };
  const Case cases[] = {
      {"all set",
       {{"HOME", "/h"},
        {"XDG_CONFIG_HOME", "/c"},
        {"XDG_DATA_HOME", "/d"},
        {"XDG_CACHE_HOME", "/k"},
        {"XDG_RUNTIME_DIR", "/run/user/7"}},
       "/pw",
       "/c",
       "/d",
       "/k",
       "/run/user/7"},
      {"defaults under HOME",
       {{"HOME", "/h"}},
       "/pw",
       "/h/.config",
       "/h/.local/share",
       "/h/.cache",
       ""},
      {"relative XDG values count for nothing",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "c"}, {"XDG_RUNTIME_DIR", "run"}},
       "/pw",
       "/h/.config",
       "/h/.local/share",
       "/h/.cache",
       ""},
      {"HOME unset: the password database",
       {},
       "/pw",
       "/pw/.config",
       "/pw/.local/share",
       "/pw/.cache",
       ""},
      {"HOME relative or empty: the password database",
       {{"HOME", "tmp"}},
       "/pw",
       "/pw/.config",
       "/pw/.local/share",
       "/pw/.cache",
       ""},
      {"no home anywhere: no folder at all", {{"HOME", ""}}, "", "", "", "", ""},
      {"no home, but XDG folders given", {{"XDG_CONFIG_HOME", "/c"}}, "", "/c", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folders are resolved one by one: with no home and XDG_CONFIG_HOME=/c, the config folder
    // is /c while data and cache stay empty.
    const Environment e(c.variables, c.passwdHome);
    EXPECT_EQ(e.configHome(), c.config);
    EXPECT_EQ(e.dataHome(), c.data);
    EXPECT_EQ(e.cacheHome(), c.cache);
    EXPECT_EQ(e.runtimeDir(), c.runtime);
  }
}

TEST(Environment, SwitchesAndValues) {
  // The switches differ in what turns them on: being set is enough for ORRAVANE_MAIN_ONLY, while
  // the damage and priority switches are given particular words here.
  const Environment on({{"ORRAVANE_MAIN_ONLY", ""},
                        {"PELLORY_GARDEN_DAMAGE", "off"},
                        {"PELLORY_GARDEN_RENDER_PRIORITY", "normal"},
                        {"PELLORY_GARDEN_RESOURCES", "/r"},
                        {"DISPLAY", ":1"},
                        {"WAYLAND_DISPLAY", ""}});
  EXPECT_TRUE(on.mainOnly());  // set, even empty
  EXPECT_TRUE(on.damageOff());
  EXPECT_TRUE(on.renderAtNormalPriority());
  EXPECT_EQ(on.resources("/built-in"), "/r");
  EXPECT_TRUE(on.has("DISPLAY"));
  EXPECT_FALSE(on.has("WAYLAND_DISPLAY"));  // set but empty
  EXPECT_EQ(on.get("WAYLAND_DISPLAY"), "");
  EXPECT_STREQ(on.raw("DISPLAY"), ":1");
  // Null tells an unset variable from an empty one. It is expected even if the test process itself
  // has LANG set, because the lookup is in the map given above.
  EXPECT_EQ(on.raw("LANG"), nullptr);

  const Environment off(
      Environment::Variables{{"PELLORY_GARDEN_DAMAGE", "on"}, {"PELLORY_GARDEN_RESOURCES", "rel"}});
  EXPECT_FALSE(off.mainOnly());
  EXPECT_FALSE(off.damageOff());
  EXPECT_FALSE(off.renderAtNormalPriority());
  // A relative folder is passed over like a missing one, so "rel" yields the fallback argument.
  EXPECT_EQ(off.resources("/built-in"), "/built-in");
}

// The process's own reading always has a home: ours, or the database's.
TEST(Environment, ReadFindsAHome) {
  // Needs a machine where HOME is absolute or the user has a home in the password database.
  EXPECT_FALSE(Environment::read().home().empty());
}

}  // namespace
}  // namespace pg
