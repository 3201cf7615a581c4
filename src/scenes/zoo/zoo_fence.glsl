// What stands between the savanna and the lawn, over the animals behind the fence:
// the wooden fence, the bamboo grove at the left and the monkeys' tree. Transparent
// elsewhere; premultiplied.

layout(location = 0) out vec4 fragColor;

void main() {
  vec2 pixel = vec2(gl_FragCoord.x, surface.y - gl_FragCoord.y);
  vec2 uv = pixel / surface.xy;
  float v = 1.0 - uv.y;
  float asp = surface.x / surface.y;
  float X = uv.x * asp;
  float t = frame.z;
  vec2 q = vec2(X, v);
  vec4 o = vec4(0.0);

  // The fence stops where the bamboo grove begins.
  float clipX = 0.235 * asp - X;
  vec3 wood = vec3(0.58, 0.42, 0.26) * (0.85 + 0.15 * sin(300.0 * X));
  put(o, max(abs(v - 0.318) - 0.004, clipX), wood);
  put(o, max(abs(v - 0.346) - 0.004, clipX), wood);
  float post = abs(X - 0.07 * floor(X / 0.07 + 0.5));  // to the nearest post, continuous
  put(o, max(max(post - 0.005, abs(v - 0.325) - 0.035), clipX), wood * 0.9);
  put(o, max(max(post - 0.007, abs(v - 0.361) - 0.0015), clipX), wood * 0.75);

  // Bamboo culms swaying a little, with nodes and a few leaves near the top.
  // The grove stays within the left quarter; elsewhere every culm is far away.
  for (int k = 0; k < (X < 0.3 * asp + 0.1 ? 9 : 0); k++) {
    float fk = float(k);
    float x0 = (0.01 + 0.024 * fk + 0.006 * rnd(fk)) * asp;
    float top = 0.42 + 0.12 * rnd(3.0 * fk);
    float sway = 0.01 * sin(0.5 * t + fk);
    float lean = sway * (v - 0.04);
    float culm = max(abs(X - x0 - lean) - 0.0045, max(0.04 - v, v - top));
    float node = abs(fract(v * 18.0 + rnd(fk)) - 0.5) * 2.0;  // 1 at a node
    vec3 green = mix(vec3(0.42, 0.6, 0.25), vec3(0.3, 0.45, 0.18), smoothstep(0.8, 1.0, node));
    put(o, culm, green * (0.8 + 0.25 * rnd(9.0 * fk)));
    for (int l = 0; l < 4; l++) {
      float fl = float(l);
      float ly = top - 0.02 - 0.035 * fl;
      vec2 c = vec2(x0 + sway * (ly - 0.04) + (rnd(fk + 4.0 * fl) - 0.5) * 0.06, ly);
      float a = (rnd(2.0 * fk + fl) - 0.5) * 1.6 + 0.1 * sin(0.8 * t + fk + fl);
      put(o, sdEll(rot(q - c, -a), vec2(0.0), vec2(0.028, 0.006)),
          vec3(0.35, 0.55, 0.22) * (0.85 + 0.3 * rnd(fl + fk)));
    }
  }

  // The tree: low branch, crown, trunk, then the upper branches the monkeys hang from.
  float X0 = 0.62 * asp;
  vec3 bark = vec3(0.42, 0.3, 0.2);
  put(o, sdCap(q, vec2(X0 - 0.2, 0.42), vec2(X0 + 0.18, 0.42), 0.012, 0.012), bark * 1.1);
  float crown = 1e9;
  for (int k = 0; k < 9; k++) {
    float fk = float(k);
    vec2 c = vec2(X0 - 0.3 + 0.055 * fk, 0.64 + 0.04 * sin(2.3 * fk) + 0.02 * rnd(fk));
    crown = min(crown, length((q - c) / vec2(1.0, 0.8)) - 0.045 - 0.015 * rnd(5.0 * fk));
  }
  put(o, crown,
      mix(vec3(0.25, 0.42, 0.2), vec3(0.4, 0.58, 0.26), smoothstep(0.6, 0.72, v)) *
          (0.92 + 0.08 * sin(120.0 * X + sin(140.0 * v))));
  put(o, sdCap(q, vec2(X0, 0.2), vec2(X0 - 0.01, 0.64), 0.018, 0.011),
      bark * (0.85 + 0.15 * smoothstep(-0.015, 0.015, X - X0)));
  put(o, sdCap(q, vec2(X0 - 0.005, 0.58), vec2(X0 - 0.28, 0.585), 0.008, 0.005), bark);
  put(o, sdCap(q, vec2(X0, 0.6), vec2(X0 + 0.12, 0.63), 0.007, 0.004), bark);

  fragColor = o * frame.w;
}
