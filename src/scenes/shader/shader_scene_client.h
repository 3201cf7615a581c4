#pragma once

namespace pg {

class ShaderScene;

// What a scene built over a ShaderScene (the games) hears from it. Every call comes
// on the scene's thread, from inside the scene's own methods.
class ShaderSceneClient {
 public:
  virtual ~ShaderSceneClient() = default;
  // After each step's clock and events: where the client sets the scene's record.
  virtual void stepped(ShaderScene& scene) = 0;
  // The frame timer stopped (false) or is about to start again (true); not for the
  // first start, in the constructor.
  virtual void runningChanged(bool running) { (void)running; }
  // The scene ended for good; told once.
  virtual void stopped() {}
  // The display's panels moved.
  virtual void freeAreaChanged() {}
};

}  // namespace pg
