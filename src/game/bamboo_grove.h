#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/game_clock.h"
#include "game/game_events.h"
#include "game/tick_settings.h"
#include "platform/time/calendar.h"

namespace pg {

class Defaults;
class RunLoop;
class Random;
class Garden;
struct BambooKind;

// The bamboo game: shoots come up by themselves, can be dug while young or grow on
// into culms to fell. Points go to the garden's purse. Like the garden it grows
// only while watched. Everything is on the main thread.
class BambooGrove {
 public:
  static constexpr int64_t capacity = 60;  // shoots and culms at once
  static constexpr int64_t sproutsPerDay = 4;
  // Seconds one unit of age takes in growth stage 0, 1 and 2.
  static constexpr std::array<double, 3> stage = {86400, 345600, 604800};

  // One shoot or culm; also its stored form.
  struct Culm {
    float x = 0;       // across the screen as a fraction of its width, 0.03...0.97
    float z = 0;       // depth, 0.05 far ... 1 near
    double age = 0;    // 0-1 coming up, 1-2 ready to dig, 2-3 growing culm, 3 grown
    float seed = 0;    // 0.05...0.95, the picture's variation
    double pace = 1;   // own speed, 0.85...1.15
    int64_t kind = 0;  // BambooKind id
    // Bit for bit, as its stored form would read.
    bool same(const Culm& o) const;
  };

  // A culm felled in the last 3 seconds, for the toppling animation.
  struct Falling {
    Culm culm;
    double at = 0;  // RunLoop seconds of the felling
  };

  // Reads the stored grove (or plants a starter grove) from `defaults`. Points go to
  // `garden`, which must outlive the grove.
  BambooGrove(Defaults& defaults, RunLoop& loop, Random& random, Garden& garden);
  BambooGrove(const BambooGrove&) = delete;
  BambooGrove& operator=(const BambooGrove&) = delete;

  // State. The scene and the menu read it; tests may set it directly.
  std::vector<Culm> culms;  // in sprouting order
  int64_t dug = 0;
  int64_t felled = 0;
  int64_t planting = 0;  // kind of new shoots
  std::set<int64_t> unlocked{0};
  std::vector<Falling> falling;
  double last = 0;      // RunLoop seconds up to which growth is computed
  double lastSave = 0;  // RunLoop seconds of the last save

  // Shoots ready to dig (1 <= age < 2) and grown culms (age >= 3), in grove order.
  std::vector<Culm> readyShoots() const;
  std::vector<Culm> grownBamboo() const;
  int64_t readyCount() const;
  int64_t readyValue() const;  // points digging them would bring
  int64_t grownCount() const;
  int64_t grownValue() const;  // points felling them would bring

  bool fertilizedToday() const;

  // Brings growth up to now; a gap over 120 seconds is skipped. The clock calls
  // this; the grove's own actions call it before they act.
  void advance();
  void resume();
  // Digs every ready shoot; returns how many.
  int64_t digShoots();
  // Fells every grown culm; returns how many.
  int64_t fell();
  // Makes `kind` the kind of new shoots, unlocking it first if the points allow.
  void choose(const BambooKind& kind);
  // Once per local day: doubled pace for the rest of the day.
  void fertilize();
  void save();

  // One new shoot of the planting kind at a random free spot; false when too close to
  // another one.
  bool sprout(double age);

  // The JSON text stored at "grove2".
  std::string record() const;

  // Digs (as harvests, `before` being `dug`), fellings (`before` being `felled`),
  // feeding (as the misting), kinds bought or chosen and the change of day, as they
  // happen.
  GameEvents& events() { return events_; }
  // What moves the grove on while the scene or the program watches it.
  GameClock& clock() { return clock_; }

  // The garden the grove pays into.
  Garden& garden() const { return garden_; }

 private:
  void load();
  void plantStarterGrove();
  const std::string& todayNow() const { return dates_.at(loop_.wallNow()); }
  bool idleAt(double t) const;

  Defaults& defaults_;
  RunLoop& loop_;
  Random& random_;
  Garden& garden_;
  GameEvents events_;
  DayWatch day_;
  GameClock clock_;
  // The clock asks for the date on every tick and the grove saves every ten seconds
  // of play; these keep both cheap.
  mutable LocalDates dates_;
  TickSettings settings_;
  // The last tick left the grove full, grown and still (see GameClock::setIdle).
  bool settled_ = false;
  mutable std::vector<Culm> recorded_;  // the culms recordedText_ lists
  mutable std::string recordedText_;
};

}  // namespace pg
