#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller.h"
#include "scenes/display.h"
#include "scenes/scene.h"

namespace pg::testing {

// What a scene saw of the controller, kept after the scene is gone.
struct SceneRecord {
  Mode mode = Mode::off;
  std::string screen;
  std::function<bool()> active;
  std::vector<bool> refreshes;
  int freeAreaChanges = 0;
  bool stopped = false;
  bool destroyed = false;
};

// A scene that only records the calls it gets.
class RecordingScene : public Scene {
 public:
  explicit RecordingScene(std::shared_ptr<SceneRecord> record) : record_(std::move(record)) {}
  ~RecordingScene() override { record_->destroyed = true; }
  void refresh(bool active) override { record_->refreshes.push_back(active); }
  void stop() override { record_->stopped = true; }
  void freeAreaChanged() override { ++record_->freeAreaChanges; }

 private:
  std::shared_ptr<SceneRecord> record_;
};

// Makes recording scenes for every mode and keeps their records in creation order.
struct SceneLog {
  std::vector<std::shared_ptr<SceneRecord>> scenes;
  SceneFactory factory() {
    return [this](Mode mode, Display& display,
                  std::function<bool()> active) -> std::unique_ptr<Scene> {
      auto r = std::make_shared<SceneRecord>();
      r->mode = mode;
      r->screen = display.screen().name;
      r->active = std::move(active);
      scenes.push_back(r);
      return std::make_unique<RecordingScene>(r);
    };
  }
  std::vector<std::shared_ptr<SceneRecord>> live() const {
    std::vector<std::shared_ptr<SceneRecord>> out;
    for (const auto& s : scenes)
      if (!s->stopped) out.push_back(s);
    return out;
  }
};

}  // namespace pg::testing
