#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_clock.h"
#include "game/game_events.h"
#include "game/log_bed.h"
#include "game/tick_settings.h"
#include "platform/time/calendar.h"

namespace pg {

class Defaults;
class RunLoop;
class Random;
struct MushroomKind;

// The mushroom-log game: which kind grows on each of five logs, every mushroom,
// the logs' moisture, the shared purse of points and the last harvest. Its clock
// moves it on while someone watches; gaps over two minutes between advances are
// dropped. Everything is on the main thread.
class Garden {
 public:
  static constexpr int64_t capacity = 64;  // mushrooms over all logs
  static constexpr int64_t perLog = 13;    // a log this full stops sprouting
  static constexpr int64_t places = 5;

  // One mushroom; also its stored form.
  struct Shroom {
    int64_t slot = 0;  // log 0...4
    int64_t kind = 0;  // MushroomKind id
    float u = 0;       // along the log 0...1, or sideways from its foot for ground kinds
    float v = 0;       // across the log in radii, or height above the bottom for ground kinds
    double age = 0;    // 0 at sprouting, 1 ripe
    float size = 0;    // scene units
    float seed = 0;    // 0...1, shared by a cluster
    double pace = 1;   // own speed, 0.8...1.2
    bool ripe() const { return age >= 1; }
    // Bit for bit, as its stored form would read.
    bool same(const Shroom& o) const;
    // Where it sits on a screen of this width / height.
    LogBed::Point at(float aspect) const { return LogBed::point(slot, kind, u, v, aspect); }
  };

  // Reads the stored garden (or plants a starter patch) from `defaults`.
  Garden(Defaults& defaults, RunLoop& loop, Random& random);
  Garden(const Garden&) = delete;
  Garden& operator=(const Garden&) = delete;

  // The local calendar date "yyyy-MM-dd" the daily actions compare against.
  static std::string today(const RunLoop& loop);

  // State. The scene and the menu read it; tests may set it directly.
  std::array<int64_t, places> slots{-1, 0, 0, 0, -1};  // kind per place, -1 = no log yet
  std::vector<Shroom> shrooms;                         // in sprouting order
  double moisture = 0.4;                               // 0.15...1
  int64_t harvested = 0;
  int64_t points = 0;
  double last = 0;      // RunLoop seconds up to which growth is computed
  double lastSave = 0;  // RunLoop seconds of the last save

  int64_t ripeCount() const;
  int64_t ripeValue() const;
  // Mushrooms on place `slot`; logs of kind `kind`.
  int64_t countOn(int64_t slot) const;
  int64_t logsOf(int64_t kind) const;

  // Brings growth up to now; a gap over 120 seconds is skipped. The clock calls
  // this; the game's own actions call it before they act.
  void advance();
  // Forgets the time since the last advance.
  void resume();
  // Picks every ripe mushroom; returns how many.
  int64_t harvest();
  bool canBuy(const MushroomKind& kind) const;
  // Spends points on a log of `kind`: an empty place from the middle outwards, else
  // replacing the leftmost least valuable log and its mushrooms.
  void buy(const MushroomKind& kind);
  bool mistedToday() const;
  // Once per local day: wet logs and doubled growth for the rest of the day.
  void mist();
  // Points from (or, negative, spent in) the bamboo grove.
  void addPoints(int64_t n);
  void save();

  // One new mushroom on log `slot`, joining a neighbour or placed freshly; false when
  // it would overlap another one.
  bool sprout(int64_t slot, const MushroomKind& kind, double age);

  // Harvests, the misting, purchases and the change of day, as they happen; a
  // harvest's `before` is `harvested` before it.
  GameEvents& events() { return events_; }
  // What moves the garden on while the scene or the program watches it.
  GameClock& clock() { return clock_; }

  // The JSON text stored at "garden3".
  std::string record() const;
  // "gardenTimeScale", the speed-up both games grow at (at least 1; absent or
  // unusable is 1). `who` names the game in the one log line about a bad value.
  static double timeScale(const Defaults& defaults);
  static void checkTimeScale(const Defaults& defaults, const char* who);

 private:
  void load();
  void plantStarterPatch();
  const std::string& todayNow() const { return dates_.at(loop_.wallNow()); }
  bool idleAt(double t) const;

  Defaults& defaults_;
  RunLoop& loop_;
  Random& random_;
  GameEvents events_;
  DayWatch day_;
  GameClock clock_;
  // The clock asks for the date on every tick and the garden saves every ten
  // seconds of play; these keep both cheap.
  mutable LocalDates dates_;
  TickSettings settings_;
  // The last tick left everything grown, dry and full (see GameClock::setIdle).
  bool settled_ = false;
  mutable std::vector<Shroom> recorded_;  // the mushrooms recordedText_ lists
  mutable std::string recordedText_;
};

}  // namespace pg
