// Marine snow: each flake of the static buffer travels toward the viewer as the
// vehicle moves forward and slides up past it as the vehicle sinks, wrapping round.
layout(location = 0) in vec4 flake;  // tile x, tile y, travel z, seed

out vec2 local;
out float alpha;
out float softness;

void main() {
  vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  float W = frame.x;
  float H = frame.y;
  float t = frame.z;
  float ambient = frame.w;
  float lights = camera.w;

  float z = fract(flake.z - camera.y);
  float d = 0.15 + 0.85 * z;
  float wx = flake.x - 0.5 + 0.006 * sin(0.21 * t + 6.283 * flake.w);
  float wy = fract(flake.y + camera.x) - 0.5;
  vec2 offset = vec2(wx, wy) / d * W;

  float r = clamp(0.75 / d, 0.7, 7.0) * (0.6 + 0.8 * fract(7.31 * flake.w));
  float a = (0.16 + 0.6 * exp(-3.0 * d) * lights + 0.25 * ambient) * (0.45 + fract(3.7 * flake.w));
  a *= smoothstep(0.0, 0.1, z) * (1.0 - smoothstep(0.88, 1.0, z));
  a /= max(1.0, 0.12 * r * r);  // big near flakes are fainter
  a *= camera.z;

  float hw = r + 0.8;
  gl_Position = vec4((offset + corner * hw) / vec2(0.5 * W, 0.5 * H), 0.0, 1.0);
  local = corner * hw / r;
  alpha = a;
  softness = smoothstep(2.0, 6.0, r);
}
