/*
 * Runs the whole program without a window, driven by script lines, and checks what reaches the
 * display, the menu, the opened links and the disk. A local server plays the feed's host, and the
 * signURL setting must point to it before the "start" line. "settle" waits for network results
 * while "advance" moves the program's own time, so the scripts settle first and then advance.
 * Settings and cache live in a temporary folder, but screenshots go to the build folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/text.h"
#include "headless/headless_session.h"
#include "platform/image/image.h"
#include "platform/layers/text_layer.h"
#include "platform/locale/language.h"
#include "sign/sign_service.h"
#include "testing/net/local_server.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::Reply;

// A single entry, so rotation cannot change the texts between the two screenshots. It differs from
// the built-in entry in its texts, which is how the tests tell them apart.
const char* kFeed = R"({"rotateSeconds":60,"advertiseURL":"https://ads.example/board",
  "ads":[{"title":"きのこ屋の朝市","subtitle":"採れたてを毎朝お届けします","label":"PR",
          "linkURL":"https://mushroom-market.example/","linkTitle":"きのこ屋",
          "title_en":"Morning mushroom market","linkTitle_en":"Mushroom market"}]})";

// The texts the overlay shows on a display: every text layer's string.
std::vector<std::string> textsOn(const Display& d) {
  std::vector<std::string> out;
  // Looks only at the direct children of the content layer and skips those that are not text
  // layers; hidden ones are included.
  for (const auto& l : d.content()->sublayers())
    if (auto t = std::dynamic_pointer_cast<TextLayer>(l)) out.push_back(t->string());
  return out;
}

// Needs a whole string to match, so a title that was shortened on its way to the layer would not
// be found.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class SignHeadlessTest : public ::testing::Test {
 protected:
  // The language override is shared by the whole process, so TearDown switches it off again for
  // the tests that follow.
  void SetUp() override { overrideJapanese(true); }
  void TearDown() override { overrideJapanese(false); }
  HeadlessOptions options() {
    HeadlessOptions o;
    // The feed cache is placed next to this file, so each test begins without one left by another.
    o.defaultsFile = dir / "defaults.json";
    o.outputDir = dir.path();
    return o;
  }
  // Pictures for a person to look at; they survive the run.
  static fs::path pictureDir() {
    auto d = fs::path(PG_BINARY_DIR) / "test-output" / "sign";
    fs::create_directories(d);
    return d;
  }
  testing::TempDir dir;
  testing::LocalServer server;
};

TEST_F(SignHeadlessTest, TheServedEntryShowsOnBothGameScenesAndInTheMenu) {
  // The route has to exist before the script runs, because "start" sends the request.
  server.route("/sign.json", Reply{200, kFeed, {}});
  HeadlessSession session(options());
  const std::string out = pictureDir().string();
  // The order matters: the feed must have arrived before the first picture, the menu dump and the
  // two link commands, or they would see the built-in entry. The scene is switched last, so the
  // texts read afterwards belong to the bamboo scene.
  ASSERT_TRUE(
      session.runText("language ja\n"
                      "screen 1600x1000\n"
                      "set signURL " +
                      server.url("/sign.json") +
                      "\n"
                      "set mode mushroom\n"
                      "start\n"
                      "settle 20\n"
                      "advance 2\n"
                      "screenshot " +
                      out +
                      "/mushroom-board\n"
                      "dump-menu menu.json\n"
                      "menu openSign\n"
                      "menu openAdvertise\n"
                      "menu bamboo\n"
                      "settle\n"
                      "advance 2\n"
                      "screenshot " +
                      out + "/bamboo-board\n"))
      << session.error();
  // Switching scenes uses the feed already held and does not ask the server again.
  EXPECT_EQ(server.hits("/sign.json"), 1);
  const auto& displays = session.app()->controller().displays();
  ASSERT_EQ(displays.size(), 1u);
  const auto texts = textsOn(*displays[0].display);
  EXPECT_TRUE(contains(texts, "きのこ屋の朝市")) << "bamboo scene";
  EXPECT_TRUE(contains(texts, "採れたてを毎朝お届けします"));
  EXPECT_TRUE(contains(texts, "PR"));

  std::ifstream in(dir / "menu.json");
  const json menu = json::parse(in, nullptr, false);
  bool found = false;
  // Items without a tag count as 0 and are passed over. The title expected below is made from
  // linkTitle, "きのこ屋", and not from the longer entry title.
  for (const json& item : menu["items"])
    if (item.value("tag", 0) == 905) {
      found = true;
      EXPECT_EQ(item["title"], Text::signLink("きのこ屋"));
      EXPECT_FALSE(item["hidden"].get<bool>());
    }
  EXPECT_TRUE(found) << menu.dump();
  const auto& opened = session.desktop().openedURLs();
  // Addresses are recorded in the order of the menu commands: first the entry's own link, then the
  // feed's advertiseURL.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://mushroom-market.example/");
  EXPECT_EQ(opened[1], "https://ads.example/board");

  // Cached beside the run's settings, exactly as served.
  std::ifstream cache(dir / "Orravane" / "sign-feed.json", std::ios::binary);
  std::stringstream body;
  body << cache.rdbuf();
  EXPECT_EQ(body.str(), kFeed);
  // Each picture name from the script gains "-1", for the only display. Reading the PNG back
  // proves more than that a file exists.
  for (const char* name : {"mushroom-board-1.png", "bamboo-board-1.png"})
    EXPECT_TRUE(readPng(pictureDir() / name)) << name;
}

// The server accepts the request but sends nothing. The short settle ends with the request still
// open, and the script must nevertheless carry on and succeed.
TEST_F(SignHeadlessTest, AServerThatNeverAnswersLeavesTheBuiltInEntryAndTheProgramRunning) {
  server.route("/sign.json", Reply{200, "", {}, Reply::Behaviour::silent});
  HeadlessSession session(options());
  ASSERT_TRUE(
      session.runText("screen 960x600\n"
                      "set signURL " +
                      server.url("/sign.json") +
                      "\n"
                      "set mode mushroom\n"
                      "start\n"
                      "settle 0.2\n"
                      "advance 1\n"
                      "open-menu\n"
                      "screenshot " +
                      pictureDir().string() + "/builtin-board\n"))
      << session.error();
  const auto texts = textsOn(*session.app()->controller().displays()[0].display);
  EXPECT_TRUE(contains(texts, SignFeed::builtInAd().title));
  // A cache file is written only for a feed that was accepted, so none may appear here.
  EXPECT_FALSE(fs::exists(dir / "Orravane" / "sign-feed.json"));
  ASSERT_NE(session.parts().signIfMade(), nullptr);
  EXPECT_EQ(session.parts().signIfMade()->feed(), SignFeed::builtIn());
}

// Words, a time of 601 and a second argument are refused. Zero is allowed and succeeds at once
// when there is nothing to wait for.
TEST_F(SignHeadlessTest, SettleNeedsASensibleTime) {
  HeadlessSession session(options());
  EXPECT_FALSE(session.command("settle forever"));
  EXPECT_FALSE(session.command("settle 601"));
  EXPECT_FALSE(session.command("settle 1 2"));
  EXPECT_TRUE(session.command("settle 0")) << "nothing in flight before the start";
}

}  // namespace
}  // namespace pg
