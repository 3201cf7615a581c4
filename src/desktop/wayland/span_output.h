#pragma once
#include <wayland-client.h>

#include "desktop/wayland/layer_shell_protocol.h"

namespace pg {

// Asks for a layer surface the compositor sizes itself, anchored to every edge of
// its output, that takes neither the keyboard nor clicks (they go through to the
// desktop).
inline void spanOutputWithoutInput(wl_compositor* compositor, wl_surface* surface,
                                   zwlr_layer_surface_v1* layer, int32_t exclusiveZone) {
  zwlr_layer_surface_v1_set_size(layer, 0, 0);
  zwlr_layer_surface_v1_set_anchor(
      layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, exclusiveZone);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  wl_region* none = wl_compositor_create_region(compositor);
  wl_surface_set_input_region(surface, none);
  wl_region_destroy(none);
}

}  // namespace pg
