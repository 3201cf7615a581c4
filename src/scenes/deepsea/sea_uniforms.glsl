// The frame's values, the same for all three deep-sea pipelines.
layout(std140) uniform U {
  vec4 frame;    // W, H (points), time (s, wraps hourly), ambient light
  vec4 camera;   // fract(camY), fract(camZ), scene opacity, the vehicle's lights
  vec4 surface;  // surface size in pixels, 0, 0
};
