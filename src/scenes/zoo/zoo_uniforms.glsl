// Every zoo stage's first piece; mirrored by pg::ZooUniforms (32 bytes).
layout(std140) uniform U {
  vec4 frame;    // display width, height (points), time (s, wraps hourly), opacity
  vec4 surface;  // drawable width, height (pixels), 0, 0
};
