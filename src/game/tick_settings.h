#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pg {

class Defaults;

// What a game's clock reads from the settings on every tick (its speed-up and the
// day of its once-a-day action), read again only after the settings changed.
class TickSettings {
 public:
  // `dayKey` names the stored day of the game's daily action.
  TickSettings(const Defaults& defaults, std::string dayKey)
      : defaults_(defaults), dayKey_(std::move(dayKey)) {}

  // Garden::timeScale's reading.
  double timeScale() const { return fresh().timeScale; }
  const std::optional<std::string>& day() const { return fresh().day; }

 private:
  struct Read {
    uint64_t changes = UINT64_MAX;
    double timeScale = 1;
    std::optional<std::string> day;
  };
  const Read& fresh() const;

  const Defaults& defaults_;
  std::string dayKey_;
  mutable Read read_;
};

}  // namespace pg
