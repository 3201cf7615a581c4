#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/embed/embedded_file.h"
#include "platform/gpu/shader_piece.h"
#include "platform/gpu/surface_resources.h"
#include "platform/layers/surface_layer.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/scene.h"
#include "scenes/scene_services.h"
#include "scenes/shader/shader_scene_client.h"
#include "scenes/shader/shader_uniforms.h"

namespace pg {

// A scene that is one full-screen fragment shader: the scene's GLSL text, compiled
// after the shared prelude, is run once per frame over a surface layer in the
// display's content. The scene clock advances at a fixed rate only while `active`
// answers true; scene code can post up to 72 small records (`eventSlots`), two
// values (`sceneValues`) and one record of its own (`sceneRecord`) to the shader, and the picture
// fades in over 1.5 s of active time. Each frame is encoded as data into the surface (the uniform
// block and one full-screen draw); the GPU runs it when the display is composited. A shader that
// fails to build is logged once there; the scene still ticks and runs its
// callbacks, and nothing is drawn. When the display's GPU timing log measures,
// each frame's GPU time is read where it is drawn and handed to that log on the
// main thread.
class ShaderScene : public Scene {
 public:
  using U = ShaderUniforms;
  // Called on every step with the slots, the scene's two values, the time (clock
  // modulo one hour), the step length and the display size in points.
  using Events =
      std::function<void(EventSlots& slots, Float2& values, double time, float dt, Float2 size)>;

  // Builds the surface and its pipeline, runs four seconds of steps without drawing,
  // encodes the first (black) frame and starts the frame timer on the services' loop.
  ShaderScene(Display& display, const SceneServices& services, std::function<bool()> active,
              std::string name, const EmbeddedFile& source, double fps = 30,
              double renderScale = 1.0, Events events = {});
  // The scene's text in several pieces, compiled after the prelude in this order
  // (for scenes that share code of their own).
  ShaderScene(Display& display, const SceneServices& services, std::function<bool()> active,
              std::string name, std::vector<EmbeddedFile> sources, double fps = 30,
              double renderScale = 1.0, Events events = {});
  ~ShaderScene() override;
  ShaderScene(const ShaderScene&) = delete;
  ShaderScene& operator=(const ShaderScene&) = delete;

  // The frame timer stops while the scene is not active (no wake-ups for a paused
  // picture); becoming active again starts it.
  void refresh(bool active) override;
  // Ends the scene for good: the timer stops and the client hears it (once). The
  // last frame stays in the layer until the display is cleared.
  void stop() override;
  void freeAreaChanged() override {
    if (client_) client_->freeAreaChanged();
  }
  double frameRate() const override { return fps_; }

  // For a picture that only drifts slowly when nothing happens: then a frame is
  // encoded only every `interval` seconds of scene time. Something happens while
  // the picture fades in, when `busy` answers true, and on the step after the
  // used event slots or the scene's record changed; the step after that draws.
  // A calm scene on a display nobody sees rests: its timer stops (what it watches
  // keeps its pace) until the display is seen again or the scene made inactive,
  // when one step brings it to the moment the ticks it missed would have.
  void setCalm(double interval, std::function<bool()> busy);
  void seenChanged(bool seen) override;

  // Advances the clock by dt seconds, then runs the event callback and tells the client.
  void step(float dt);
  // Encodes one frame into the surface (nothing when there are no pixels to draw).
  void draw();
  // What the frame timer calls: nothing while stopped; when inactive the timer
  // stops until `refresh(true)`; else one step, the fade-in and a frame.
  void tick();

  // The prelude compiled in front of every scene's text.
  static const EmbeddedFile& shaderPrelude();
  // The pieces of the two stages exactly as compiled (the vertex stage is the
  // prelude alone; the fragment stage is the prelude, then the scene).
  static std::vector<gpu::ShaderPiece> vertexPieces();
  static std::vector<gpu::ShaderPiece> fragmentPieces(const EmbeddedFile& source);
  static std::vector<gpu::ShaderPiece> fragmentPieces(const std::vector<EmbeddedFile>& sources);
  // One full-screen pipeline of these pieces, logged under `name`; its frames'
  // GPU times go to `timings` when there is one.
  static std::shared_ptr<const gpu::SurfaceResources> makeResources(
      const std::string& name, const std::vector<EmbeddedFile>& sources,
      std::shared_ptr<gpu::TimingSink> timings = nullptr);

  // Set by the factory after construction; the scene keeps it until it is gone.
  void setClient(std::shared_ptr<ShaderSceneClient> client) { client_ = std::move(client); }
  // What the shader reads besides the time: surface.zw, record and slots in its block.
  Float2 sceneValues;
  Float4 sceneRecord;
  EventSlots eventSlots{};

  const std::string& name() const { return name_; }
  Display& display() const { return display_; }
  bool alive() const { return alive_; }
  double clock() const { return clock_; }
  // Steps taken so far, the warm-up's included; one catches up after a rest.
  int64_t steps() const { return steps_; }
  float opacity() const { return opacity_; }
  double fps() const { return fps_; }
  // The time sent to callbacks and the shader: the clock modulo one hour.
  double time() const;
  // False when the display has no pixels to draw into: then it never draws.
  bool canDraw() const;
  const std::shared_ptr<SurfaceLayer>& surface() const { return surface_; }
  // The block as sent with the last frame.
  const U& uniforms() const { return uniforms_; }

 private:
  Float2 displaySize() const;
  // Whether this step may leave the last frame standing.
  bool calm();
  void rest();
  void wake();
  void startTimer(double delay);

  Display& display_;
  RunLoop& loop_;
  std::function<bool()> active_;
  bool alive_ = true;
  std::shared_ptr<SurfaceLayer> surface_;
  Timer timer_;
  double clock_ = 0;
  int64_t steps_ = 0;
  float opacity_ = 0;
  double fps_;
  Events events_;
  std::shared_ptr<ShaderSceneClient> client_;
  std::string name_;
  // Set while "gpuStats" is on: the frames' GPU times, on their way to the log.
  std::shared_ptr<gpu::TimingSink> timings_;
  U uniforms_{};
  double calmInterval_ = 0;
  std::function<bool()> busy_;
  double drawnAt_ = -1e18;  // the clock at the last frame encoded
  int drawnSlots_ = 0;      // used event slots then
  bool resting_ = false;
  double restedAt_ = 0;  // loop time of the tick that found it calm and unseen
};

// The scene with the lowest share of its render scale the frame budget may draw
// it at (see SurfaceLayer::setScaleFloor).
std::unique_ptr<Scene> withScaleFloor(std::unique_ptr<ShaderScene> scene, double floor);

}  // namespace pg
