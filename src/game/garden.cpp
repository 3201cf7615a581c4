/*
 * Grows a mushroom garden in steps of loop time, and keeps it and its totals in the defaults
 * store. The constructor loads the stored garden, or plants a starter patch, and hooks growth to
 * the game clock. From then on advance() does the ageing, drying and sprouting, measured from
 * `last`. Harvesting and buying first advance, then change logs, mushrooms or points, save inside
 * one batch, and announce the event after it. The clock skips ticks while `settled_` holds, so a
 * change that makes ticks count again has to wake it, as save() and sprout() do.
 */
#include "game/garden.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

#include "game/log_bed.h"
#include "game/mushroom_kind.h"
#include "game/stored_record.h"
#include "platform/defaults/defaults.h"
#include "platform/defaults/stored_json.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/time/calendar.h"
#include "platform/time/run_loop.h"

namespace pg {
namespace {

using nlohmann::json;

// Overlap is judged on a fixed 16:10 bed whatever the screen, so a garden looks
// the same on every display.
const LogBed::Layout& overlapBed() {
  // Built on the first call and shared by later ones, since sprout() asks for it on every try.
  static const LogBed::Layout bed(1.6f);
  return bed;
}

// An id out of range gives the nearest kind instead of reading past the table: -1, an empty place,
// reads as kind 0.
const MushroomKind& kindOf(int64_t id) {
  return MushroomKind::all[size_t(std::clamp<int64_t>(id, 0, MushroomKind::count - 1))];
}

// One stored mushroom with its values put in range; `why` says what made it unusable.
Garden::Shroom readShroom(const json& value, std::string& why) {
  StoredRecord r(value);
  Garden::Shroom s;
  s.slot = r.integer("slot", 0, Garden::places - 1);
  // Read before the position and size, because the kind decides which ranges those are held to.
  s.kind = r.integer("kind", 0, MushroomKind::count - 1);
  const MushroomKind& kind = kindOf(s.kind);
  // Bark positions stay on the log; ground positions drift a little with every
  // cluster generation, so they only have to stay near the screen.
  if (kind.ground) {
    s.u = r.single("u", -4.0f, 4.0f);
    s.v = r.single("v", -4.0f, 4.0f);
  } else {
    s.u = r.single("u", 0.0f, 1.0f);
    s.v = r.single("v", -1.0f, 1.0f);
  }
  s.age = r.number("age", 0, 1);
  s.size = r.single("size", 0.0f, kind.size.hi);
  s.seed = r.single("seed", 0.0f, 1.0f);
  // The same range sprout() draws from.
  s.pace = r.number("pace", 0.8, 1.2);
  why = r.problem();
  return s;
}

// The stored mushrooms that fit the logs as read; the rest are dropped and said so.
void readShrooms(const json& rec, const std::array<int64_t, Garden::places>& slots,
                 std::vector<Garden::Shroom>& shrooms, std::vector<std::string>& repairs) {
  auto list = rec.find("shrooms");
  if (list == rec.end() || !list->is_array()) {
    repairs.push_back("no \"shrooms\" list, no mushrooms kept");
    return;
  }
  shrooms.reserve(size_t(Garden::capacity));
  for (size_t i = 0; i < list->size(); ++i) {
    std::string why;
    const Garden::Shroom s = readShroom((*list)[i], why);
    // `why` is tested first, so the slot is used as an index only when the record read without a
    // problem.
    if (why.empty() && slots[size_t(s.slot)] < 0)
      why = "on place " + std::to_string(s.slot) + " without a log";
    // Counts the mushrooms kept so far, so dropped entries take up no room.
    if (why.empty() && int64_t(shrooms.size()) >= Garden::capacity) why = "more than 64 mushrooms";
    if (!why.empty()) {
      repairs.push_back("shrooms[" + std::to_string(i) + "] dropped (" + why + ")");
      continue;
    }
    shrooms.push_back(s);
  }
}

}  // namespace

Garden::Garden(Defaults& defaults, RunLoop& loop, Random& random)
    : defaults_(defaults),
      loop_(loop),
      random_(random),
      clock_(loop, [this] { advance(); }),
      settings_(defaults, "gardenMistDay") {
  // Growth starts from this moment: time that passed while the game was not running is not made
  // up.
  last = lastSave = loop_.now();
  // A skipped tick only moves `last` forward, so the next real tick grows just the time since it.
  // The max keeps `last` from going back when the clock reports an earlier tick.
  clock_.setIdle([this](double t) { return idleAt(t); },
                 [this](double t) { last = std::max(last, t); });
  checkTimeScale(defaults_, "garden");
  load();
}

std::string Garden::today(const RunLoop& loop) {
  return localDate(loop.wallNow());
}

void Garden::load() {
  harvested = storedTotal(defaults_, "gardenHarvested", "garden");
  points = storedTotal(defaults_, "gardenPoints", "garden");

  const auto& all = defaults_.all();
  auto it = all.find("garden3");
  if (it == all.end()) {
    plantStarterPatch();
    return;
  }
  StoredJson read =
      it->is_string() ? readStoredJson(it->get_ref<const std::string&>()) : StoredJson{};
  json rec = read.value ? std::move(*read.value) : json(json::value_t::discarded);
  if (rec.is_discarded() || !rec.is_object()) {
    log("garden: stored \"garden3\" is not a JSON object; starting a fresh garden");
    plantStarterPatch();
    return;
  }
  // Mushrooms name their log by its index in this list, so a list of another length is not patched
  // up: the whole garden starts afresh. The totals read above are kept.
  auto slotsIt = rec.find("slots");
  if (slotsIt == rec.end() || !slotsIt->is_array() || slotsIt->size() != size_t(places)) {
    log("garden: stored \"garden3\" has no list of five \"slots\"; starting a fresh garden");
    plantStarterPatch();
    return;
  }

  std::vector<std::string> repairs;
  for (size_t i = 0; i < size_t(places); ++i) {
    const std::optional<int64_t> k = storedInteger((*slotsIt)[i]);
    // -1 marks an empty place; anything else has to be a known kind.
    if (k && *k >= -1 && *k < MushroomKind::count) {
      slots[i] = *k;
    } else {
      slots[i] = -1;
      repairs.push_back("slots[" + std::to_string(i) + "] " + (*slotsIt)[i].dump() +
                        " is no kind, place left empty");
    }
  }

  auto m = rec.find("moisture");
  if (m != rec.end() && m->is_number() && std::isfinite(m->get<double>())) {
    const double d = m->get<double>();
    moisture = std::clamp(d, 0.15, 1.0);
    // The tolerance keeps tiny rounding differences out of the log: 0.1 put at 0.15 is reported, a
    // difference of 1e-9 is not.
    if (std::fabs(moisture - d) > 1e-6)
      repairs.push_back("moisture " + describeNumber(d) + " put at " + describeNumber(moisture));
  } else {
    repairs.push_back("no usable \"moisture\", reading 0.4");
  }

  // Needs the repaired slots: a mushroom whose place was just emptied is dropped as well.
  readShrooms(rec, slots, shrooms, repairs);
  reportRepairs("garden: stored \"garden3\"", repairs);
}

void Garden::plantStarterPatch() {
  slots = {-1, 0, 0, 0, -1};
  shrooms.clear();
  moisture = 0.4;
  for (int i = 0; i < 60; ++i) {
    // Stops at six mushrooms. There are 60 tries because sprout() refuses a spot that overlaps a
    // mushroom already there, so the patch may also end up smaller.
    if (shrooms.size() > 5) continue;
    const int64_t slot = 1 + random_.below(3);
    const double age = random_.uniform(0.75, 0.95);
    sprout(slot, MushroomKind::all[0], age);
  }
}

int64_t Garden::ripeCount() const {
  return std::count_if(shrooms.begin(), shrooms.end(), [](const Shroom& s) { return s.ripe(); });
}

int64_t Garden::ripeValue() const {
  int64_t sum = 0;
  for (const Shroom& s : shrooms)
    if (s.ripe()) sum += kindOf(s.kind).value;
  return sum;
}

int64_t Garden::countOn(int64_t slot) const {
  return std::count_if(shrooms.begin(), shrooms.end(),
                       [slot](const Shroom& s) { return s.slot == slot; });
}

int64_t Garden::logsOf(int64_t kind) const {
  return std::count(slots.begin(), slots.end(), kind);
}

// The setting can only speed growth up: 0.5 reads as 1, and so does a missing or non-finite value.
double Garden::timeScale(const Defaults& defaults) {
  const auto& all = defaults.all();
  auto it = all.find("gardenTimeScale");
  if (it == all.end() || !it->is_number()) return 1;
  const double d = it->get<double>();
  return std::isfinite(d) ? std::max(1.0, d) : 1;
}

// Only reports, changing nothing. A finite number below 1 is not mentioned, though timeScale()
// raises it to 1.
void Garden::checkTimeScale(const Defaults& defaults, const char* who) {
  const auto& all = defaults.all();
  auto it = all.find("gardenTimeScale");
  if (it == all.end() || (it->is_number() && std::isfinite(it->get<double>()))) return;
  const std::string shown = it->is_number() ? describeNumber(it->get<double>()) : it->dump();
  log(std::string(who) + ": \"gardenTimeScale\" " + shown +
      " is not a finite number; growing at normal speed");
}

// Has to agree with advance(): the same 10-second save limit and the same date test. If advance()
// gains another effect that depends on time, it belongs here too, or the clock will skip the tick
// that should bring it.
bool Garden::idleAt(double t) const {
  // The tick at t would announce a new day, or save.
  return settled_ && !(t - lastSave > 10) && dates_.at(loop_.wallAt(t)) == day_.day();
}

void Garden::advance() {
  // Comes before `last` is read: with ticks skipped up to 8.0 and now at 8.05, only 0.05 s is left
  // to grow.
  clock_.catchUp();
  // The first date seen is just remembered; only a later change is announced.
  if (day_.moved(todayNow())) events_.announce({GameEvent::Kind::dayChange});
  const double now = loop_.now();
  double dt = now - last;
  last = now;
  settled_ = false;
  // Gaps over 120 real seconds, before scaling, are dropped whole, as `last` has already moved on.
  // `settled_` stays false here, so the next tick is made and not skipped.
  if (!(dt > 0) || dt > 120) return;
  dt *= settings_.timeScale();

  // The sub-step follows the fastest kind planted, so short cycles still sprout
  // smoothly when a long gap is grown in one call.
  static const std::array<double, MushroomKind::count> subStep = [] {
    std::array<double, MushroomKind::count> a{};
    for (size_t k = 0; k < a.size(); ++k) a[k] = MushroomKind::all[k].cycle / 200;
    return a;
  }();
  double step = 18;
  bool planted = false;
  for (int64_t k : slots) {
    if (k < 0) continue;
    const double s = subStep[size_t(std::clamp<int64_t>(k, 0, MushroomKind::count - 1))];
    step = planted ? std::min(step, s) : s;
    planted = true;
  }
  // A scaled gap of 7200 s at step 18 gives 400 sub-steps of 18 s; a gap shorter than one step is
  // a single sub-step of its own length. Above 3000 the sub-steps get longer instead of more
  // numerous, and q is compared before the cast so a huge value cannot overflow it.
  const double q = dt / step;
  const int64_t n = q >= 3000 ? 3000 : std::max<int64_t>(1, int64_t(q));
  const double h = n == 1 ? dt : dt / double(n);
  // From 1.0 down to the floor of 0.15 takes 0.85 * 420 = 357 scaled seconds.
  const double dry = h / 420;
  // The date cannot change within one call: now is fixed.
  const double mult = mistedToday() ? 2 : 1;

  std::array<int64_t, places> on{};
  // Ripe ones stay at 1: most ticks of a full garden change no age at all, and need
  // the rate of no kind.
  bool growing = false;
  for (const Shroom& s : shrooms) {
    // Compared, not indexed: counting into memory waits on the previous count.
    for (size_t i = 0; i < size_t(places); ++i) on[i] += s.slot == int64_t(i);
    growing |= s.age != 1.0;
  }
  const bool roomLeft = int64_t(shrooms.size()) <= capacity - 1;
  std::array<double, MushroomKind::count> rate{};  // age gained per sub-step at pace 1
  // A kind left at rate 0 is not missed later: places and the garden only fill up during the loop,
  // so a kind that cannot sprout now cannot do so in it, and if nothing is growing the ages are
  // already at 1.
  for (size_t k = 0; k < rate.size(); ++k) {
    bool wanted = growing;
    for (size_t i = 0; i < size_t(places) && !wanted; ++i)
      wanted = slots[i] == int64_t(k) && on[i] < perLog && roomLeft;
    if (wanted) rate[k] = h / MushroomKind::all[k].cycle * mult;
  }

  for (int64_t step_i = 0; step_i < n; ++step_i) {
    if (growing) {
      for (Shroom& s : shrooms) {
        const size_t k = size_t(std::clamp<int64_t>(s.kind, 0, MushroomKind::count - 1));
        // With a cycle of 3600, h = 18 and today's misting, the gain is 18 / 3600 * 2 = 0.01 per
        // sub-step at pace 1.
        s.age = std::min(1.0, s.age + rate[k] * s.pace);
      }
    }
    moisture = std::max(0.15, moisture - dry);
    for (size_t i = 0; i < size_t(places); ++i) {
      const int64_t k = slots[i];
      if (k < 0 || k >= MushroomKind::count) continue;
      const int64_t c = on[i];
      if (c >= perLog || int64_t(shrooms.size()) > capacity - 1) continue;
      const double r = random_.unit();
      // The bracket falls from 1 on an empty log towards 0.3 on a nearly full one. At a rate of
      // 0.005 an empty log has a 2.5% chance per sub-step, a half-full one 1.625%.
      const double chance = rate[size_t(k)] * 5 * (double(perLog - c) * 0.7 / double(perLog) + 0.3);
      // sprout() may still refuse for lack of space; the place then simply gets its chance again
      // in the next sub-step.
      if (r < chance && sprout(int64_t(i), MushroomKind::all[size_t(k)], 0)) {
        ++on[i];
        growing = true;
      }
    }
  }
  // Nothing left to grow, dry or sprout: the ticks that follow change nothing until
  // the next save or day.
  bool sproutable = false;
  for (size_t i = 0; i < size_t(places); ++i)
    sproutable |= slots[i] >= 0 && slots[i] < MushroomKind::count && on[i] < perLog;
  // The exact comparison works because the max above returns this very constant once the garden is
  // dry.
  settled_ =
      !growing && moisture == 0.15 && (!sproutable || int64_t(shrooms.size()) > capacity - 1);

  if (now - lastSave > 10) save();
}

void Garden::resume() {
  // Drops the time since the last growth without growing it.
  last = loop_.now();
}

int64_t Garden::harvest() {
  int64_t n = 0;
  GameEvent picked{GameEvent::Kind::harvest};
  defaults_.batch([&] {
    advance();
    n = ripeCount();
    if (n == 0) return;
    const int64_t v = ripeValue();
    // Taken before the totals change, since the event carries the total and the points from before
    // the harvest.
    picked = {GameEvent::Kind::harvest, n, harvested, points, v};
    std::erase_if(shrooms, [](const Shroom& s) { return s.ripe(); });
    harvested = addSaturating(harvested, n);
    points = addSaturating(points, v);
    save();
  });
  // Told once it is saved, so a listener reads the garden as stored.
  if (n > 0) events_.announce(picked);
  return n;
}

bool Garden::canBuy(const MushroomKind& kind) const {
  return kind.price > 0 && points >= kind.price;
}

void Garden::buy(const MushroomKind& kind) {
  if (!MushroomKind::valid(kind.id)) {
    log("garden: no mushroom kind " + std::to_string(kind.id) + " to buy");
    return;
  }
  bool bought = false;
  defaults_.batch([&] {
    advance();
    if (kind.price < 1 || points < kind.price) return;
    bought = true;
    points -= kind.price;
    size_t c = 0;
    bool empty = false;
    // New logs fill in from the middle outwards.
    for (size_t p : {2, 1, 3, 0, 4}) {
      // -1 is the only mark of an empty place.
      if (slots[p] == -1) {
        c = p;
        empty = true;
        break;
      }
    }
    // With no place free, the log of the least valuable kind gives way; on a tie the lowest index
    // does. Values 5, 2, 4, 2, 3 replace place 1.
    if (!empty) {
      int64_t least = 0;
      for (size_t p = 0; p < size_t(places); ++p) {
        const int64_t value = kindOf(slots[p]).value;
        if (p == 0 || value < least) {
          least = value;
          c = p;
        }
      }
      // The old log's mushrooms go with it, ripe or not; otherwise they would count as growing on
      // the new one.
      std::erase_if(shrooms, [c](const Shroom& s) { return s.slot == int64_t(c); });
    }
    slots[c] = kind.id;
    save();
  });
  if (bought) events_.announce({GameEvent::Kind::purchase});
}

bool Garden::mistedToday() const {
  const std::optional<std::string>& day = settings_.day();
  return day && *day == todayNow();
}

void Garden::mist() {
  // A second misting on the same day does nothing and announces nothing.
  if (mistedToday()) return;
  defaults_.batch([&] {
    defaults_.setString("gardenMistDay", todayNow());
    moisture = 1.0;
    save();
  });
  events_.announce({GameEvent::Kind::mist});
}

void Garden::addPoints(int64_t n) {
  points = addSaturating(points, n);
  save();
}

bool Garden::Shroom::same(const Shroom& o) const {
  using std::bit_cast;
  // Bits are compared, not values, so 0.0 and -0.0 differ and a NaN equals itself: a match means
  // the cached text still holds.
  return slot == o.slot && kind == o.kind && bit_cast<uint32_t>(u) == bit_cast<uint32_t>(o.u) &&
         bit_cast<uint32_t>(v) == bit_cast<uint32_t>(o.v) &&
         bit_cast<uint64_t>(age) == bit_cast<uint64_t>(o.age) &&
         bit_cast<uint32_t>(size) == bit_cast<uint32_t>(o.size) &&
         bit_cast<uint32_t>(seed) == bit_cast<uint32_t>(o.seed) &&
         bit_cast<uint64_t>(pace) == bit_cast<uint64_t>(o.pace);
}

std::string Garden::record() const {
  // Once ripe the mushrooms stay as they are, save after save; their list is
  // written again only when one of them changed.
  if (recorded_.size() != shrooms.size() || recordedText_.empty() ||
      !std::equal(shrooms.begin(), shrooms.end(), recorded_.begin(),
                  [](const Shroom& a, const Shroom& b) { return a.same(b); })) {
    json list = json::array();
    for (const Shroom& s : shrooms) {
      list.push_back({{"slot", s.slot},
                      {"kind", s.kind},
                      {"u", s.u},
                      {"v", s.v},
                      {"age", s.age},
                      {"size", s.size},
                      {"seed", s.seed},
                      {"pace", s.pace}});
    }
    recordedText_ = list.dump();
    recorded_ = shrooms;
  }
  // The wall-clock moment of `last`, as seconds since 2001-01-01 UTC.
  const auto sinceLast = std::chrono::duration_cast<RunLoop::Clock::duration>(
      std::chrono::duration<double>(loop_.now() - last));
  // If the garden last grew 3 s ago, this is the wall time 3 s back, so the stamp belongs to the
  // ages stored with it.
  const double at = secondsSinceReferenceDate(loop_.wallNow() - sinceLast);
  // The object's dump, keys in their sorted order.
  std::string text = "{\"at\":";
  text.reserve(recordedText_.size() + 96);
  // The keys are put together by hand, so a new one has to be inserted at its alphabetical place
  // to keep the order.
  text += json(at).dump();
  text += ",\"moisture\":";
  text += json(moisture).dump();
  text += ",\"shrooms\":";
  text += recordedText_;
  text += ",\"slots\":";
  text += json(slots).dump();
  text += '}';
  return text;
}

void Garden::save() {
  defaults_.batch([&] {
    try {
      defaults_.setData("garden3", record());
    } catch (const std::exception& e) {
      // The totals below are still written, and `lastSave` still moves, so the periodic save tries
      // again after another 10 seconds and not on every tick.
      log(std::string("garden: could not encode the garden, keeping the stored one: ") + e.what());
    }
    defaults_.setInteger("gardenHarvested", harvested);
    defaults_.setInteger("gardenPoints", points);
  });
  lastSave = loop_.now();
  // The next save moved: the ticks skipped on the way to the old one may count.
  clock_.wake();
}

bool Garden::sprout(int64_t slot, const MushroomKind& kind, double age) {
  float size = random_.uniformf(kind.size.lo, kind.size.hi);
  float seed = random_.uniformf(0, 1);
  const double pace = random_.uniform(0.8, 1.2);

  float u = 0;
  float v = 0;
  bool joined = false;
  if (const int64_t mine = countOn(slot); mine > 0) {
    // Picks one of this log's mushrooms at random by counting down over those on the slot; `pick`
    // is below `mine`, so `m` is found.
    int64_t pick = random_.below(mine);
    const Shroom* m = nullptr;
    for (const Shroom& s : shrooms) {
      if (s.slot == slot && pick-- == 0) {
        m = &s;
        break;
      }
    }
    if (random_.unit() < kind.clusters) {
      joined = true;
      // A clustered mushroom takes its neighbour's seed and 70 to 95% of its size, so sizes shrink
      // from one generation to the next.
      seed = m->seed;
      size = m->size * random_.uniformf(0.7f, 0.95f);
      if (kind.ground) {
        u = m->u + random_.uniformf(-0.03f, 0.03f);
        v = m->v + random_.uniformf(-0.01f, 0.01f);
      } else {
        u = m->u + random_.uniformf(-0.04f, 0.04f);
        float w = std::fabs(m->v) + random_.uniformf(-0.15f, 0.1f);
        // Keeps the distance from the log's middle line within 0.55 to 0.95, on the neighbour's
        // side: v = -0.6 with an offset of -0.1 gives w = 0.5, raised to 0.55, so v = -0.55.
        w = w <= 0.55f ? 0.55f : std::min(w, 0.95f);
        v = m->v < 0 ? -w : w;
      }
    }
  }
  if (!joined) {
    if (kind.ground) {
      u = random_.uniformf(-0.1f, 0.16f);
      v = random_.uniformf(0.03f, 0.13f);
    } else {
      u = random_.uniformf(0.1f, 0.88f);
      v = random_.uniformf(0.6f, 0.95f);
      if (random_.bit()) v = -v;
    }
  }
  // Clustering can carry a bark mushroom past the log's ends, so u is held here; ground ones are
  // left to drift.
  if (!kind.ground) u = std::clamp(u, 0.08f, 0.9f);

  const Shroom candidate{slot, kind.id, u, v, age, size, seed, pace};
  const LogBed::Layout& bed = overlapBed();
  const LogBed::Point p = bed.point(slot, kind.id, u, v);
  for (const Shroom& e : shrooms) {
    const LogBed::Point q = bed.point(e.slot, e.kind, e.u, e.v);
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    // Two mushrooms of size 0.1 need centres at least 0.38 * 0.2 = 0.076 apart. Those on other
    // logs count too, and a refusal leaves the garden unchanged.
    if (0.38f * (e.size + size) > std::sqrt(dx * dx + dy * dy)) return false;
  }
  shrooms.push_back(candidate);
  // A new mushroom has to age, so ticks being skipped as idle are needed again.
  clock_.wake();
  return true;
}

}  // namespace pg
