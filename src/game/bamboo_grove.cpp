/*
 * Grows a grove of bamboo from elapsed time, pays points for what is dug or felled, and keeps the
 * result in the defaults store. The clock calls advance(), which turns the seconds since `last`
 * into age and new shoots; digging and felling call it first, so they act on current ages. Both
 * then remove culms, credit the garden and save inside one batch, and announce their event after
 * it. Loading checks each stored value and falls back to a small starter grove. `last`, `lastSave`
 * and `settled_` link the ticks: growth done so far, when to store next, and whether ticks may be
 * skipped.
 */
#include "game/bamboo_grove.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "game/stored_record.h"
#include "platform/defaults/defaults.h"
#include "platform/defaults/stored_json.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"

namespace pg {
namespace {

using nlohmann::json;

// However large the time scale, one call grows at most this many 600-second chunks
// (about three weeks, past the point where every culm is grown).
constexpr double kMaxChunks = 3000;

// Culms are public and can hold an id out of range, so it is clamped before indexing: -1 reads
// kind 0 and 9 reads kind 4.
const BambooKind& kindOf(int64_t id) {
  return BambooKind::all[size_t(std::clamp<int64_t>(id, 0, BambooKind::count - 1))];
}

// Half-open, so a shoot that reaches exactly 2 can no longer be dug; from there until 3 it can be
// neither dug nor felled.
bool isReady(const BambooGrove::Culm& c) {
  return c.age >= 1 && c.age < 2;
}
bool isGrown(const BambooGrove::Culm& c) {
  return c.age >= 3;
}

// The growth stage an age is in, 0...2; the last stage runs on to age 3.
size_t stageOf(double age) {
  const double whole = std::floor(age);
  return whole >= 2 ? 2 : (whole >= 1 ? 1 : 0);
}

}  // namespace

BambooGrove::BambooGrove(Defaults& defaults, RunLoop& loop, Random& random, Garden& garden)
    : defaults_(defaults),
      loop_(loop),
      random_(random),
      garden_(garden),
      clock_(loop, [this] { advance(); }),
      settings_(defaults, "groveFertDay") {
  last = lastSave = loop_.now();
  // The second callback moves `last` over skipped ticks, never backwards, so that time is not
  // counted as growth later.
  clock_.setIdle([this](double t) { return idleAt(t); },
                 [this](double t) { last = std::max(last, t); });
  Garden::checkTimeScale(defaults_, "bamboo grove");
  load();
}

void BambooGrove::load() {
  dug = storedTotal(defaults_, "groveDug", "bamboo grove");
  felled = storedTotal(defaults_, "groveFelled", "bamboo grove");
  const int64_t plant = storedTotal(defaults_, "grovePlanting", "bamboo grove");
  // A bad id leaves `planting` at its default of 0, which is moso.
  if (BambooKind::valid(plant)) {
    planting = plant;
  } else {
    log("bamboo grove: stored \"grovePlanting\" " + std::to_string(plant) +
        " is no bamboo kind; planting moso");
  }

  const auto& all = defaults_.all();
  if (auto it = all.find("groveUnlocked"); it != all.end()) {
    const std::optional<std::vector<int64_t>> ids = defaults_.integers("groveUnlocked");
    if (!ids) {
      log("bamboo grove: stored \"groveUnlocked\" " + it->dump() +
          " is not a list of integers; only moso is unlocked");
    } else {
      std::vector<int64_t> dropped;
      for (int64_t id : *ids) {
        if (BambooKind::valid(id)) {
          unlocked.insert(id);
        } else {
          dropped.push_back(id);
        }
      }
      if (!dropped.empty())
        log("bamboo grove: stored \"groveUnlocked\" names no bamboo kind " + json(dropped).dump() +
            "; dropped");
    }
  }
  // Kind 0 costs nothing and must be available whatever was stored, even after an unreadable list.
  unlocked.insert(0);

  // The planting kind has to be loaded before this point, because sprouting the starter grove uses
  // it.
  auto it = all.find("grove2");
  if (it == all.end()) {
    plantStarterGrove();
    return;
  }
  StoredJson read =
      it->is_string() ? readStoredJson(it->get_ref<const std::string&>()) : StoredJson{};
  // A discarded value stands for both a non-string entry and unparsable text, so one test below
  // handles them together.
  json list = read.value ? std::move(*read.value) : json(json::value_t::discarded);
  if (list.is_discarded() || !list.is_array()) {
    log("bamboo grove: stored \"grove2\" is not a JSON list; starting a fresh grove");
    plantStarterGrove();
    return;
  }
  std::vector<std::string> repairs;
  culms.reserve(size_t(capacity));
  for (size_t i = 0; i < list.size(); ++i) {
    StoredRecord r(list[i]);
    Culm c;
    c.x = r.single("x", 0.03f, 0.97f);
    c.z = r.single("z", 0.05f, 1.0f);
    c.age = r.number("age", 0, 3);
    c.seed = r.single("seed", 0.05f, 0.95f);
    c.pace = r.number("pace", 0.85, 1.15);
    c.kind = r.integer("kind", 0, BambooKind::count - 1);
    std::string why = r.problem();
    // The limit counts accepted culms, not list entries: of 62 entries with 2 bad ones, all 60
    // good ones are kept.
    if (why.empty() && int64_t(culms.size()) >= capacity) why = "more than 60 culms";
    if (!why.empty()) {
      repairs.push_back("culm " + std::to_string(i) + " dropped (" + why + ")");
      continue;
    }
    culms.push_back(c);
  }
  reportRepairs("bamboo grove: stored \"grove2\"", repairs);
}

// Three shoots start ready to dig and two still have to come up; one at age 0.8 and pace 1 needs
// 0.2 * 86400 = 17280 seconds. A spot too close to another is not retried, so fewer than five may
// appear.
void BambooGrove::plantStarterGrove() {
  culms.clear();
  for (int i = 0; i < 3; ++i) sprout(random_.uniform(1.05, 1.3));
  for (int i = 0; i < 2; ++i) sprout(random_.uniform(0.5, 0.8));
}

std::vector<BambooGrove::Culm> BambooGrove::readyShoots() const {
  std::vector<Culm> out;
  std::copy_if(culms.begin(), culms.end(), std::back_inserter(out), isReady);
  return out;
}

std::vector<BambooGrove::Culm> BambooGrove::grownBamboo() const {
  std::vector<Culm> out;
  std::copy_if(culms.begin(), culms.end(), std::back_inserter(out), isGrown);
  return out;
}

int64_t BambooGrove::readyCount() const {
  return std::count_if(culms.begin(), culms.end(), isReady);
}

int64_t BambooGrove::readyValue() const {
  int64_t sum = 0;
  for (const Culm& c : culms)
    if (isReady(c)) sum += kindOf(c.kind).shootValue;
  return sum;
}

int64_t BambooGrove::grownCount() const {
  return std::count_if(culms.begin(), culms.end(), isGrown);
}

int64_t BambooGrove::grownValue() const {
  int64_t sum = 0;
  for (const Culm& c : culms)
    if (isGrown(c)) sum += kindOf(c.kind).bambooValue;
  return sum;
}

// The stored value is a date, so the boost ends by itself when the local day changes and nothing
// has to clear it.
bool BambooGrove::fertilizedToday() const {
  const std::optional<std::string>& day = settings_.day();
  return day && *day == todayNow();
}

// These conditions mirror advance(): the same 10 seconds and the same date comparison. Change them
// together, or a save or a day change would come late.
bool BambooGrove::idleAt(double t) const {
  // The tick at t would announce a new day, or save.
  return settled_ && !(t - lastSave > 10) && dates_.at(loop_.wallAt(t)) == day_.day();
}

void BambooGrove::advance() {
  // This comes before `last` is read below, since the clock's idle callback may move it forward.
  clock_.catchUp();
  if (day_.moved(todayNow())) events_.announce({GameEvent::Kind::dayChange});
  const double now = loop_.now();
  std::erase_if(falling, [now](const Falling& f) { return now - f.at > 3; });
  double dt = now - last;
  last = now;
  settled_ = false;
  // `last` has already moved, so a gap that is too long is lost rather than made up on the next
  // tick. The negated test also turns away NaN.
  if (!(dt > 0) || dt > 120) return;
  dt = std::min(dt * settings_.timeScale(), kMaxChunks * 600);
  const double mult = fertilizedToday() ? 2 : 1;

  for (double remaining = dt; remaining > 0;) {
    // Short chunks limit the error at stage borders and give each its own chance of a shoot. A
    // full chunk at pace 1 adds 600 / 86400, about 0.007, to a stage 0 age.
    const double chunk = std::min(600.0, remaining);
    // A culm crossing into the next stage inside a chunk keeps the rate it started with.
    // Worked out once a stage, in the same order as for each culm.
    const std::array<double, 3> rate = {chunk / stage[0] * mult, chunk / stage[1] * mult,
                                        chunk / stage[2] * mult};
    // Capping at exactly 3.0 is what lets the equality tests here and in the settled check work.
    for (Culm& c : culms)
      if (c.age != 3.0) c.age = std::min(3.0, c.age + rate[stageOf(c.age)] * c.pace);
    if (int64_t(culms.size()) < capacity) {
      const double r = random_.unit();
      // At normal pace a full chunk has a chance of 600 / 86400 * 4, about 0.028, which adds up to
      // four tries over a day's 144 chunks. A try that lands too close to another culm is simply
      // lost.
      if (r < chunk / 86400 * double(sproutsPerDay) * mult) sprout(0);
    }
    remaining -= chunk;
  }
  // Full and fully grown, nothing toppling: the ticks that follow change nothing
  // until the next save or day.
  settled_ = falling.empty() && int64_t(culms.size()) >= capacity &&
             std::all_of(culms.begin(), culms.end(), [](const Culm& c) { return c.age == 3.0; });

  if (now - lastSave > 10) save();
}

void BambooGrove::resume() {
  // Forgets the time since the last tick, so a pause shorter than the 120-second limit does not
  // count as growth either.
  last = loop_.now();
}

int64_t BambooGrove::digShoots() {
  int64_t n = 0;
  GameEvent picked{GameEvent::Kind::harvest};
  defaults_.batch([&] {
    advance();
    n = readyCount();
    if (n == 0) return;
    const int64_t v = readyValue();
    Garden& g = garden();
    // Filled in before the total and the purse change, because the event carries the values from
    // before the dig. Two ready moso shoots give n = 2 and v = 10.
    picked = {GameEvent::Kind::harvest, n, dug, g.points, v};
    std::erase_if(culms, isReady);
    dug = addSaturating(dug, n);
    g.addPoints(v);
    save();
  });
  if (n > 0) events_.announce(picked);
  return n;
}

int64_t BambooGrove::fell() {
  int64_t n = 0;
  GameEvent felledNow{GameEvent::Kind::fell};
  defaults_.batch([&] {
    advance();
    n = grownCount();
    if (n == 0) return;
    const int64_t v = grownValue();
    felledNow = {GameEvent::Kind::fell, n, felled, garden().points, v};
    const double now = loop_.now();
    // Only the latest felling topples; the copies must be taken before the culms are erased.
    falling.clear();
    for (const Culm& c : culms)
      if (isGrown(c)) falling.push_back({c, now});
    std::erase_if(culms, isGrown);
    felled = addSaturating(felled, n);
    garden().addPoints(v);
    save();
  });
  if (n > 0) events_.announce(felledNow);
  return n;
}

void BambooGrove::choose(const BambooKind& kind) {
  if (!BambooKind::valid(kind.id)) {
    log("bamboo grove: no bamboo kind " + std::to_string(kind.id) + " to plant");
    return;
  }
  bool bought = false;
  const int64_t was = planting;
  defaults_.batch([&] {
    // An unlocked kind can be chosen again for free. A locked one needs its full price: with 299
    // points madake at 300 changes nothing, with 300 it leaves 0.
    if (!unlocked.contains(kind.id)) {
      Garden& g = garden();
      if (g.points < kind.price) return;
      g.addPoints(-kind.price);
      unlocked.insert(kind.id);
      bought = true;
    }
    planting = kind.id;
    save();
  });
  // Picking the kind already being planted saves but announces nothing.
  if (bought || planting != was) events_.announce({GameEvent::Kind::purchase});
}

void BambooGrove::fertilize() {
  if (fertilizedToday()) return;
  // This is the key settings_ was built with, and fertilizedToday() reads the day back through it.
  defaults_.setString("groveFertDay", todayNow());
  events_.announce({GameEvent::Kind::mist});
}

bool BambooGrove::Culm::same(const Culm& o) const {
  using std::bit_cast;
  // Plain == would treat 0.0 and -0.0 as equal although their text differs, and would never match
  // a NaN with itself.
  return bit_cast<uint32_t>(x) == bit_cast<uint32_t>(o.x) &&
         bit_cast<uint32_t>(z) == bit_cast<uint32_t>(o.z) &&
         bit_cast<uint64_t>(age) == bit_cast<uint64_t>(o.age) &&
         bit_cast<uint32_t>(seed) == bit_cast<uint32_t>(o.seed) &&
         bit_cast<uint64_t>(pace) == bit_cast<uint64_t>(o.pace) && kind == o.kind;
}

// Returns the previous text while no culm has changed. An empty grove is written as "[]", so empty
// text can only mean that nothing has been recorded yet.
std::string BambooGrove::record() const {
  // Grown culms stay as they are, save after save.
  if (!recordedText_.empty() && recorded_.size() == culms.size() &&
      std::equal(culms.begin(), culms.end(), recorded_.begin(),
                 [](const Culm& a, const Culm& b) { return a.same(b); }))
    return recordedText_;
  json list = json::array();
  for (const Culm& c : culms) {
    list.push_back({{"x", c.x},
                    {"z", c.z},
                    {"age", c.age},
                    {"seed", c.seed},
                    {"pace", c.pace},
                    {"kind", c.kind}});
  }
  recordedText_ = list.dump();
  recorded_ = culms;
  return recordedText_;
}

void BambooGrove::save() {
  defaults_.batch([&] {
    // A failure here costs only the culm list; the totals and kinds below are still written.
    try {
      defaults_.setData("grove2", record());
    } catch (const std::exception& e) {
      log(std::string("bamboo grove: could not encode the grove, keeping the stored one: ") +
          e.what());
    }
    defaults_.setInteger("groveDug", dug);
    defaults_.setInteger("groveFelled", felled);
    defaults_.setInteger("grovePlanting", planting);
    defaults_.setIntegers("groveUnlocked", std::vector<int64_t>(unlocked.begin(), unlocked.end()));
  });
  lastSave = loop_.now();
  // The next save moved: the ticks skipped on the way to the old one may count.
  clock_.wake();
}

bool BambooGrove::sprout(double age) {
  const float x = random_.uniformf(0.03f, 0.97f);
  const float z = random_.uniformf(0.05f, 1.0f);
  // The spacing allowed shrinks with distance, as the picture does.
  const float reach = (0.3f + 0.7f * z) * 0.025f / 0.6f;
  for (const Culm& c : culms)
    if (std::fabs(c.z - z) < 0.12f && std::fabs(c.x - x) < reach) return false;
  const float seed = random_.uniformf(0.05f, 0.95f);
  const double pace = random_.uniform(0.85, 1.15);
  // Capacity is not checked here, so the caller has to. `planting` can be set from outside, hence
  // the fallback to kind 0.
  culms.push_back({x, z, age, seed, pace, BambooKind::valid(planting) ? planting : 0});
  clock_.wake();
  return true;
}

}  // namespace pg
