#include "game/mushroom_scene.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "game/game_text.h"
#include "game/garden.h"
#include "game/garden_shaders.h"
#include "game/harvest_basket.h"
#include "game/log_bed.h"
#include "game/mushroom_kind.h"
#include "game/tally_panel.h"
#include "scenes/shader/shader_scene.h"
#include "sign/sign_overlay.h"
#include "sign/signboard_switch.h"

namespace pg {

namespace {

constexpr int kMushroomSlots = 64;
constexpr float kNoSpray = -100;
constexpr double kSpraySeconds = 4;
constexpr double kFramesPerSecond = 15;
// With nothing happening only the light shafts and the growth move, slowly.
constexpr double kCalmSeconds = 8;
// A quarter of the render scale still reads as the same logs (soft shapes).
constexpr double kScaleFloor = 0.25;

// Everything the scene's callbacks share, and what the scene tells; owned by them
// and the scene. What the garden announces is taken up on the next step, which
// knows the scene time.
struct MushroomState final : ShaderSceneClient {
  MushroomState(Display& d, Garden& g, float a, bool sign)
      : display(d), garden(g), aspect(a), signboard(sign), tally(nullptr) {}

  void stepped(ShaderScene& s) override {
    basket.takeUp(s.time());
    int64_t harvested = garden.harvested;
    int64_t points = garden.points;
    const GameEvent& h = basket.shown();
    if (auto landed = basket.update(s.time())) {
      harvested = basket.before() + *landed;
      if (h.count > 0) points = h.pointsBefore + *landed * h.points / h.count;
    }
    s.sceneRecord = basket.uniform();
    tally.set(Text::overlay(points, harvested, int64_t(garden.shrooms.size()), Garden::capacity));
  }
  void runningChanged(bool running) override {
    watch = running ? garden.clock().watch(1.0 / kFramesPerSecond) : GameClock::Watch{};
  }
  void stopped() override { sign.stop(); }
  // The board stays where the shader was built to paint it.
  void freeAreaChanged() override { placeTallyPanel(display, *tally.layer()); }

  Display& display;
  Garden& garden;
  float aspect;
  bool signboard;
  bool misted = false;              // announced, not yet playing
  bool news = false;                // something announced since the last look
  std::optional<float> sprayStart;  // scene time, as the shader sees it
  HarvestBasket basket;
  TallyText tally;
  SignObservation sign;
  GameEvents::Subscription heard;
  GameClock::Watch watch;
};

struct Placed {
  LogBed::Point at;
  const Garden::Shroom* shroom;
};

float slotValue(int64_t kind) {
  return MushroomKind::valid(kind) ? float(kind + 1) : 0.0f;
}

}  // namespace

void packMushroomSlots(const Garden& garden, float aspect, bool signboard, EventSlots& out) {
  const LogBed::Layout layout(aspect);
  std::vector<Placed> placed;
  placed.reserve(garden.shrooms.size());
  for (const auto& s : garden.shrooms)
    placed.push_back({layout.point(s.slot, s.kind, s.u, s.v), &s});
  // Lower mushrooms come later and are painted over the ones behind them.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.at.y > b.at.y; });

  for (int i = 0; i < kMushroomSlots; i++) {
    if (size_t(i) >= placed.size()) {
      out[size_t(i)] = {};
      continue;
    }
    const auto& p = placed[size_t(i)];
    const int64_t kind = std::clamp<int64_t>(p.shroom->kind, 0, MushroomKind::count - 1);
    // The kind is the whole part and the size the fraction.
    const float size = std::clamp(p.shroom->size, 0.0f, 0.99f);
    out[size_t(i)] = {p.at.x, p.at.y, float(p.shroom->age), float(kind) + size};
  }
  const auto& slots = garden.slots;
  out[64] = {slotValue(slots[0]), slotValue(slots[1]), slotValue(slots[2]), slotValue(slots[3])};
  out[65] = {slotValue(slots[4]), 0, 0, 0};
  out[66] = signboard ? Float4{0, 1, 0, 0} : Float4{};
}

std::unique_ptr<Scene> makeMushroomScene(Display& display, const SceneServices& services,
                                         Garden& garden, const SignServiceSource& sign,
                                         std::function<bool()> active, bool signboard) {
  const Rect bounds = display.bounds();
  const float aspect = bounds.height > 0 ? float(bounds.width / bounds.height) : 1.0f;
  garden.resume();  // time spent away is not grown

  auto state = std::make_shared<MushroomState>(display, garden, aspect, signboard);
  // Asked for before the scene starts its frame timer, so each frame finds the
  // garden already moved on to its time.
  state->watch = garden.clock().watch(1.0 / kFramesPerSecond);

  auto events = [state](EventSlots& out, Float2& values, double t, float, Float2) {
    const Garden& g = state->garden;
    if (state->misted) {
      state->misted = false;
      state->sprayStart = float(t);
    }
    if (state->sprayStart) {
      // Over, or the time wrapped at the hour: it must not play again an hour on. The
      // start is a 32-bit float, so it is compared as one.
      const double ma = double(float(t)) - double(*state->sprayStart);
      if (ma < 0 || ma >= kSpraySeconds) state->sprayStart.reset();
    }
    values.x = state->sprayStart.value_or(kNoSpray);
    values.y = float(g.moisture);
    packMushroomSlots(g, state->aspect, state->signboard, out);
  };

  // The board's height on this screen goes in ahead of the shaders.
  const std::string signAt = signCentreDefine(display);
  std::vector<EmbeddedFile> sources = mushroomShader();
  if (signboardOn && signboard) sources.insert(sources.begin(), {"sign_centre.glsl", signAt});
  auto scene = std::make_unique<ShaderScene>(display, services, std::move(active), "mushroom",
                                             std::move(sources), kFramesPerSecond, 0.6, events);
  scene->surface()->setScaleFloor(kScaleFloor);
  scene->setCalm(kCalmSeconds, [state] {
    return std::exchange(state->news, false) || state->misted || state->sprayStart ||
           state->basket.playing();
  });

  if (signboardOn && signboard) {
    // Under the tally panel, which stays the scene's last layer.
    SignService& service = sign();
    state->sign = SignObservation(service, addSignOverlay(display, aspect, service));
  }
  state->tally = TallyText(addTallyPanel(display));

  state->heard = garden.events().subscribe([weak = std::weak_ptr(state)](const GameEvent& e) {
    auto state = weak.lock();
    if (!state) return;
    state->news = true;
    if (e.kind == GameEvent::Kind::mist) state->misted = true;
    if (e.kind == GameEvent::Kind::harvest) state->basket.announce(e);
  });

  scene->setClient(state);
  state->stepped(*scene);  // the panel has its text before the first tick
  return scene;
}

}  // namespace pg
