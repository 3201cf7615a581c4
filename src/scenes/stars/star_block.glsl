// The per-frame block of the star pipeline, 5 vec4 = 80 bytes, mirrored by
// pg::sky::StarUniforms.
layout(std140) uniform U {
  vec4 f;   // camera forward x, y, z, 0
  vec4 r;   // camera right
  vec4 u;   // camera up
  vec4 m1;  // sidereal angle (deg), latitude (deg), points per projected unit, clock (s)
  vec4 m2;  // screen width, height (points), backing scale, opacity
};
