#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pg {

// What a game tells those watching it, as it happens.
struct GameEvent {
  enum class Kind {
    harvest,    // ripe mushrooms picked, or ready shoots dug
    fell,       // grown culms felled
    mist,       // the day's misting (or the grove's feeding)
    purchase,   // a log bought or a bamboo kind chosen
    dayChange,  // the local date moved on: the daily actions are open again
  };
  Kind kind = Kind::harvest;
  // A harvest or a felling: items taken, the game's total and the purse before it,
  // points earned.
  int64_t count = 0;
  int64_t before = 0;
  int64_t pointsBefore = 0;
  int64_t points = 0;
};

// The listeners of one game. A subscription ends when its handle goes, so a scene
// that stops stops listening, and a handle may outlive the game it listened to.
// Main thread only.
class GameEvents {
 public:
  using Listener = std::function<void(const GameEvent&)>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&&) noexcept = default;
    ~Subscription() { reset(); }
    void reset();

   private:
    friend class GameEvents;
    struct Entry;
    explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
  };

  GameEvents() = default;
  GameEvents(const GameEvents&) = delete;
  GameEvents& operator=(const GameEvents&) = delete;

  [[nodiscard]] Subscription subscribe(Listener listener);
  // Calls every listener subscribed now; one that ends a subscription while this
  // runs is not called after that.
  void announce(const GameEvent& event);

 private:
  std::vector<std::weak_ptr<Subscription::Entry>> listeners_;
};

// The local date a game last grew on; says when it has moved on since.
class DayWatch {
 public:
  const std::string& day() const { return day_; }
  bool moved(const std::string& today) {
    if (today == day_) return false;
    const bool first = day_.empty();
    day_ = today;
    return !first;
  }

 private:
  std::string day_;
};

struct GameEvents::Subscription::Entry {
  Listener listener;
  bool live = true;
};

inline void GameEvents::Subscription::reset() {
  if (entry_) entry_->live = false;
  entry_.reset();
}

inline GameEvents::Subscription GameEvents::subscribe(Listener listener) {
  auto entry = std::make_shared<Subscription::Entry>(Subscription::Entry{std::move(listener)});
  std::erase_if(listeners_, [](const auto& w) { return w.expired(); });
  listeners_.push_back(entry);
  return Subscription(std::move(entry));
}

inline void GameEvents::announce(const GameEvent& event) {
  // A listener may subscribe or unsubscribe while the others are called.
  std::vector<std::shared_ptr<Subscription::Entry>> now;
  now.reserve(listeners_.size());
  for (const auto& w : listeners_)
    if (auto e = w.lock()) now.push_back(std::move(e));
  for (const auto& e : now)
    if (e->live) e->listener(event);
}

}  // namespace pg
