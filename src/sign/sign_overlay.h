#pragma once
#include <memory>
#include <string>

#include "platform/layers/layer.h"
#include "platform/layers/text_layer.h"
#include "scenes/display.h"
#include "sign/sign_service.h"

namespace pg {

// The sponsor's picture, title, subtitle and tag laid over the board the game
// shaders paint near the top of the screen (centre at half the width, 0.9 of the
// height).
struct SignOverlay {
  std::shared_ptr<Layer> picture;
  std::shared_ptr<TextLayer> title;
  std::shared_ptr<TextLayer> subtitle;
  std::shared_ptr<TextLayer> tag;
  double cx = 0;
  double h = 0;
  double textLeftWithPicture = 0;
};

// The board's centre as a share of the display's height: 0.9, lowered so that the
// slab stays under a top panel taller than the band above it.
double signCentreHeight(const Display& display);

// The piece the game shaders take first to paint the board at that height.
std::string signCentreDefine(const Display& display);

// Builds the four layers on the display's content (tag topmost), shows the current
// entry and keeps it shown through the service's notifications. Returns the
// observer's id, which the scene hands back to `stopObserving` when it stops.
std::string addSignOverlay(Display& display, float aspect, SignService& service);

// Puts the service's current entry on the layers, fitting the texts.
void showSign(const SignOverlay& overlay, SignService& service);

// The largest size from `start` down in steps of `step` at which `text` fits
// `width` in one line of `fontName`, not going below `floor` (the text is then cut
// by the layer); `start` when the font is not on this machine.
double fitFontSize(const std::string& fontName, const std::string& text, double start, double step,
                   double floor, double width);

// Keeps an overlay observed until stopped or dropped; harmless once the service is
// gone.
class SignObservation {
 public:
  SignObservation() = default;
  SignObservation(SignService& service, std::string id)
      : service_(&service), alive_(service.lifetime()), id_(std::move(id)) {}
  SignObservation(SignObservation&& o) noexcept { *this = std::move(o); }
  SignObservation& operator=(SignObservation&& o) noexcept;
  ~SignObservation() { stop(); }

  void stop();
  const std::string& id() const { return id_; }

 private:
  SignService* service_ = nullptr;
  std::weak_ptr<void> alive_;
  std::string id_;
};

}  // namespace pg
