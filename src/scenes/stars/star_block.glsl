// The per-frame block of the star pipeline, 5 vec4 = 80 bytes, mirrored by
// pg::sky::StarUniforms.
layout(std140) uniform U {
  vec4 forward;  // camera forward x, y, z, 0
  vec4 right;    // camera right
  vec4 up;       // camera up
  vec4 sky;      // sidereal angle (deg), latitude (deg), points per projected unit, clock (s)
  vec4 screen;   // screen width, height (points), backing scale, opacity
};
