#include "game/bamboo_scene.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/game_text.h"
#include "game/garden.h"
#include "game/garden_shaders.h"
#include "game/harvest_basket.h"
#include "game/tally_panel.h"
#include "platform/time/run_loop.h"
#include "scenes/shader/shader_scene.h"
#include "sign/sign_overlay.h"
#include "sign/signboard_switch.h"

namespace pg {

namespace {

constexpr int kCulmSlots = 64;
constexpr double kFramesPerSecond = 15;
// With nothing happening only the slow sway and the growth move.
constexpr double kCalmSeconds = 5;
// Thin culms and leaves: below a third of the render scale they break up.
constexpr double kScaleFloor = 0.34;

// Everything the scene's callbacks share, and what the scene tells; owned by them
// and the scene.
struct GroveState final : ShaderSceneClient {
  GroveState(Display& d, BambooGrove& g, bool sign)
      : display(d), grove(g), signboard(sign), tally(nullptr) {}

  void stepped(ShaderScene& s) override {
    basket.takeUp(s.time());
    const GameEvent& h = basket.shown();
    const int64_t current = grove.garden().points;
    int64_t dug = grove.dug;
    int64_t points = current;
    const auto landed = basket.update(s.time());
    s.sceneRecord = basket.uniform();
    if (landed) {
      dug = basket.before() + *landed;
      // Taken off the current points, so points earned or spent elsewhere meanwhile
      // show at once.
      if (h.count > 0) points = current - h.points + *landed * h.points / h.count;
    }
    tally.set(Text::groveOverlay(points, dug, grove.felled, int64_t(grove.culms.size()),
                                 BambooGrove::capacity));
  }
  void runningChanged(bool running) override {
    watch = running ? grove.clock().watch(1.0 / kFramesPerSecond) : GameClock::Watch{};
  }
  void stopped() override { sign.stop(); }
  // The board stays where the shader was built to paint it.
  void freeAreaChanged() override { placeTallyPanel(display, *tally.layer()); }

  Display& display;
  BambooGrove& grove;
  bool signboard;
  HarvestBasket basket;
  bool news = false;  // something announced since the last look
  TallyText tally;
  SignObservation sign;
  GameEvents::Subscription heard;
  GameClock::Watch watch;
};

Float4 record(const BambooGrove::Culm& c, double age) {
  const int64_t kind = std::clamp<int64_t>(c.kind, 0, BambooKind::count - 1);
  // The seed is at least 0.05, so w is positive for every culm.
  const float seed = std::clamp(c.seed, 0.05f, 0.95f);
  // Kind and seed share one float: kind 2 with seed 0.3 becomes 2.3, and the whole part gives the
  // kind back. A seed of 1 would turn kind 2 into 3, hence the upper limit of 0.95.
  return {c.x, c.z, float(age), float(kind) + seed};
}

}  // namespace

void packGroveSlots(const BambooGrove& grove, double now, bool signboard, EventSlots& slots) {
  std::vector<Float4> records;
  records.reserve(grove.culms.size() + grove.falling.size());
  for (const auto& c : grove.culms) records.push_back(record(c, c.age));
  for (const auto& f : grove.falling)
    records.push_back(record(f.culm, -0.001 - std::max(0.0, now - f.at)));
  // Nearer culms come later and are painted over farther ones.
  std::stable_sort(records.begin(), records.end(),
                   [](const Float4& a, const Float4& b) { return a.y < b.y; });
  // Slots past the last record are zeroed, so a culm packed earlier does not linger once the list
  // gets shorter.
  for (int i = 0; i < kCulmSlots; i++)
    slots[size_t(i)] = size_t(i) < records.size() ? records[size_t(i)] : Float4{};
  slots[66] = signboard ? Float4{0, 1, 0, 0} : Float4{};
}

std::unique_ptr<Scene> makeBambooScene(Display& display, const SceneServices& services,
                                       BambooGrove& grove, const SignServiceSource& sign,
                                       std::function<bool()> active, bool signboard) {
  grove.resume();

  auto state = std::make_shared<GroveState>(display, grove, signboard);
  // Asked for before the scene starts its frame timer, so each frame finds the
  // grove already moved on to its time.
  state->watch = grove.clock().watch(1.0 / kFramesPerSecond);

  auto events = [state, &loop = services.loop](EventSlots& slots, Float2&, double, float, Float2) {
    packGroveSlots(state->grove, loop.now(), state->signboard, slots);
  };

  // The board's height on this screen goes in ahead of the shaders.
  const std::string signAt = signCentreDefine(display);
  std::vector<EmbeddedFile> sources = bambooShader();
  if (signboardOn && signboard) sources.insert(sources.begin(), {"sign_centre.glsl", signAt});
  auto scene = std::make_unique<ShaderScene>(display, services, std::move(active), "bamboo",
                                             std::move(sources), kFramesPerSecond, 0.6, events);
  scene->surface()->setScaleFloor(kScaleFloor);
  scene->setCalm(kCalmSeconds, [state] {
    return std::exchange(state->news, false) || state->basket.playing() ||
           !state->grove.falling.empty();
  });

  if (signboardOn && signboard) {
    // Under the tally panel, which stays the scene's last layer.
    const Rect bounds = display.bounds();
    const float aspect = bounds.height > 0 ? float(bounds.width / bounds.height) : 1.0f;
    SignService& service = sign();
    state->sign = SignObservation(service, addSignOverlay(display, aspect, service));
  }
  state->tally = TallyText(addTallyPanel(display));

  state->heard = grove.events().subscribe([weak = std::weak_ptr(state)](const GameEvent& e) {
    auto state = weak.lock();
    if (!state) return;
    state->news = true;
    if (e.kind == GameEvent::Kind::harvest) state->basket.announce(e);
  });

  scene->setClient(state);
  state->stepped(*scene);  // the panel has its text before the first tick
  return scene;
}

}  // namespace pg
