// Compiled before every shader scene's own text. The vertex stage is this file alone
// with PG_VERTEX defined; the fragment stage is this file followed by the scene.
// No #version here: the program builder puts it in front of the first piece.

// Per-frame values, 75 vec4 = 1200 bytes, mirrored by pg::ShaderUniforms.
layout(std140) uniform U {
  vec4 frame;      // display width, height (points), time (s, wraps hourly), fade-in 0..1
  vec4 surface;    // drawable width, height (pixels), the scene's two values
  vec4 record;     // the scene's own record
  vec4 slots[72];  // event slots; a slot whose w is 0 is free
};

// One triangle that covers the whole viewport, from the vertex index alone.
vec4 fsv(int vid) {
  return vec4(vid == 1 ? 3.0 : -1.0, vid == 2 ? 3.0 : -1.0, 0.0, 1.0);
}

float rnd(float n) {
  return fract(sin(n * 12.9898) * 43758.5453);
}

float hash12(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
  q += dot(q, q.yzx + 33.33);
  return vec2(fract((q.x + q.y) * q.z), fract((q.x + q.z) * q.y));
}

float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash12(i);
  float b = hash12(i + vec2(1.0, 0.0));
  float c = hash12(i + vec2(0.0, 1.0));
  float d = hash12(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 p, int oct) {
  float s = 0.0;
  float a = 0.5;
  for (int i = 0; i < oct; i++) {
    s += a * vnoise(p);
    p = vec2(1.6 * p.x - 1.2 * p.y + 17.3, 1.2 * p.x + 1.6 * p.y + 17.3);
    a *= 0.5;
  }
  return s;
}

// The same in three dimensions, for the scenes that look into a volume.
float hash13(vec3 p) {
  p = fract(0.1031 * p);
  p += dot(p, p.zyx + 31.32);
  return fract((p.x + p.y) * p.z);
}

float vnoise3(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  float a = mix(hash13(i), hash13(i + vec3(1.0, 0.0, 0.0)), f.x);
  float b = mix(hash13(i + vec3(0.0, 1.0, 0.0)), hash13(i + vec3(1.0, 1.0, 0.0)), f.x);
  float c = mix(hash13(i + vec3(0.0, 0.0, 1.0)), hash13(i + vec3(1.0, 0.0, 1.0)), f.x);
  float d = mix(hash13(i + vec3(0.0, 1.0, 1.0)), hash13(i + vec3(1.0, 1.0, 1.0)), f.x);
  return mix(mix(a, b, f.y), mix(c, d, f.y), f.z);
}

float fbm3(vec3 p, int oct) {
  float s = 0.0;
  float a = 0.5;
  for (int i = 0; i < oct; i++) {
    s += a * vnoise3(p);
    p = 2.03 * p + 11.7;
    a *= 0.5;
  }
  return s;
}

vec2 rot(vec2 p, float a) {
  float c = cos(a);
  float s = sin(a);
  return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// Less than one 8-bit step of noise, so slow gradients do not band.
float dither(vec2 p) {
  return (hash12(p) - 0.5) / 255.0;
}

#ifdef PG_VERTEX

void main() {
  gl_Position = fsv(gl_VertexID);
}

#else

// `pos` is the pixel position in the drawable with the origin at the top left and y
// pointing down (pixel centres at .5), so scene formulas read the same on every GPU API.
struct VOut {
  vec4 pos;
};

vec4 mainf(VOut v);

layout(location = 0) out vec4 pgFragColor;

void main() {
  VOut v;
  v.pos = vec4(gl_FragCoord.x, surface.y - gl_FragCoord.y, gl_FragCoord.z, 1.0);
  pgFragColor = mainf(v);
}

#endif
