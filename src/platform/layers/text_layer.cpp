/*
 * Accepts only finite, positive font sizes; anything else is logged and the old size stays.
 */
#include "platform/layers/text_layer.h"

#include <cmath>

#include "platform/log/log.h"

namespace pg {

void TextLayer::setFontSize(double points) {
  if (!std::isfinite(points) || points <= 0)
    return log("layers: ignoring a font size that is not positive");
  setText(fontSize_, points);
}

}  // namespace pg
