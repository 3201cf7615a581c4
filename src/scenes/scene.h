#pragma once

namespace pg {

// A wallpaper scene drawing into one Display. It is stopped and replaced, never
// restarted.
class Scene {
 public:
  virtual ~Scene() = default;
  // Called whenever the state is applied; `active` tells whether the scene may
  // advance and draw now.
  virtual void refresh(bool active) = 0;
  virtual void stop() = 0;
};

}  // namespace pg
