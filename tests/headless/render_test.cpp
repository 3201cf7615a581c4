/*
 * Checks the picture-writing side of the program at two levels. Some tests call the argument
 * parser, the scene renderer and the preview writer directly, while others start the built binary
 * through a shell and judge its exit status and printed text. Pictures are read back from disk as
 * PNG, so encoding and file placement are tested along with drawing. Most tests work in their own
 * temporary folder, and bad input is expected to end with status 2.
 */
#include "headless/render_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/scene_table.h"
#include "headless/display_image.h"
#include "headless/headless_session.h"
#include "platform/image/image.h"
#include "platform/locale/language.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

// What one finished run left behind, with stdout and stderr merged in the order they reached the
// pipe.
struct ProgramRun {
  // Stays -1 when the shell could not be started, and is set to -1 again when the run ended by a
  // signal. A program that env cannot find gives 127 instead, so neither can pass for the expected
  // 0 or 2.
  int status = -1;
  std::string out;
};

// Runs the program with `args`, collecting stdout and stderr; `env` goes to env(1)
// first (e.g. "-u DISPLAY NAME=value").
ProgramRun runProgram(const std::string& args, const std::string& env = "") {
  // The shell splits this string, so several arguments or variables fit in one parameter, and a
  // path in it must hold no blanks or shell characters. The redirection is needed because popen
  // hands back stdout alone.
  const std::string command =
      "env " + env + " " + std::string(PG_BINARY_DIR) + "/pellory-garden " + args + " 2>&1";
  ProgramRun r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 512> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  // pclose waits for the process and returns its wait status. It comes after the loop has read to
  // end of file, since closing the pipe earlier could stop a program that is still printing.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(RenderArgs, RejectsIncompleteAndMalformedRequests) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The expected texts also fix which complaint wins. "--size 64x" on its own lacks a scene and an
  // output too, yet the size is reported: a malformed value is named before missing options are
  // looked for.
  const Case cases[] = {
      {{}, "render needs --scene NAME --out FILE.png"},
      {{"--scene", "aurora", "--size", "64x40"}, "render needs --scene NAME --out FILE.png"},
      {{"--scene", "aurora", "--size"}, "missing value after --size"},
      {{"--scene", "aurora", "--size", "0x40", "--out", "a.png"},
       "bad size '0x40' (expected WIDTHxHEIGHT in points, e.g. 1280x800)"},
      {{"--size", "64x"}, "bad size '64x' (expected WIDTHxHEIGHT in points, e.g. 1280x800)"},
      {{"--size", "64.5x40"},
       "bad size '64.5x40' (expected WIDTHxHEIGHT in points, e.g. 1280x800)"},
      {{"--size", "99999x40"},
       "bad size '99999x40' (expected WIDTHxHEIGHT in points, e.g. 1280x800)"},
      {{"--scale", "-2"}, "bad scale '-2' (expected a number above 0, at most 8)"},
      {{"--scale", "nan"}, "bad scale 'nan' (expected a number above 0, at most 8)"},
      {{"--time", "-1"}, "bad time '-1' (expected seconds from 0 to 86400)"},
      {{"--budget-scale", "0"}, "bad budget scale '0' (expected a share above 0, at most 1)"},
      {{"--budget-scale", "1.5"}, "bad budget scale '1.5' (expected a share above 0, at most 1)"},
      {{"--colour", "red"}, "unknown option '--colour'"},
      {{"aurora"}, "unexpected argument 'aurora'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseRenderArgs(c.args, error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // The options come in a different order from the usage text, and time 0 is the lowest value
  // allowed, where -1 above is refused.
  const auto r = parseRenderArgs({"--out", "x.png", "--time", "0", "--scale", "2", "--size",
                                  "64x40", "--scene", "stars", "--budget-scale", "0.5"},
                                 error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->scene, "stars");
  EXPECT_EQ(r->width, 64);
  EXPECT_EQ(r->height, 40);
  EXPECT_EQ(r->scale, 2);
  EXPECT_EQ(r->time, 0);
  EXPECT_EQ(r->out, "x.png");
  EXPECT_EQ(r->budgetScale, 0.5);

  // Without --size: the size the caller names (its first screen), else 1920x1080.
  const auto screen = parseRenderArgs({"--scene", "stars", "--out", "x.png"}, error, {1366, 768});
  ASSERT_TRUE(screen) << error;
  EXPECT_EQ(screen->width, 1366);
  EXPECT_EQ(screen->height, 768);
  const auto plain = parseRenderArgs({"--scene", "stars", "--out", "x.png"}, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->width, 1920);
  EXPECT_EQ(plain->height, 1080);
  EXPECT_EQ(plain->budgetScale, 1);
}

TEST(RenderCommand, BadRequestsExitWithTwo) {
  testing::TempDir dir;
  fs::create_directories(dir / "folder.png");
  // A null error stands for "cannot write" followed by the case's own output path, which the check
  // below puts together.
  struct Case {
    const char* scene;
    fs::path out;
    const char* error;
  };
  // Scene names are matched exactly, capitals included. The last two cases name a real scene, so
  // they get as far as the output: one has no parent folder, the other is itself a folder.
  const Case cases[] = {
      {"fireworkz", dir / "a.png", "unknown scene 'fireworkz'"},
      {"Aurora", dir / "a.png", "unknown scene 'Aurora'"},
      {"off", dir / "a.png", "scene 'off' is not part of this build"},
      {"aurora", dir / "missing/a.png", nullptr},
      {"aurora", dir / "folder.png", nullptr},
  };
  for (const Case& c : cases) {
    RenderRequest r;
    r.scene = c.scene;
    r.width = 32;
    r.height = 20;
    r.out = c.out;
    std::string error;
    EXPECT_EQ(renderScene(r, error), 2) << c.scene << " " << c.out;
    EXPECT_EQ(error, c.error ? std::string(c.error) : "cannot write " + c.out.string());
    // Checked after each case, so a refused scene cannot leave a picture behind.
    EXPECT_FALSE(fs::exists(dir / "a.png"));
  }
}

TEST(RenderCommand, ProgramExitStatusAndOneLineErrors) {
  testing::TempDir dir;
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"render --scene nope --size 32x20 --out " + (dir / "a.png").string(), 2},
      {"render --scene aurora --size 32 --out " + (dir / "a.png").string(), 2},
      {"render --scene aurora --size 32x20 --out " + (dir / "no/such/dir.png").string(), 2},
      {"render --scene aurora --size 32x20", 2},
      {"frobnicate", 2},
  };
  for (const Case& c : cases) {
    const ProgramRun r = runProgram(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    // Only the render cases promise a single prefixed line. "frobnicate" is not a known command,
    // so just its status is checked.
    if (c.args.rfind("render", 0) == 0) {
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
      EXPECT_EQ(r.out.rfind("pellory-garden render: ", 0), 0u) << r.out;
    }
  }
  // Size is in points and scale multiplies it: 48x30 at scale 2 must give 96x60 pixels.
  const ProgramRun ok = runProgram("render --scene aurora --size 48x30 --scale 2 --time 3 --out " +
                                   (dir / "ok.png").string());
  EXPECT_EQ(ok.status, 0) << ok.out;
  const auto image = readPng(dir / "ok.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 96);
  EXPECT_EQ(image->height, 60);
}

TEST(HeadlessCommand, RunsAScriptFileAndReportsTheBadLine) {
  testing::TempDir dir;
  {
    // Each stream is a temporary that closes at the end of its statement, so both scripts are
    // fully on disk before the program opens them.
    std::ofstream(dir / "good.txt") << "language en\nscreen 40x30\nset mode off\nstart\nadvance 2\n"
                                       "screenshot shot\ndump-state state.json\n";
    std::ofstream(dir / "bad.txt") << "screen 40x30\nstart\n\nmenu nothing-like-this\n";
  }
  const std::string defaults = (dir / "defaults.json").string();
  const ProgramRun good = runProgram("headless --script " + (dir / "good.txt").string() +
                                     " --defaults " + defaults + " --out " + dir.path().string());
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("wrote " + (dir / "shot-1.png").string()), std::string::npos) << good.out;
  // The script asks for "shot", and the picture of its one screen is written as shot-1.png.
  const auto shot = readPng(dir / "shot-1.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(compareImages(*shot, desktopPicture(40, 30)).maxDiff,
            0);  // "off" shows the desktop picture

  const ProgramRun bad =
      runProgram("headless --script " + (dir / "bad.txt").string() + " --defaults " + defaults);
  EXPECT_EQ(bad.status, 2);
  // Blank lines count towards the reported number: screen is 1, start is 2, the empty line is 3
  // and the bad menu command is 4.
  EXPECT_NE(bad.out.find((dir / "bad.txt").string() + ":4: no menu item 'nothing-like-this'"),
            std::string::npos)
      << bad.out;
  EXPECT_EQ(runProgram("headless --script " + (dir / "missing.txt").string()).status, 2);
  EXPECT_EQ(runProgram("headless").status, 2);
}

// What is already at the output stays whole when the new picture cannot be written,
// and only a regular file is ever replaced.
TEST(RenderCommand, AFailedWriteKeepsThePreviousFileAndRefusesDevices) {
  testing::TempDir dir;
  const fs::path full = dir / "full";
  fs::create_directory(full);
  // The mount is tried only as root. A skip leaves the whole test, so the device checks further
  // down do not run either.
  if (::geteuid() != 0 ||
      std::system(("mount -t tmpfs -o size=64k tmpfs " + full.string() + " 2>/dev/null").c_str()) !=
          0)
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::string old(40000, 'x');
  std::ofstream(full / "old.png") << old;
  // With 4 KiB pages the 64k mount has 16. The old file takes 10 and this one 5, which leaves a
  // single page for the new picture.
  std::ofstream(full / "filler") << std::string(20000, 'f');  // what is left: less than a picture
  const ProgramRun r =
      runProgram("render --scene aurora --size 200x200 --out " + (full / "old.png").string());
  // Content and entry count are gathered before the unmount, because the files vanish with the
  // tmpfs. The unmount then comes before the expectations, and no stream on the mount is still
  // open to keep it busy.
  std::stringstream kept;
  kept << std::ifstream(full / "old.png").rdbuf();
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(full)) ++entries;
  std::system(("umount " + full.string()).c_str());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(kept.str(), old);
  // The two entries are old.png and filler; a leftover temporary file would make three.
  EXPECT_EQ(entries, 2) << "no temp file left behind";

  // /dev/null accepts every write, so status 2 there must come from refusing the kind of file, not
  // from a failed write. As root the program could replace the device node, hence the check that
  // it is still a character device.
  for (const char* device : {"/dev/null", "/dev/full"}) {
    const ProgramRun d =
        runProgram("render --scene aurora --size 32x20 --out " + std::string(device));
    EXPECT_EQ(d.status, 2) << d.out;
    EXPECT_TRUE(fs::is_character_file(device)) << device;
  }
  EXPECT_EQ(runProgram("preview --out /dev/full").status, 2);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(HeadlessCommand, ABadTempFolderOrAScriptThatIsAFolderExitWithTwo) {
  testing::TempDir dir;
  std::ofstream(dir / "s.txt") << "screen 40x30\nstart\nadvance 1\n";
  // Only the folder given as a script ends with 2; the run with the unusable TMPDIR must succeed.
  EXPECT_EQ(runProgram("headless --script " + dir.path().string()).status, 2);
  // A TMPDIR that cannot be used falls back to /tmp.
  const ProgramRun r = runProgram("headless --script " + (dir / "s.txt").string(),
                                  "TMPDIR=" + (dir / "nothing-here").string());
  EXPECT_EQ(r.status, 0) << r.out;
}

// The render command and a headless session draw the same picture of the same moment.
TEST(RenderCommand, MatchesTheHeadlessScreenshot) {
  overrideJapanese(false);
  testing::TempDir dir;
  RenderRequest r;
  r.scene = "aurora";
  r.width = 160;
  r.height = 100;
  // Has to equal the "advance 4" of the script below, just as 160x100 has to equal its screen, or
  // the two pictures show different moments or sizes.
  r.time = 4;
  r.out = dir / "render.png";
  std::string error;
  ASSERT_EQ(renderScene(r, error), 0) << error;
  HeadlessOptions o;
  o.defaultsFile = dir / "defaults.json";
  o.outputDir = dir.path();
  {
    HeadlessSession s(o);
    ASSERT_TRUE(s.runText(
        "screen 160x100 menubar=25\nset mode aurora\nstart\nadvance 4\nscreenshot shot\n"))
        << s.error();
  }
  const auto a = readPng(dir / "render.png"), b = readPng(dir / "shot-1.png");
  ASSERT_TRUE(a && b);
  const ImageDiff d = compareImages(*a, *b);
  EXPECT_TRUE(d.sameSize);
  // Allows a difference of two levels in a channel rather than demanding identical bytes.
  EXPECT_LE(d.maxDiff, 2);
  // Not the empty dark background: the aurora drew.
  int bright = 0;
  // Addition binds tighter than the comparison, so each pixel adds 1 when red, green and blue sum
  // to more than 60, and 0 otherwise. Alpha is left out.
  for (size_t i = 0; i < a->rgba.size(); i += 4)
    bright += a->rgba[i] + a->rgba[i + 1] + a->rgba[i + 2] > 60;
  EXPECT_GT(bright, 0);
}

TEST(RenderCommand, PreviewWritesEveryOfferedSceneThatExists) {
  testing::TempDir dir;
  std::string error;
  const auto files = renderPreviews(dir / "preview", error, 80, 50, 2);
  EXPECT_EQ(error, "");
  // Built in menu order, because the comparison of the two vectors below checks the order of the
  // files as well as their names.
  std::vector<fs::path> expected;
  for (Mode m : modes::available())
    if (sceneExists(m))
      expected.push_back(dir / "preview" / (std::string(modes::rawValue(m)) + ".png"));
  EXPECT_EQ(files, expected);
  // Without this, two empty lists would be equal and the test would pass with nothing drawn.
  EXPECT_FALSE(expected.empty());
  for (const fs::path& file : files) {
    const auto image = readPng(file);
    ASSERT_TRUE(image) << file;
    EXPECT_EQ(image->width, 80);
    EXPECT_EQ(image->height, 50);
  }
}

// The zoo is not in the menu but renders: blue sky at the top, green lawn below.
TEST(RenderCommand, DrawsTheZooPanorama) {
  testing::TempDir dir;
  RenderRequest r;
  r.scene = "zoo";
  r.width = 320;
  r.height = 200;
  r.time = 60;
  r.out = dir / "zoo.png";
  std::string error;
  ASSERT_EQ(renderScene(r, error), 0) << error;
  const auto im = readPng(r.out);
  ASSERT_TRUE(im);
  // Four bytes a pixel, rows from the top, with 320 repeating the width set above. Pixel (160,
  // 195) starts at (195 * 320 + 160) * 4 = 250240, five rows from the bottom of the picture.
  auto px = [&](int x, int y) { return &im->rgba[(size_t(y) * 320 + size_t(x)) * 4]; };
  // Blue against red here, green against blue for the lawn. The bytes are widened to int before 40
  // is added, so a bright channel cannot wrap round.
  EXPECT_GT(px(10, 2)[2], px(10, 2)[0] + 40) << "sky";
  EXPECT_GT(px(160, 195)[1], px(160, 195)[2] + 40) << "lawn";
}

TEST(RenderCommand, PreviewAllAddsTheScenesTheMenuDoesNotOffer) {
  testing::TempDir dir;
  std::string error;
  const auto files = renderPreviews(dir / "all", error, 48, 30, 1, PreviewScenes::all);
  EXPECT_EQ(error, "");
  std::vector<fs::path> expected;
  // Must end up true: if every scene were on the menu, this list would match the default one and
  // the test would not tell the two choices apart.
  bool unoffered = false;
  for (Mode m : modes::allCases()) {
    if (!sceneExists(m)) continue;
    expected.push_back(dir / "all" / (std::string(modes::rawValue(m)) + ".png"));
    unoffered = unoffered || !modes::isOffered(m);
  }
  EXPECT_EQ(files, expected);
  EXPECT_TRUE(unoffered);
  EXPECT_FALSE(sceneExists(Mode::off));
  for (const fs::path& file : files) EXPECT_TRUE(readPng(file)) << file;
}

// A Wayland session without Xwayland: told plainly, then the previews as without
// any display.
// A compositor named but not there, and no X11 display either.
TEST(Program, WaylandWithoutXwaylandSaysSoAndRendersPreviews) {
  testing::TempDir dir;
  // The socket name is looked up in XDG_RUNTIME_DIR, and the fresh folder holds no such socket.
  // Pointing the cache there too keeps the previews out of the user's own cache and makes their
  // path known to the checks below.
  const ProgramRun run =
      runProgram("", "-u DISPLAY WAYLAND_DISPLAY=wayland-9 XDG_RUNTIME_DIR=" + dir.path().string() +
                         " XDG_CACHE_HOME=" + dir.path().string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("WAYLAND_DISPLAY=\"wayland-9\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no X11 display"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("previews are in " + (dir / "pellory-garden/preview").string()),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::exists(dir / "pellory-garden/preview/aurora.png")) << run.out;
}

}  // namespace
}  // namespace pg
