/*
 * Lays the sponsor's entry over the painted board and keeps it current. `addSignOverlay` places
 * four layers in proportion to the display's height, and `showSign` fills them, both at once and
 * on each notification from the service. The shader define and the layers take their height from
 * `signCentreHeight`, so board and texts stay aligned. `SignObservation` ends the notifications
 * when it is stopped or destroyed.
 */
#include "sign/sign_overlay.h"

#include <algorithm>
#include <cstdio>

#include "platform/layers/transaction.h"
#include "platform/text/font.h"
#include "platform/text/text.h"

namespace pg {
namespace {

constexpr const char* kTitleFont = "HiraMinProN-W6";
constexpr const char* kSubtitleFont = "HiraMinProN-W3";
constexpr const char* kTagFont = "HiraginoSans-W6";
constexpr Color kInk{0.13, 0.07, 0.03, 1.0};

std::shared_ptr<TextLayer> textLayer(const Display& display, Rect frame, const char* font,
                                     double size, double alpha) {
  auto t = TextLayer::make();
  t->setFrame(frame);
  t->setContentsScale(display.scale());
  t->setAlignment(TextAlignment::left);
  t->setTruncation(TextTruncation::end);
  if (fontAvailable(font)) {
    t->setFontName(font);
  } else {
    t->setFontName("");  // the system font, bold
    t->setFontWeight(TextWeight::bold);
  }
  t->setFontSize(size);
  t->setForegroundColor(Color{kInk.r, kInk.g, kInk.b, alpha});
  return t;
}

}  // namespace

// Tries sizes from the top down and returns the first that fits. Once a step reaches `floor` or
// passes it, that size is returned unmeasured, so the text may still be too wide. `step` must be
// positive, or a text that does not fit would loop forever.
double fitFontSize(const std::string& fontName, const std::string& text, double start, double step,
                   double floor, double width) {
  double size = start;
  for (;;) {
    if (!fontAvailable(fontName)) break;
    TextStyle style;
    style.fontName = fontName;
    style.pointSize = size;
    if (measureText(style, text) <= width) break;
    size -= step;
    if (size <= floor) break;
  }
  return size;
}

double signCentreHeight(const Display& display) {
  const double h = display.bounds().height;
  if (h <= 0) return 0.9;
  // With a height of 1000 and a free area ending at 900, the centre is 894 / 1000 - 0.056 = 0.838.
  // A free area reaching 1000 gives 0.938, which is clamped to 0.9.
  const Rect free = display.freeArea();
  // The slab reaches 0.056 of the height above its centre; a few points to spare.
  const double highest = (free.y + free.height - 6) / h - 0.056;
  return std::clamp(highest, 0.6, 0.9);
}

std::string signCentreDefine(const Display& display) {
  char line[64];
  std::snprintf(line, sizeof line, "#define SIGN_Y %.5f\n", signCentreHeight(display));
  return line;
}

std::string addSignOverlay(Display& display, float aspect, SignService& service) {
  const double h = display.bounds().height;
  SignOverlay o;
  o.h = h;
  o.cx = 0.5 * double(aspect) * h;
  const double cy = signCentreHeight(display) * h;
  o.textLeftWithPicture = o.cx - 0.1 * h;

  o.picture = Layer::make();
  // The picture ends at cx - 0.114 h, which leaves a gap of 0.014 h before the texts at cx - 0.1
  // h.
  o.picture->setFrame({o.cx - 0.192 * h, cy - 0.039 * h, 0.078 * h, 0.078 * h});
  o.picture->setContentsGravity(ContentsGravity::resizeAspectFill);
  o.picture->setMasksToBounds(true);
  o.picture->setCornerRadius(0.008 * h);
  o.picture->setBorderWidth(1);
  o.picture->setBorderColor(Color{0.3, 0.2, 0.1, 0.6});
  o.picture->setContentsScale(display.scale());

  o.title = textLayer(display, {o.cx - 0.1 * h, cy - 0.004 * h, 0.28 * h, 0.044 * h}, kTitleFont,
                      0.034 * h, 1.0);
  o.subtitle = textLayer(display, {o.cx - 0.1 * h, cy - 0.033 * h, 0.28 * h, 0.024 * h},
                         kSubtitleFont, 0.0155 * h, 0.9);
  o.tag = textLayer(display, {o.cx + 0.172 * h, cy + 0.03 * h, 0.03 * h, 0.016 * h}, kTagFont,
                    0.011 * h, 0.8);

  const auto& content = display.content();
  content->addSublayer(o.picture);
  content->addSublayer(o.title);
  content->addSublayer(o.subtitle);
  content->addSublayer(o.tag);

  showSign(o, service);
  // The service is the process's and outlives every scene; the callback holds the
  // layers, not the display.
  return service.observe([o, &service] { showSign(o, service); });
}

void showSign(const SignOverlay& o, SignService& service) {
  const SignAd ad = service.current();  // a copy: showing may not change it, but be safe
  // Lives to the end of the function, so all the layer changes below fall inside it.
  Transaction noAnimation;
  const std::string& title = ad.shownTitle();
  const std::string& subtitle = ad.shownSubtitle();
  o.title->setString(title);
  o.subtitle->setString(subtitle);
  o.tag->setString(ad.label.value_or(""));

  auto bitmap = service.image(ad);
  o.picture->setContents(bitmap);
  o.picture->setHidden(bitmap == nullptr);

  const double h = o.h;
  const double left = bitmap ? o.textLeftWithPicture : o.cx - 0.19 * h;
  // The texts end at cx + 0.16 h, just short of the tag at cx + 0.172 h. For h = 1000 they get 260
  // points beside a picture and 350 without one.
  const double width = (o.cx + 0.19 * h - left) - 0.03 * h;
  for (const auto& layer : {o.title, o.subtitle}) {
    Rect f = layer->frame();
    f.x = left;
    f.width = width;
    layer->setFrame(f);
  }
  // Fitting restarts from the full size each time, so a short title after a long one grows back.
  o.title->setFontSize(fitFontSize(kTitleFont, title, 0.034 * h, 0.0005 * h, 0.018 * h, width));
  o.subtitle->setFontSize(
      fitFontSize(kSubtitleFont, subtitle, 0.0155 * h, 0.0005 * h, 0.011 * h, width));
}

SignObservation& SignObservation::operator=(SignObservation&& o) noexcept {
  // Without this check, assigning an object to itself would stop its own observation.
  if (this != &o) {
    stop();
    service_ = o.service_;
    alive_ = std::move(o.alive_);
    id_ = std::move(o.id_);
    // The source is emptied so that its destructor does not end the observation just handed over.
    o.service_ = nullptr;
    o.id_.clear();
  }
  return *this;
}

void SignObservation::stop() {
  // `service_` is a plain pointer, so `alive_` is checked before it is used. Clearing the fields
  // afterwards makes a second call, such as the destructor's, do nothing.
  if (service_ != nullptr && !alive_.expired() && !id_.empty()) service_->stopObserving(id_);
  service_ = nullptr;
  id_.clear();
}

}  // namespace pg
