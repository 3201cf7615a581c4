// Dark water: faint shafts from far above, the glow of the vehicle's own lights,
// darker edges as through thick glass.
out vec4 fragColor;

void main() {
  vec2 px = gl_FragCoord.xy;
  // Top-left origin, like the pixel grid the look was tuned on.
  vec2 uv = vec2(px.x / surface.x, 1.0 - px.y / surface.y);
  float v = 1.0 - uv.y;
  float x = uv.x;
  float L = frame.w;
  float t = frame.z;
  float a = surface.x / surface.y;

  vec3 deep = vec3(0.003, 0.008, 0.018) * (0.75 + 0.5 * v);
  vec3 shallow = mix(vec3(0.008, 0.07, 0.15), vec3(0.05, 0.30, 0.45), v * v);
  vec3 col = mix(deep, shallow, L);

  float phi = atan(x - 0.5, 1.7 - v);
  float rays = 0.5 + 0.5 * sin(29.0 * phi + 0.23 * t) * sin(13.0 * phi - 0.11 * t + 1.3);
  rays = rays * rays * rays * smoothstep(0.05, 1.0, v);
  col += vec3(0.25, 0.45, 0.5) * rays * L * L * 0.22;

  vec2 q = vec2((x - 0.5) * a, v - 0.32);
  col += vec3(0.07, 0.12, 0.14) * exp(-(2.5 * q.x * q.x + 6.0 * q.y * q.y)) * camera.w;

  vec2 c = (uv - 0.5) * vec2(a, 1.0);
  col *= 1.0 - 0.55 * smoothstep(0.45, 1.15, length(c));

  // Against banding in the long dark gradients.
  vec3 p3 = fract(vec3(px.x, px.y, px.x) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  float h = fract((p3.x + p3.y) * p3.z);
  col += (h - 0.5) / 255.0;

  fragColor = vec4(max(col, 0.0) * camera.z, 1.0);
}
