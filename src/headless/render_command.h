#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pg {

// One scene drawn on a virtual screen of its own, in virtual time.
struct RenderRequest {
  std::string scene;  // a mode's raw value
  double width = 0;   // points
  double height = 0;
  double scale = 1;  // pixels per point
  double time = 20;  // seconds of active scene time; 0 = the frame drawn at creation
  // The share of its render scale the scene draws at after its first frame, as
  // the frame budget may hold it (never below the scene's floor).
  double budgetScale = 1;
  std::filesystem::path out;
};

struct PointSize {
  double width = 1920;
  double height = 1080;
};

// The options after `render`: --scene NAME [--size WxH] [--scale S] [--time SECONDS]
// [--budget-scale SHARE] --out FILE.png; without --size, `defaultSize` (the caller's first screen).
// None, with `error` set, when they are incomplete or malformed.
std::optional<RenderRequest> parseRenderArgs(const std::vector<std::string>& args,
                                             std::string& error, PointSize defaultSize = {});

// Renders and writes the picture. Exit status: 0 done, 2 bad request (unknown or
// sceneless mode, unwritable output), 1 the GPU failed. `error` gets one line.
// Settings and games use a throwaway store, never the user's.
int renderScene(const RenderRequest& request, std::string& error);

// Which scenes a preview draws: those the menu offers, or every mode's scene.
enum class PreviewScenes { offered, all };

// Renders every offered (or every) scene this program carries into `dir` as
// "<mode>.png" (points, scale 1, `seconds` of scene time); returns the files
// written, `error` set when something failed.
std::vector<std::filesystem::path> renderPreviews(const std::filesystem::path& dir,
                                                  std::string& error, double width = 1280,
                                                  double height = 800, double seconds = 3,
                                                  PreviewScenes which = PreviewScenes::offered);

}  // namespace pg
