#pragma once
#include <memory>
#include <string>

#include "platform/layers/text_layer.h"
#include "scenes/display.h"

namespace pg {

// The small dark panel in the top-left corner of a game scene, 18 points under the
// display's menu-bar band, with the player's points, harvests and how full the
// garden or grove is. Added on top of whatever the display's content holds; returns
// its (empty) text layer.
std::shared_ptr<TextLayer> addTallyPanel(Display& display);
// Puts the panel of `text` (as made above) where the display's panels leave room now.
void placeTallyPanel(const Display& display, const TextLayer& text);

// The panel's text as last set. A new text goes in at once (no cross-fade) and only
// when it differs, so a text layer is rasterised again only when a number changed.
class TallyText {
 public:
  explicit TallyText(std::shared_ptr<TextLayer> layer) : layer_(std::move(layer)) {}

  // True when the text changed.
  bool set(const std::string& text);

  const std::string& last() const { return last_; }
  const std::shared_ptr<TextLayer>& layer() const { return layer_; }

 private:
  std::shared_ptr<TextLayer> layer_;
  std::string last_;
};

}  // namespace pg
