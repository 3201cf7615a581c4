// The per-frame block of the sky and star pipelines, 6 vec4 = 96 bytes, mirrored by
// pg::sky::StarUniforms.
layout(std140) uniform U {
  vec4 forward;  // camera forward x, y, z, 0
  vec4 right;    // camera right
  vec4 up;       // camera up
  vec4 sky;      // sidereal angle (deg), latitude (deg), points per projected unit, clock (s)
  vec4 screen;   // screen width, height (points), backing scale, opacity
  vec4 ground;   // the southern horizon's y (points), 0, 0, 0
};
