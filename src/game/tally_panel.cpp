#include "game/tally_panel.h"

#include <algorithm>

#include "platform/layers/transaction.h"

namespace pg {

namespace {
constexpr double kLeft = 22;       // from the screen's left edge
constexpr double kBelowBand = 18;  // under the menu-bar band
constexpr double kWidth = 250;
constexpr double kHeight = 76;

void place(const Display& display, Layer& panel) {
  // Under the menu band or a top panel, whichever is lower, right of a left panel.
  const Rect free = display.freeArea();
  const double top =
      std::min(display.bounds().height - display.menuBarHeight(), free.y + free.height);
  panel.setFrame({free.x + kLeft, top - kBelowBand - kHeight, kWidth, kHeight});
}

}  // namespace

void placeTallyPanel(const Display& display, const TextLayer& text) {
  if (Layer* panel = text.superlayer()) place(display, *panel);
}

std::shared_ptr<TextLayer> addTallyPanel(Display& display) {
  auto panel = Layer::make();
  place(display, *panel);
  panel->setBackgroundColor(Color::gray(0, 0.38));
  panel->setCornerRadius(12);

  auto text = TextLayer::make();
  text->setFrame({14, 8, 222, 62});
  text->setContentsScale(display.scale());
  text->setFontName("");  // the system font
  text->setFontWeight(TextWeight::semibold);
  text->setFontSize(15);
  text->setForegroundColor(Color::gray(1, 0.92));
  panel->addSublayer(text);

  display.content()->addSublayer(panel);
  return text;
}

bool TallyText::set(const std::string& text) {
  if (text == last_) return false;
  // Remembered even without a layer, so the return value means the same either way.
  last_ = text;
  if (layer_) {
    Transaction noFade;
    layer_->setString(text);
  }
  return true;
}

}  // namespace pg
