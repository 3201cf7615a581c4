/*
 * Draws scenes to PNG files without a desktop, from command words or as a batch of previews.
 * parseRenderArgs reads the words into a request, checkRequest refuses what cannot be drawn, and
 * renderWith builds a fresh Sandbox and Display, runs the virtual clock to the wanted moment,
 * draws once and writes the file. renderScene and renderPreviews both end in renderWith, the
 * latter sharing one GPU device among its pictures. Failures come back as a status with a text in
 * `error`: 1 when the GPU side fails, 2 when the request or its output file is at fault.
 */
#include "headless/render_command.h"
#include "headless/parse_number.h"

#include <unistd.h>

#include <cmath>
#include <random>

#include "app/mode.h"
#include "app/program_parts.h"
#include "app/scene_table.h"
#include "game/bamboo_grove.h"
#include "game/garden.h"
#include "headless/display_image.h"
#include "platform/compositor/compositor.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/layers/surface_layer.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"

namespace pg {
namespace {

namespace fs = std::filesystem;

// Tells before any drawing whether the picture could be put at `out`.
bool writableTarget(const fs::path& out) {
  std::error_code ec;
  // Only a regular file is replaced; a device or folder there is refused.
  const auto kind = fs::symlink_status(out, ec).type();
  if (kind != fs::file_type::not_found && kind != fs::file_type::regular) return false;
  // A bare name such as "a.png" has no parent path, so the current folder is tested instead.
  const fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec)) return false;
  // The picture is renamed into place, so the folder must take a new file.
  return ::access(dir.c_str(), W_OK) == 0;
}

ProgramPartsOptions renderParts() {
  ProgramPartsOptions o;
  // A fixed seed, so repeated renders of one request start from the same random state.
  o.seed = 1;
  return o;
}

// One render's own clock, throwaway settings, games and random source.
// Its settings never touch a file: a render changes nothing it would keep.
class Sandbox {
 public:
  Sandbox() : settings_("", nlohmann::json::object()), parts_(loop_, settings_, renderParts()) {}
  VirtualRunLoop& loop() { return loop_; }
  ProgramParts& parts() { return parts_; }

 private:
  // The parts are built on the loop and the settings, so both must stay declared above them;
  // destruction then runs the other way round.
  VirtualRunLoop loop_;
  Defaults settings_;
  ProgramParts parts_;
};

}  // namespace

// Reads the words in pairs of option and value. A repeated option overrides the earlier one, and
// options not given keep the request's defaults, with the size taken from `defaultSize`.
std::optional<RenderRequest> parseRenderArgs(const std::vector<std::string>& args,
                                             std::string& error, PointSize defaultSize) {
  RenderRequest r;
  r.width = defaultSize.width;
  r.height = defaultSize.height;
  bool haveScene = false, haveOut = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A last word without a partner is refused before its name is looked at, so even an unknown
    // "--foo" at the end is reported as missing its value.
    if (i + 1 >= args.size()) {
      error =
          a.rfind("--", 0) == 0 ? "missing value after " + a : "unexpected argument '" + a + "'";
      return std::nullopt;
    }
    // Steps over the value as well, whatever it looks like: in "--scene --out" the scene becomes
    // "--out".
    const std::string& v = args[++i];
    if (a == "--scene") {
      r.scene = v;
      haveScene = true;
    } else if (a == "--size") {
      // "1280x800" splits at the first 'x' into 1280 and 800. Without an 'x' both halves are none,
      // and a second 'x' lands in the height, which then does not parse.
      const auto x = v.find('x');
      const auto w = x == std::string::npos ? std::nullopt : parseNumber(v.substr(0, x));
      const auto h = x == std::string::npos ? std::nullopt : parseNumber(v.substr(x + 1));
      if (!w || !h || *w < 1 || *h < 1 || *w > 16384 || *h > 16384 || *w != std::floor(*w) ||
          *h != std::floor(*h)) {
        error = "bad size '" + v + "' (expected WIDTHxHEIGHT in points, e.g. 1280x800)";
        return std::nullopt;
      }
      r.width = *w;
      r.height = *h;
    } else if (a == "--scale") {
      const auto s = parseNumber(v);
      if (!s || *s <= 0 || *s > 8) {
        error = "bad scale '" + v + "' (expected a number above 0, at most 8)";
        return std::nullopt;
      }
      r.scale = *s;
    } else if (a == "--budget-scale") {
      const auto s = parseNumber(v);
      if (!s || *s <= 0 || *s > 1) {
        error = "bad budget scale '" + v + "' (expected a share above 0, at most 1)";
        return std::nullopt;
      }
      r.budgetScale = *s;
    } else if (a == "--time") {
      const auto t = parseNumber(v);
      if (!t || *t < 0 || *t > 86400) {
        error = "bad time '" + v + "' (expected seconds from 0 to 86400)";
        return std::nullopt;
      }
      r.time = *t;
    } else if (a == "--out") {
      r.out = v;
      // An empty file name counts as no --out at all, so it ends in the usage error below.
      haveOut = !v.empty();
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  if (!haveScene || !haveOut) {
    error = "render needs --scene NAME --out FILE.png";
    return std::nullopt;
  }
  return r;
}

namespace {

// Exit status 2 for a request that cannot be drawn, 0 otherwise.
int checkRequest(const RenderRequest& request, std::string& error) {
  const auto mode = modes::fromRawValue(request.scene);
  if (!mode) {
    error = "unknown scene '" + request.scene + "'";
    return 2;
  }
  if (!sceneExists(*mode)) {
    error = "scene '" + request.scene + "' is not part of this build";
    return 2;
  }
  // Counted in whole pixels: 1280x800 at scale 2 is 2560x1600, while a width of 1 at scale 0.5
  // floors to 0 and is refused. The upper limit is on the area, so 32768x8192 just passes. The
  // product is taken in doubles because 131072x131072, the most the parser lets through, would not
  // fit in 32 bits.
  const double px = std::floor(request.width * request.scale),
               py = std::floor(request.height * request.scale);
  if (px < 1 || py < 1 || px * py > 16384.0 * 16384.0) {
    error =
        "bad size: " + std::to_string(int64_t(px)) + "×" + std::to_string(int64_t(py)) + " pixels";
    return 2;
  }
  // Asked here so a bad target is reported before the work of drawing; writePng can still fail
  // later and is checked on its own.
  if (!writableTarget(request.out)) {
    error = "cannot write " + request.out.string();
    return 2;
  }
  return 0;
}

int renderWith(gpu::Device& device, const RenderRequest& request, std::string& error) {
  // renderPreviews comes straight here, so the request is checked again even though renderScene
  // has done it.
  if (const int bad = checkRequest(request, error)) return bad;
  if (!device.ok()) {
    error = "no OpenGL 3.3 context could be made";
    return 1;
  }
  const auto mode = modes::fromRawValue(request.scene);
  // Declared before the display, which runs on its loop, so the sandbox is destroyed after it.
  Sandbox sandbox;
  ScreenInfo screen;
  screen.width = request.width;
  screen.height = request.height;
  screen.scale = request.scale;
  screen.menuBarHeight = 25;
  screen.name = "render";
  Display display(screen, sandbox.loop());
  display.scene = sceneFor(*mode, display, sandbox.parts(), [] { return true; });
  // As the frame budget would hold it: the frames after this one are drawn so.
  for (const auto& layer : display.content()->sublayers())
    if (layer->kind() == Layer::Kind::surface)
      static_cast<SurfaceLayer&>(*layer).setBudgetScale(request.budgetScale);
  // Runs the scene through virtual time up to the requested second, without waiting for it in real
  // time.
  sandbox.loop().advance(request.time);
  Compositor compositor(device);
  const Image image = drawDisplay(device, display, compositor, sandbox.loop().now());
  // The scene was made with references to the display and the sandbox's parts, so it is stopped
  // and released while both still exist, and before either failure return below.
  if (display.scene) display.scene->stop();
  display.scene.reset();
  if (image.empty()) {
    error = "the GPU could not draw the picture";
    return 1;
  }
  if (!writePng(image, request.out)) {
    error = "cannot write " + request.out.string();
    return 2;
  }
  return 0;
}

}  // namespace

int renderScene(const RenderRequest& request, std::string& error) {
  // Checked before a device is made, so a bad request gives status 2 even where no OpenGL context
  // can be had.
  if (const int bad = checkRequest(request, error)) return bad;
  gpu::Device device;
  return renderWith(device, request, error);
}

// Returns the files that were written. A scene that fails does not end the batch: `error` then
// holds the last failure, so it can be set although other pictures were made.
std::vector<fs::path> renderPreviews(const fs::path& dir, std::string& error, double width,
                                     double height, double seconds, PreviewScenes which) {
  std::vector<fs::path> written;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return written;
  }
  gpu::Device device;  // one for every picture
  std::vector<Mode> list = modes::available();
  if (which == PreviewScenes::all) list.assign(modes::allCases().begin(), modes::allCases().end());
  for (Mode mode : list) {
    // Scenes absent from this build are passed over quietly; renderWith would report them as
    // errors.
    if (!sceneExists(mode)) continue;
    RenderRequest r;
    r.scene = std::string(modes::rawValue(mode));
    r.width = width;
    r.height = height;
    r.time = seconds;
    r.out = dir / (r.scene + ".png");
    std::string why;
    if (renderWith(device, r, why) != 0) {
      error = r.scene + ": " + why;
      continue;
    }
    written.push_back(r.out);
  }
  return written;
}

}  // namespace pg
