// A volcano erupting at night above a calm lake: a lava fountain, bombs on ballistic
// arcs, lava rivers with pulses of fresh lava, an ash plume lit from below and by its
// own lightning (the event slots), stars, and all of it mirrored in the lake.
// Slots: x the bolt's lean −1…1, y its start time, z its shape seed, w 1 when used.

const float XC = 0.56;  // summit x, as a fraction of the width
const float TOP = 0.6;  // summit height
const float WL = 0.17;  // the lake's waterline

vec3 lavaEm(float T) {
  T = clamp(T, 0.0, 1.3);
  return vec3(1.0, 0.12, 0.01) * 1.3 * smoothstep(0.0, 0.3, T) +
         vec3(0.9, 0.45, 0.04) * 1.5 * smoothstep(0.25, 0.7, T) +
         vec3(0.6, 0.6, 0.4) * 2.0 * smoothstep(0.7, 1.2, T);
}

// The mountain's outline: a cone with an older shoulder on the left and a crater notch.
float ridge(float x, float xc) {
  float d = abs(x - xc);
  float sh = (x - xc + 0.42) / 0.18;
  return 0.1 + (TOP - 0.1) * exp(-pow(d / 0.5, 1.15)) + 0.05 * exp(-sh * sh) -
         0.012 * exp(-d * d / 0.0004) +
         (0.035 * (fbm(vec2(2.5 * x, 0.7), 4) - 0.5) +
          0.008 * (fbm(vec2(20.0 * x, 1.7), 3) - 0.5)) *
             smoothstep(0.02, 0.2, d);
}

// Distance from p to the segment a→b (x) and the segment parameter there (y).
vec2 segment(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float h = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
  return vec2(length(p - a - ab * h), h);
}

// Everything above the water at s.
vec3 scene(vec2 s, float t, float xc, vec2 vent, float power, float flash) {
  vec3 col = mix(vec3(0.045, 0.05, 0.085), vec3(0.005, 0.007, 0.02), smoothstep(0.1, 1.0, s.y));
  {
    vec2 g = 260.0 * s;
    vec2 cell = floor(g);
    float st = hash12(cell);
    if (st > 0.985) {
      vec2 pp = fract(g) - hash22(cell);
      col += vec3(0.8, 0.85, 1.0) * exp(-40.0 * dot(pp, pp)) * (st - 0.985) * 40.0 *
             (0.7 + 0.3 * sin(2.0 * t + 50.0 * st)) * smoothstep(0.3, 0.6, s.y);
    }
  }
  vec2 dg = (s - vent) / vec2(0.9, 0.5);
  col += vec3(0.6, 0.15, 0.03) * power * 0.35 / (1.0 + 6.0 * dot(dg, dg));

  // Ash plume leaning right as it rises.
  if (s.y > vent.y - 0.02) {
    float hgt = s.y - vent.y;
    float cx = vent.x + 0.35 * hgt * hgt + 0.02 * sin(0.15 * t + 4.0 * hgt);
    float width = 0.035 + 0.42 * hgt + 0.2 * hgt * hgt;
    float dx = (s.x - cx) / width;
    vec2 sp = vec2(0.8 * dx, 2.6 * hgt - 0.08 * t);
    vec2 sw =
        vec2(fbm(1.3 * sp + vec2(0.0, 0.03 * t), 4), fbm(1.3 * sp + vec2(3.7, -0.025 * t), 4)) -
        0.5;
    float puff = fbm(1.8 * sp + 2.4 * sw, 5);
    float shape = exp(-1.4 * dx * dx) * smoothstep(-0.02, 0.04, hgt);
    float density =
        smoothstep(0.3, 0.56, 0.9 * puff + 0.55 * shape - 0.12) * smoothstep(0.02, 0.25, shape);
    vec3 ash = vec3(0.05, 0.045, 0.048) * (0.4 + 1.5 * puff) +
               vec3(1.0, 0.3, 0.05) * exp(-4.0 * hgt) * power * (0.3 + 0.9 * puff) * 1.1 +
               vec3(0.55, 0.5, 0.75) * flash * (0.3 + puff) * exp(-1.5 * hgt) * 0.9;
    col = mix(col, ash, clamp(density, 0.0, 0.97));

    // Bolts, flickering, each with one branch.
    for (int i = 0; i < 16; i++) {
      vec4 e = slots[i];
      if (e.w <= 0.0) continue;
      float a = t - e.y;
      if (a < 0.0 || a > 0.45) continue;
      float z = e.z;
      float y0 = vent.y + 0.04 + 0.12 * rnd(z);
      float y1 = y0 + 0.08 + 0.18 * rnd(z + 1.0);
      if (s.y < y0 - 0.01 || s.y > y1 + 0.01) continue;
      float yy = (s.y - y0) / (y1 - y0);
      float up = max(s.y - vent.y, 0.0);
      float bx = vent.x + 0.35 * up * up + e.x * (0.04 + 0.3 * (s.y - vent.y)) +
                 0.06 * (fbm(vec2(30.0 * s.y, 10.0 * z), 4) - 0.5) +
                 0.008 * (vnoise(vec2(160.0 * s.y, z)) - 0.5);
      float dd = abs(s.x - bx);
      float on = smoothstep(-0.05, 0.0, yy) * smoothstep(1.05, 1.0, yy) * exp(-7.0 * a) *
                 step(fract(23.0 * a + z), 0.7);
      col += vec3(0.85, 0.85, 1.0) * (2.5 * exp(-2500.0 * dd) + 0.4 * exp(-120.0 * dd)) * on;
      float by = y0 + (y1 - y0) * (0.3 + 0.4 * rnd(z + 2.0));
      if (s.y > by - 0.07 && s.y < by) {
        float f = (by - s.y) / 0.07;
        float bx2 = bx + 0.14 * f * (rnd(z + 3.0) - 0.5) +
                    0.01 * (vnoise(vec2(120.0 * s.y, z + 5.0)) - 0.5);
        col += vec3(0.8, 0.8, 1.0) * exp(-3500.0 * abs(s.x - bx2)) * 1.6 * on * (1.0 - f);
      }
    }
  }

  // The mountain replaces everything drawn so far.
  float rh = ridge(s.x, xc);
  if (s.y < rh) {
    float d = s.x - xc;
    float depthDown = rh - s.y;
    float rock = 0.5 + 0.9 * fbm(vec2(14.0 * s.x, 22.0 * s.y), 4);
    // grooves running down the slope
    float gully = fbm(vec2(12.0 * d / max(TOP - s.y, 0.05), 3.0 * s.y), 4);
    vec3 m = vec3(0.022, 0.024, 0.034) * rock * (0.6 + 0.8 * gully) *
             (0.7 + 0.5 * smoothstep(0.0, 0.3, d));
    float nearTop = exp(-2.2 * length((s - vent) / vec2(0.5, 0.3)));
    m += vec3(0.55, 0.13, 0.03) * nearTop * power * (0.4 + 0.6 * gully) * 0.5;
    m += vec3(0.35, 0.33, 0.5) * flash * nearTop * 0.25;

    float slope = max(vent.y - s.y, 0.0);
    for (int r = 0; r < 5; r++) {
      float rf = float(r);
      float dir = (r % 2 == 0) ? 1.0 : -1.0;
      // how far down the flow has come
      float reach = 0.1 + 0.3 * rnd(rf + 3.3) + 0.03 * sin(0.05 * t + rf);
      if (slope > reach) continue;
      float spread = (0.08 + 0.3 * rnd(rf + 0.5)) * dir;
      float path = xc + 0.006 * dir + 1.4 * spread * slope +
                   (0.022 * sin(26.0 * slope + 2.3 * rf) +
                    0.06 * (fbm(vec2(9.0 * s.y, 7.0 * rf), 4) - 0.5)) *
                       min(6.0 * slope, 1.0);
      float w = 0.0025 + 0.02 * slope * (0.4 + 0.9 * vnoise(vec2(25.0 * s.y, rf))) +
                0.012 * smoothstep(reach - 0.06, reach, slope);
      float dd = abs(s.x - path);
      float tip = smoothstep(reach, reach - 0.04, slope);
      float core = 1.0 - smoothstep(0.6 * w, w, dd);
      if (core * tip > 0.0) {  // the flow itself; its glow reaches further
        float pulse = fbm(vec2(18.0 * s.y + 0.6 * t, 3.0 * rf), 3);
        float crusted = smoothstep(0.42, 0.3, fbm(vec2(30.0 * s.y + 0.15 * t, 5.0 * rf + 2.0), 3)) *
                        smoothstep(0.03, 0.12, slope);
        float T = (0.6 + 0.45 * pulse - 1.8 * slope) * tip * (1.0 - 0.7 * crusted);
        m = mix(m, 1.2 * lavaEm(T), core * tip);
      }
      m += vec3(1.0, 0.22, 0.03) * exp(-dd / (3.0 * w + 0.004)) * 0.35 * tip;
    }
    m += vec3(0.5, 0.12, 0.02) * exp(-120.0 * depthDown) * nearTop * power;
    col = m;
  }

  // Lava fountain.
  {
    vec2 d = (s - vent) / 0.05;
    if (d.y > -0.2) {
      float fb = fbm(vec2(3.0 * d.x, 2.0 * d.y - 4.0 * t), 4);
      float jet = exp(-d.x * d.x * max(2.5 + 0.5 * d.y, 1.0)) * smoothstep(-0.2, 0.2, d.y) *
                  (1.0 - smoothstep(0.5, 2.6 * power, d.y + 0.8 * fb));
      col += lavaEm(0.6 + 0.6 * fb) * jet * 2.0 * power;
    }
  }

  // Sixty bombs on ballistic arcs, cooling as they fly. None flies further sideways
  // than 0.12 × 4.4 from the vent, so pixels beyond that skip the loop.
  float acc = 0.0;
  float tsum = 0.0;
  int bombs = abs(s.x - vent.x) < 0.54 ? 60 : 0;
  for (int n = 0; n < bombs; n++) {
    float nf = float(n);
    float r1 = rnd(nf + 0.3);
    float r2 = rnd(7.3 * nf + 1.0);
    float r3 = rnd(3.1 * nf + 2.0);
    float P = 2.4 + 2.0 * r3;
    float ta = fract(t / P + r1) * P;
    if (ta < 0.12) continue;
    vec2 vel = vec2(0.24 * (r1 - 0.5), 0.12 + 0.22 * r2 * power);
    vec2 p = vent + vec2(vel.x * ta, vel.y * ta - 0.075 * ta * ta);
    float tb = ta - 0.12;
    vec2 p0 = vent + vec2(vel.x * tb, vel.y * tb - 0.075 * tb * tb);
    vec2 seg = segment(s, p0, p);
    // far from this streak: nothing to add, and no need for the landing test
    if (seg.x > 0.01) continue;
    if (p.y < ridge(p.x, xc) - 0.004) continue;  // landed
    float k = exp(-seg.x * seg.x / 3e-6) * (0.25 + 0.75 * seg.y);
    acc += k;
    tsum += k * (1.0 - 0.18 * ta);
  }
  if (acc > 1e-4) col += lavaEm(tsum / acc) * min(acc, 1.5) * 1.6;

  col += vec3(0.2, 0.055, 0.015) * exp(-18.0 * (s.y - WL)) * 0.35 * power;
  return col;
}

vec4 mainf(VOut v) {
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 s = vec2(uv.x * asp, 1.0 - uv.y);
  float xc = XC * asp;
  vec2 vent = vec2(xc, TOP - 0.01);

  float power = 0.6 + 0.5 * smoothstep(0.3, 0.75, fbm(vec2(0.2 * t, 1.0), 3));  // it breathes
  // lightning lighting up the plume
  float flash = 0.0;
  for (int i = 0; i < 16; i++) {
    vec4 e = slots[i];
    float a = t - e.y;
    if (e.w > 0.0 && a >= 0.0 && a <= 0.6)
      flash += exp(-10.0 * a) * (0.6 + 0.4 * step(fract(23.0 * a + e.z), 0.5));
  }

  float shore =
      WL + 0.006 + 0.012 * fbm(vec2(4.0 * s.x, 2.0), 4) + 0.004 * fbm(vec2(40.0 * s.x, 3.0), 2);
  vec3 col;
  if (s.y >= shore) {
    col = scene(s, t, xc, vent, power, flash);
  } else if (s.y >= WL) {
    col = vec3(0.006, 0.006, 0.009) +
          vec3(0.15, 0.04, 0.01) * power * exp(-300.0 * (shore - s.y)) * 0.3;
  } else {
    float depth = WL - s.y;
    vec2 wv = vec2(6.0 * s.x, 0.9 / (depth + 0.02) + 0.4 * t);
    float ripple = (fbm(wv, 3) - 0.5) * (0.004 + 0.08 * depth);
    vec2 m = vec2(s.x + 0.6 * ripple, WL + depth + 2.0 * ripple);
    col = scene(m, t, xc, vent, power, flash) * (0.55 - 1.2 * depth);
    // glints of the fire
    float glint = smoothstep(0.62, 0.8, fbm(vec2(30.0 * s.x, 3.0 / (depth + 0.02) - 0.6 * t), 3));
    float nv = (s.x - xc) / (0.12 + 0.6 * depth);
    col += vec3(1.0, 0.35, 0.05) * glint * exp(-nv * nv) * power * 0.25;
    col = max(col, 0.0) + vec3(0.004, 0.005, 0.009);
  }

  vec2 vq = uv - 0.5;
  col *= 1.0 - 0.45 * dot(vq, vq);
  col = 1.0 - exp(-1.3 * col);
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
