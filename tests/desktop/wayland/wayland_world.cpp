/*
 * Keeps one sway session in a static and lends it to successive tests, replacing it only when it
 * no longer fits. Windows are found by reading that session's tree as JSON and walking it
 * recursively. Pictures go from a screenshot file to an Image, whose mean colour and spread decide
 * whether it looks like the aurora. discardSway only sets a flag that the next sharedSway call
 * acts on, so a test can go on using its pointer until then.
 */
#include "desktop/wayland/wayland_world.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

namespace pg::testing {

namespace fs = std::filesystem;

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication holds on to argc by reference and to argv, so these must outlive this call,
  // hence static.
  static int argc = 1;
  static char name[] = "test_desktop_wayland";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

namespace {

struct Shared {
  std::unique_ptr<SwaySession> session;
  int outputs = 0;
  bool changed = false;
};

Shared& shared() {
  static Shared s;
  return s;
}

void search(const nlohmann::json& node, const std::string& appId, const std::string& output,
            std::vector<SwayWindow>& found) {
  // A reply that is not valid JSON arrives as a discarded value, which is no object, so the walk
  // ends here with nothing found.
  if (!node.is_object()) return;
  // The output's name is passed down the recursion, so a window takes the name of the nearest
  // output node above it.
  const std::string here =
      node.value("type", "") == "output" ? node.value("name", std::string()) : output;
  if (node.contains("app_id") && node["app_id"].is_string() && node["app_id"] == appId) {
    SwayWindow w;
    const nlohmann::json& r = node["rect"];
    w.rect = {r.value("x", 0), r.value("y", 0), r.value("width", 0), r.value("height", 0)};
    w.fullscreen = node.value("fullscreen_mode", 0) != 0;
    w.visible = node.value("visible", false);
    w.output = here;
    if (node.contains("name") && node["name"].is_string()) w.title = node["name"];
    if (node.contains("geometry") && node["geometry"].is_object()) {
      w.width = node["geometry"].value("width", 0);
      w.height = node["geometry"].value("height", 0);
    }
    found.push_back(w);
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (!node.contains(children)) continue;
    for (const nlohmann::json& child : node[children]) search(child, appId, here, found);
  }
}

}  // namespace

SwaySession* sharedSway(int outputs) {
  ensureQtApp();
  if (!SwaySession::missingPrograms().empty()) return nullptr;
  Shared& s = shared();
  // A session started with one output does not serve a test asking for two. The old one is reset
  // before the new one is made, so the two never run together.
  if (s.session && (s.changed || s.outputs != outputs || !s.session->ok() || !s.session->running()))
    s.session.reset();
  s.changed = false;
  if (!s.session) {
    SwaySession::Options options;
    options.outputs = outputs;
    s.session = std::make_unique<SwaySession>(options);
    s.outputs = outputs;
  }
  return s.session.get();
}

void discardSway() {
  shared().changed = true;
}

std::optional<SwayWindow> findWindow(SwaySession& session, const std::string& appId) {
  const std::vector<SwayWindow> all = findWindows(session, appId);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<SwayWindow> findWindows(SwaySession& session, const std::string& appId) {
  std::vector<SwayWindow> found;
  const Finished tree = session.swaymsg({"-t", "get_tree", "--raw"});
  // With exceptions turned off in parse, a bad reply gives an empty list, just as a failed swaymsg
  // does.
  if (tree.status == 0) search(nlohmann::json::parse(tree.out, nullptr, false), appId, "", found);
  return found;
}

PictureStats measure(const Image& image, std::optional<Rect> except) {
  PictureStats s;
  double sumY = 0, sumYY = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Skipped pixels are left out of the count as well as the sums, so the means describe only
      // the rest.
      if (except && except->contains(x, y)) continue;
      const uint8_t* p = image.pixel(x, y);
      s.r += p[0];
      s.g += p[1];
      s.b += p[2];
      const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      sumY += luma;
      sumYY += luma * luma;
      ++s.pixels;
    }
  }
  // An empty image, or an exception covering all of it, would otherwise divide by zero.
  if (s.pixels == 0) return s;
  const double n = double(s.pixels);
  s.r /= n;
  s.g /= n;
  s.b /= n;
  // Mean of the squares less the square of the mean: lumas half 0 and half 100 give 5000 - 2500, a
  // spread of 50. Rounding can push a plain picture slightly below zero, which max keeps out of
  // sqrt.
  s.spread = std::sqrt(std::max(0.0, sumYY / n - (sumY / n) * (sumY / n)));
  return s;
}

bool looksLikeAurora(const PictureStats& s) {
  // A plain background (sway's grey, a terminal's black) has no spread and as much
  // red as green.
  return s.pixels > 0 && s.g - s.r > 20 && s.spread > 8;
}

std::string describe(const PictureStats& s) {
  char text[128];
  std::snprintf(text, sizeof text, "mean (%.0f, %.0f, %.0f), spread %.1f over %zu pixels", s.r, s.g,
                s.b, s.spread, s.pixels);
  return text;
}

std::optional<Image> shoot(SwaySession& session, const std::string& output,
                           const std::string& name) {
  const fs::path dir = fs::path(PG_BINARY_DIR) / "tests" / "desktop" / "wayland";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string file = session.screenshot(dir / (name + ".png"), output);
  if (file.empty()) return std::nullopt;
  return readPng(file);
}

}  // namespace pg::testing
