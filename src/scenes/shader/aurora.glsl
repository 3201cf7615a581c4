// Aurora over a northern lake: stars and a faint milky band, green-to-purple curtains
// above snowy mountains and a spruce forest, all mirrored in a still lake.

const float HZ = 0.2;  // the far shore, in screen heights from the bottom

// Interleaved-gradient noise: a per-pixel offset for the layer march, so the few
// layers do not show as bands.
float jitter(vec2 px) {
  return fract(52.9829189 * fract(dot(px, vec2(0.06711056, 0.00583715))));
}

// Brightness of three folded curtain bands at ground position p = (x, z).
float curtain(vec2 p, float t, float rayN) {
  float x = p.x;
  float rays = 0.6 + 0.4 * rayN;
  float sum = 0.0;
  for (int i = 0; i < 3; i++) {
    float b = float(i);
    float z0 = 4.6 + 2.2 * b + 2.6 * sin(0.28 * x + 2.1 * b + 0.09 * t) +
               1.3 * sin(0.63 * x - 0.23 * t + 4.0 * b) + 0.45 * sin(1.7 * x + 0.75 * t + 1.3 * b) +
               0.15 * sin(4.1 * x - 1.6 * t + 2.6 * b);
    float w = 0.12 + 0.1 * b;
    float dz = p.y - z0;
    float edge = exp(-dz * dz / (w * w)) + 0.25 * exp(-dz * dz / (9.0 * w * w));
    // waves of brightness sweeping along the band
    float pulse = 0.5 + 0.5 * sin(0.45 * x - 1.7 * t + 1.7 * b) * sin(0.17 * x + 0.6 * t + b);
    // whole stretches fade in and out over minutes
    float life = smoothstep(0.1, 1.1, sin(0.07 * x + 0.06 * t + 2.0 * b) +
                                          0.6 * cos(0.031 * x - 0.04 * t + b));
    sum += edge * rays * (0.35 + 0.65 * pulse) * life * (1.0 - 0.22 * b);
  }
  return sum;
}

// The curtains seen along rd, marched through 56 horizontal layers.
vec3 aurora(vec3 rd, float t, float jit) {
  if (rd.y <= 0.01) return vec3(0.0);
  // The rays run straight up, so their pattern depends on direction only.
  float ang = atan(rd.x, rd.z);
  float n1 = vnoise(vec2(60.0 * ang - 1.4 * t, 0.9 * t));
  float rayN = 0.6 * n1 * n1 + 0.4 * vnoise(vec2(160.0 * ang + 2.5 * t, 1.7 * t));
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 56; i++) {
    float x = (float(i) + jit) / 56.0;
    float h = pow(x, 1.5);  // more layers low down, where the curtain is brightest
    float weight = 1.5 * sqrt(x) * 36.0 / 56.0;
    float y = 0.7 + 4.6 * h;
    float d = y / rd.y;
    if (d > 160.0) break;
    vec2 p = vec2(rd.x * d, rd.z * d);
    float density = curtain(p, t, rayN);
    // a bright lower edge and a long fading top
    float prof = exp(-3.2 * h) * smoothstep(0.0, 0.025, h) +
                 1.3 * exp(-30.0 * h) * smoothstep(0.0, 0.01, h);
    vec3 c = mix(vec3(0.15, 1.0, 0.45), vec3(0.05, 0.9, 0.6), smoothstep(0.0, 0.25, h));
    c = mix(c, vec3(0.55, 0.25, 0.85), smoothstep(0.3, 0.75, h));
    c = mix(c, vec3(0.9, 0.2, 0.45), 0.6 * smoothstep(0.75, 1.0, h));
    sum += c * density * prof * exp(-0.025 * d) * weight;
  }
  return sum * 1.3;
}

vec3 nightSky(vec3 rd, float t) {
  vec3 col = mix(vec3(0.02, 0.035, 0.07), vec3(0.004, 0.006, 0.02), smoothstep(0.0, 0.7, rd.y));
  float th = atan(rd.x, rd.z);
  float ph = asin(clamp(rd.y, -1.0, 1.0));
  for (int l = 0; l < 2; l++) {
    float sc = l == 0 ? 260.0 : 100.0;
    float thr = l == 0 ? 0.9 : 0.982;
    float brightness = l == 0 ? 0.9 : 2.5;
    vec2 g = vec2(th, ph) * sc / 3.1416;
    vec2 c = floor(g);
    float h = hash12(c + 17.0 * float(l));
    if (h > thr) {
      // one star somewhere in the middle of its cell, twinkling
      vec2 q = fract(g) - 0.2 - 0.6 * hash22(c + 5.0);
      col += vec3(0.85, 0.9, 1.0) * exp(-200.0 * dot(q, q)) * (h - thr) / (1.0 - thr) *
             brightness * (0.75 + 0.25 * sin(1.7 * t + 90.0 * h));
    }
  }
  // a milky band tilted across the sky
  float band = (ph - 0.6 + 0.3 * th) / 0.25;
  col += vec3(0.06, 0.06, 0.1) * fbm(vec2(2.0 * th, 5.0 * ph) + 3.0, 5) * exp(-band * band) * 0.6;
  return col;
}

// Height of the mountain outline: ridged noise.
float mountains(float x) {
  float r = 1.0 - abs(2.0 * fbm(vec2(1.1 * x, 0.3), 5) - 1.0);
  return 0.215 + 0.17 * r * r * (0.5 + 0.7 * fbm(vec2(0.5 * x + 3.0, 0.7), 3));
}

// Top of the spruce forest at s: one narrow, jagged cone per cell of width 1/90.
float forest(vec2 s) {
  float best = 0.2 + 0.012 * fbm(vec2(6.0 * s.x, 0.0), 3);
  float shoreTop = best;
  for (int k = -1; k <= 1; k++) {
    float cell = floor(90.0 * s.x) + float(k);
    float cx = (cell + 0.2 + 0.6 * hash12(vec2(cell, 1.0))) / 90.0;
    float th = 0.025 + 0.04 * hash12(vec2(cell, 2.0)) * (0.6 + 0.8 * fbm(vec2(3.0 * cx, 4.0), 3));
    float yy = (s.y - shoreTop) / th;
    if (yy < 0.0 || yy > 1.0) continue;
    float halfWidth = (1.0 - yy) * th * 0.28 * (0.75 + 0.25 * sin(40.0 * yy + cell));
    if (abs(s.x - cx) < halfWidth + 0.0006) best = max(best, s.y + 0.001);
  }
  return best;
}

vec4 mainf(VOut v) {
  vec2 px = v.pos.xy;
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = px / surface.xy;
  vec2 s = vec2(uv.x * asp, 1.0 - uv.y);
  vec3 rd = normalize(vec3((uv.x - 0.5) * asp, s.y - HZ, 1.1));
  // the aurora's green light on the ground, breathing slowly
  vec3 glowTint = vec3(0.05, 0.28, 0.14) * (0.7 + 0.3 * sin(0.3 * t));
  vec3 col;
  if (s.y > HZ) {
    float mh = mountains(s.x);
    if (s.y < forest(s)) {
      col = vec3(0.004, 0.006, 0.008) + glowTint * 0.01;
    } else if (s.y < mh) {
      float snow = smoothstep(0.35, 0.75, fbm(vec2(18.0 * s.x, 30.0 * s.y), 5) + (s.y - 0.24) * 4.0);
      col = mix(vec3(0.01, 0.014, 0.025), vec3(0.07, 0.09, 0.13), snow) + glowTint * snow * 0.3;
      col = mix(col, vec3(0.02, 0.03, 0.05), smoothstep(0.24, 0.2, s.y) * 0.5);  // haze at the foot
    } else {
      col = nightSky(rd, t) + aurora(rd, t, jitter(px));
    }
  } else {
    float depth = HZ - s.y;
    vec2 wv = vec2(8.0 * s.x, 0.6 / (depth + 0.015) + 0.25 * t);
    float rip = (fbm(wv, 3) - 0.5) * (0.002 + 0.03 * depth);
    // the reflection is stretched 2.2 times vertically
    vec2 m = vec2(s.x + rip, HZ + 2.2 * depth + 3.0 * rip);
    vec3 mrd = normalize(vec3((m.x / asp - 0.5) * asp, m.y - HZ, 1.1));
    col = (nightSky(mrd, t) + aurora(mrd, t, jitter(px + 3.0))) * 0.6;
    if (m.y < mountains(m.x)) col = vec3(0.01, 0.014, 0.025) * 0.7;
    if (m.y < forest(m)) col = vec3(0.003, 0.004, 0.006);
    // snow on the near shore
    float shore = 0.03 + 0.02 * fbm(vec2(3.0 * s.x, 0.5), 4);
    if (s.y < shore) col = vec3(0.05, 0.06, 0.08) * (0.7 + 0.5 * fbm(80.0 * s, 3)) + glowTint * 0.2;
  }
  col *= 1.0 - 0.4 * dot(uv - 0.5, uv - 0.5);  // vignette
  col = 1.0 - exp(-1.4 * col);
  return vec4(col * frame.w + dither(px), 1.0);
}
