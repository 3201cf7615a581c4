/*
 * Checks when updates are available: it takes both a feed address and a plugin library that loads
 * from an absolute folder. The tests point Updater at the folder of the built test plugin, at
 * empty folders and at a broken file. Calls are counted in the state inside the loaded library,
 * read through testUpdatePluginState.
 */
#include "app/updater.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/app_info.h"
#include "app/plugin/test_update_plugin.h"
#include "app/update_plugin.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

const fs::path pluginDir = fs::path(PG_BINARY_DIR) / "tests/app/plugin";

TEST(Updater, NoFeedMeansNoUpdatesEvenWithAPlugin) {
  // Without this the test would also pass for want of a plugin file, not of a feed.
  ASSERT_TRUE(fs::exists(pluginDir / Updater::pluginFile));
  EXPECT_FALSE(Updater(std::nullopt, pluginDir).available());
  EXPECT_FALSE(Updater(std::string(), pluginDir).available());
}

TEST(Updater, FeedWithoutPluginMeansNoUpdates) {
  testing::TempDir empty;
  Updater updater("https://example.org/feed", empty.path());
  EXPECT_FALSE(updater.available());
  updater.check();  // nothing to ask; nothing happens
}

TEST(Updater, OnlyAnAbsolutePluginsFolderIsSearched) {
  EXPECT_FALSE(Updater("https://example.org/feed", fs::relative(pluginDir)).available());
}

TEST(Updater, ABrokenPluginFileIsLoggedAndIgnored) {
  testing::TempDir dir;
  { std::ofstream(dir / Updater::pluginFile) << "not a shared library"; }
  // The capture has to start before the Updater is made, or the line about the failed load could
  // be missed.
  testing::LogCapture log;
  EXPECT_FALSE(Updater("https://example.org/feed", dir.path()).available());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("update plugin: ", 0), 0u);
}

TEST(Updater, FeedAndPluginMakeUpdatesAvailable) {
  Updater updater("https://example.org/feed", pluginDir);
  ASSERT_TRUE(updater.available());
  // Gives null unless the library is already loaded, so it is asked after the Updater has loaded
  // it.
  TestUpdatePluginState* state = testUpdatePluginState();
  ASSERT_NE(state, nullptr);
  // The counter lives in the library and may already have counted, so only the difference is
  // checked.
  const int before = state->checks;
  updater.check();
  updater.check();
  EXPECT_EQ(state->checks, before + 2);
  EXPECT_STREQ(state->feed, "https://example.org/feed");
}

TEST(Updater, OfferedNeedsAFeedAndAPluginFileInAnAbsoluteFolder) {
  testing::TempDir empty;
  EXPECT_TRUE(Updater::offered("https://example.org/feed", pluginDir));
  EXPECT_FALSE(Updater::offered(std::nullopt, pluginDir));
  EXPECT_FALSE(Updater::offered(std::string(), pluginDir));
  EXPECT_FALSE(Updater::offered("https://example.org/feed", empty.path()));
  EXPECT_FALSE(Updater::offered("https://example.org/feed", fs::relative(pluginDir)));
}

TEST(Updater, TheShippedBuildHasNoFeed) {
  EXPECT_FALSE(AppInfo::updateFeed());
  EXPECT_FALSE(Updater::offered(AppInfo::updateFeed(), AppInfo::pluginsDir()));
  EXPECT_FALSE(Updater(AppInfo::updateFeed(), AppInfo::pluginsDir()).available());
  EXPECT_EQ(appVersion(), AppInfo::version());
  EXPECT_FALSE(appVersion().empty());
}

}  // namespace
}  // namespace pg
