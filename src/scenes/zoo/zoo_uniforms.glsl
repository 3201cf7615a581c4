// Every zoo stage's first piece; mirrored by pg::ZooUniforms (32 bytes).
layout(std140) uniform U {
  vec4 m0;  // display width, height (points), time (s, wraps hourly), opacity
  vec4 m1;  // drawable width, height (pixels), 0, 0
};
