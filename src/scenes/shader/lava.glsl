// A sea of molten lava seen from its shore at night: bright threads and swirls, red
// skins and black crust islands with glowing rims flowing towards the viewer, an
// eruption throwing spatter, a leaning smoke column lit from below, dark hills, a dull
// orange sky and embers rising on the heat.

const float HY = 0.42;  // the horizon, in screen heights from the bottom

// Distance into the lake seen at screen row y.
float lakeZ(float y) {
  return 0.2 / max(HY - y, 0.004);
}

vec2 toLake(vec2 s, float asp) {
  float z = lakeZ(s.y);
  return vec2((s.x - 0.5 * asp) * z, z);
}

// Molten rock by temperature, 0 dull red … 1 yellow-white.
vec3 lavaEm(float T) {
  T = clamp(T, 0.0, 1.3);
  return vec3(1.0, 0.12, 0.01) * 1.3 * smoothstep(0.0, 0.3, T) +
         vec3(0.9, 0.45, 0.04) * 1.5 * smoothstep(0.25, 0.7, T) +
         vec3(0.6, 0.6, 0.4) * 2.0 * smoothstep(0.7, 1.2, T);
}

// Screen-space derivative along y pointing down, as the scene's coordinates run.
float dfdyDown(float v) {
  return -dFdy(v);
}

// A burst at screen point b of on-screen size k: a glowing mound and spatter thrown
// up and falling back. Returns the colour and, in w, how much it covers.
vec4 burst(vec2 s, vec2 b, float k, float t, float seed, float power) {
  vec2 d = (s - b) / k;
  if (abs(d.x) > 2.2 || d.y < -0.3 || d.y > 3.2) return vec4(0.0);
  vec3 col = vec3(0.0);
  float coverage = 0.0;

  float ang = atan(d.y, d.x);
  float rag = fbm(vec2(3.0 * ang + seed, 2.5 * t), 3);
  float rr = length(d * vec2(0.75, 1.0 + 0.6 * (1.0 - power)));
  float m = 1.0 - smoothstep(0.35 + 0.35 * rag * power, 0.5 + 0.5 * rag * power, rr);
  if (d.y < -0.05) m *= smoothstep(-0.3, -0.05, d.y);
  float boil = fbm(4.0 * d + vec2(seed, -3.0 * t), 4);
  col += lavaEm(0.7 + 0.5 * boil) * 1.6 * m * power;
  coverage = max(coverage, m * power);

  float acc = 0.0;
  float tsum = 0.0;
  for (int n = 0; n < 34; n++) {
    float nf = float(n);
    float r1 = rnd(nf + 3.1 * seed);
    float r2 = rnd(7.3 * nf + seed);
    float r3 = rnd(3.7 * nf + 1.7 * seed);
    float P = 1.3 + r3;
    float ta = fract(t / P + r1) * P;
    vec2 vel = vec2(1.6 * (r1 - 0.5), 1.4 + 2.0 * r2 * power);
    vec2 p = vec2(vel.x * ta, vel.y * ta - 1.9 * ta * ta);
    if (p.y < -0.05) continue;
    float sz = 0.035 + 0.06 * r2;
    vec2 dp = d - p;
    float g = exp(-dot(dp, dp) / (sz * sz)) * power;
    acc += g;
    tsum += g * (1.05 - 0.35 * ta);  // drops cool as they fly
  }
  if (acc > 1e-4) {
    col += lavaEm(tsum / acc) * min(acc, 1.5) * 1.8;
    coverage = max(coverage, min(acc, 1.0));
  }

  col += vec3(1.0, 0.3, 0.04) * power * 0.35 / (1.0 + 3.0 * dot(d, d));
  return vec4(col, coverage);
}

vec4 mainf(VOut v) {
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 s = vec2(uv.x * asp, 1.0 - uv.y);

  vec2 base = vec2(0.52 * asp, HY - 0.045);
  // the eruption swells and fades
  float power = 0.55 + 0.6 * smoothstep(0.35, 0.75, fbm(vec2(0.25 * t, 3.0), 3));
  float hill = HY + 0.006 + max(0.0, 0.14 * (fbm(vec2(0.9 * s.x + 2.0, 0.5), 4) - 0.3)) +
               0.01 * fbm(vec2(8.0 * s.x, 1.5), 3);

  vec3 col = vec3(0.0);
  // The derivatives below need all four pixels of a quad to run them: the lake is
  // also computed for the two rows above the horizon, which the hills then cover.
  if (s.y < HY + 2.0 / surface.y) {
    vec2 q = toLake(s, asp);
    float z = lakeZ(s.y);
    vec2 wq = 2.2 * q + vec2(0.0, 0.09 * t);  // flowing towards the viewer
    vec2 warp = vec2(fbm(0.6 * wq + vec2(0.02 * t, 0.0), 4), fbm(0.6 * wq + vec2(5.2, -0.02 * t), 4)) -
                0.5;
    vec2 wp = wq + 1.6 * warp;

    // far away the texture gives way to a smooth glow
    float detail = 1.0 - smoothstep(4.0, 14.0, z);
    float vein = 1.0 - abs(2.0 * fbm(2.4 * wp + vec2(0.0, 0.15 * t), 5) - 1.0);
    float swirl = fbm(1.3 * wp, 4);
    float v2 = vein * vein;
    float v4 = v2 * v2;
    float T = 0.42 + 0.3 * (swirl - 0.5) + 0.5 * v4 * v4 * vein * detail;

    float c = fbm(1.7 * wp + 11.0, 5) + 0.07 * (vnoise(9.0 * wp) - 0.5) +
              0.1 * (fbm(5.0 * wp + 2.0, 3) - 0.5);
    float aa = 1.5 * fwidth(c) + 0.004;
    float skinA = smoothstep(0.43, 0.54, c) * detail;
    T -= 0.32 * skinA;
    float island = smoothstep(0.555 - aa, 0.555 + aa, c) * (0.3 + 0.7 * detail);
    float rim = exp(-abs(c - 0.555) / 0.01) * detail;
    vec3 lava = lavaEm(T) * (0.95 + 0.25 * swirl);

    // Island rock, lumpy, lit orange on the faces turned towards the lava.
    float hgt = fbm(4.0 * wp + 3.0, 4);
    float facing = clamp(0.5 - 0.25 * dfdyDown(hgt) / max(fwidth(hgt), 1e-4), 0.0, 1.0);
    vec3 rock = vec3(0.03, 0.022, 0.02) * (0.5 + 1.2 * hgt) +
                vec3(0.35, 0.09, 0.02) * (0.15 + 0.5 * facing) * hgt +
                vec3(0.6, 0.12, 0.02) * exp(-(c - 0.555) / 0.04) * 0.4;  // heat through the edges

    col = mix(lava, rock, island) + vec3(1.0, 0.35, 0.04) * rim * 0.6;
    vec2 db = (s - base) / vec2(0.5, 0.18);
    col += vec3(0.8, 0.3, 0.05) * power * 0.35 / (1.0 + 2.0 * dot(db, db));
    float farHaze = smoothstep(HY - 0.1, HY, s.y);
    col = mix(col, 0.85 * vec3(1.0, 0.32, 0.05), 0.75 * farHaze);
  }
  if (s.y >= HY) {
    if (s.y < hill) {
      float h = (s.y - HY) / max(hill - HY, 0.003);
      float rock = 0.5 + 0.9 * fbm(vec2(30.0 * s.x, 60.0 * s.y), 3);
      col = vec3(0.035, 0.025, 0.022) * rock + vec3(0.7, 0.18, 0.03) * exp(-5.0 * h) * 0.6;
    } else {
      float up = smoothstep(HY, 1.0, s.y);
      col = mix(vec3(0.42, 0.13, 0.04), vec3(0.03, 0.022, 0.03), pow(up, 0.55));
      float cl = fbm(vec2(1.4 * s.x + 0.012 * t, 2.5 * s.y), 5);  // drifting smoke
      col *= 0.6 + 0.7 * cl;
    }
  }

  // Smoke column leaning with the wind, lit from below.
  if (s.y > base.y) {
    float hgt = s.y - base.y;
    float cx = base.x + 0.18 * hgt * hgt + 0.03 * sin(0.2 * t + 3.0 * hgt);
    float width = 0.05 + 0.5 * hgt;
    float dx = (s.x - cx) / width;
    vec2 sp = vec2(0.9 * dx, 3.2 * hgt - 0.22 * t);
    vec2 sw = vec2(fbm(1.2 * sp + vec2(0.0, 0.05 * t), 4), fbm(1.2 * sp + vec2(3.7, -0.04 * t), 4)) -
              0.5;
    float puff = fbm(1.6 * sp + 2.2 * sw, 5);
    float shape = exp(-1.6 * dx * dx) * smoothstep(0.0, 0.05, hgt);
    float density = smoothstep(0.38, 0.62, 0.9 * puff + 0.45 * shape - 0.12) *
                    smoothstep(0.02, 0.35, shape) * (0.7 + 0.3 * power);
    vec3 smoke = vec3(0.025, 0.02, 0.02) * (0.5 + 1.2 * puff) +
                 vec3(0.25, 0.07, 0.02) * smoothstep(0.55, 0.8, puff) * exp(-2.0 * hgt) * 0.5 +
                 vec3(0.9, 0.25, 0.04) * exp(-9.0 * hgt) * power * 0.8;
    col = mix(col, smoke, clamp(1.15 * density, 0.0, 0.95));
  }

  col += burst(s, base, 0.12, t, 1.0, power).rgb;

  // Smaller bursts posted as events: (x, y) the spot, z its start time and seed, w a size.
  for (int i = 0; i < 16; i++) {
    vec4 e = slots[i];
    if (e.w <= 0.0) continue;
    float age = t - e.z;
    if (age < 0.0) continue;
    float envelope = smoothstep(0.0, 0.5, age) * (1.0 - smoothstep(2.5, 4.5, age));
    if (envelope <= 0.0) continue;
    float k = 0.07 * e.w * (HY - e.y) / HY;
    vec4 b = burst(s, e.xy, k, t, e.z, 0.8 * envelope);
    col = col * (1.0 - 0.5 * b.w) + b.rgb;
  }

  // Embers rising on the heat.
  for (int n = 0; n < 40; n++) {
    float nf = float(n);
    float r1 = rnd(1.7 * nf);
    float r2 = rnd(5.3 * nf + 1.0);
    float P = 6.0 + 6.0 * r2;
    float ph = fract(t / P + r1);
    vec2 p = vec2(fract(7.7 * r1 + 0.05 * sin(0.5 * t + 6.0 * r2)) * asp, HY - 0.2 + 0.75 * ph);
    vec2 dv = (s - p) * vec2(1.0, 0.7);
    col += vec3(1.0, 0.45, 0.1) * exp(-2.5e5 * dot(dv, dv)) * (1.0 - ph) * 1.5;
  }

  vec2 vq = uv - 0.5;
  col *= 1.0 - 0.45 * dot(vq, vq);
  col = 1.0 - exp(-1.3 * col);  // bright cores roll to yellow-white
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
