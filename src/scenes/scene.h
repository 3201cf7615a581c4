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
  // The display's panels moved (its free area or menu-bar band): what the scene
  // keeps clear of them goes where they leave room now.
  virtual void freeAreaChanged() {}
  // The frames per second it draws at when nothing holds it back; 0 when it has
  // no rate of its own (its layers' animations set it).
  virtual double frameRate() const { return 0; }
  // The display's `seen()` changed.
  virtual void seenChanged(bool /*seen*/) {}
};

}  // namespace pg
