// A sunny bamboo grove on a slope: hazy rows of distant culms, a floor of fallen
// leaves, and the grove's shoots and culms drawn with depth. slots[0..63]: one shoot or
// culm each (x as a fraction of the width, depth z, age, kind + seed), farthest first;
// a negative age is a felled culm falling for -age seconds. slots[66].y: the signboard;
// record: the basket of dug shoots.

const float HZG = 0.36;  // where the ground meets the haze
const vec3 FOG = vec3(0.62, 0.72, 0.48);

float gBaseY(float z) {
  return HZG - 0.33 * z;
}

float gScale(float z) {
  return 0.3 + 0.7 * z;
}

vec3 groveBackground(vec2 s, float aspect, float t) {
  vec3 col = mix(vec3(0.5, 0.62, 0.38), vec3(0.8, 0.86, 0.62), smoothstep(0.35, 1.0, s.y));
  col += vec3(0.15, 0.15, 0.08) * smoothstep(0.55, 0.8, fbm(vec2(3.0 * s.x, 2.0 * s.y) + 0.01 * t, 4)) *
         smoothstep(0.5, 1.0, s.y);

  // Three rows of distant culms, the farthest first.
  for (int l = 0; l < 3; l++) {
    float fl = float(l);
    float cw = 0.03 + 0.025 * fl;
    float top = HZG + 0.012 - 0.012 * fl;
    if (s.y < top) continue;
    float gx = s.x / cw + 7.3 * fl;
    float h = hash12(vec2(floor(gx), fl + 1.0));
    if (h < 0.55) continue;
    float w = (0.0018 + 0.0024 * fl) * (0.7 + 0.6 * h) / cw;
    float sway = 0.002 * sin(0.4 * t + 6.0 * h) * (s.y - HZG) / cw;
    float dx = abs(fract(gx) - 0.5 - (h - 0.5) * 0.5 - sway);
    if (dx >= w) continue;
    vec3 c = vec3(0.3, 0.45, 0.18) * (0.75 + 0.35 * (1.0 - dx / w));
    float period = 0.05 + 0.02 * fl;
    float node = abs(fract((s.y + 0.37 * h) / period) - 0.5) * 2.0;
    c *= 1.0 - 0.3 * smoothstep(0.9, 1.0, node);
    float amount = 0.2 + 0.2 * fl;
    col = mix(col, c, amount * smoothstep(1.0, 0.7, dx / w));
  }

  // Canopy.
  col = mix(col, vec3(0.35, 0.5, 0.22),
            0.6 * smoothstep(0.45, 0.75, fbm(vec2(6.0 * s.x, 4.0 * s.y) + vec2(0.02 * t, 0.0), 5)) *
                smoothstep(0.6, 1.0, s.y));

  // Ground of fallen leaves with dappled sun.
  for (int once = 0; once < (s.y < HZG + 0.015 ? 1 : 0); once++) {
    float d = max(HZG - s.y, 0.0);
    float gy = 1.0 / (d + 0.05);
    vec3 gc = mix(vec3(0.34, 0.26, 0.15), vec3(0.52, 0.41, 0.24), fbm(vec2(70.0 * s.x, 12.0 * gy), 4));
    gc = mix(gc, vec3(0.66, 0.56, 0.34), 0.7 * smoothstep(0.55, 0.75, fbm(vec2(160.0 * s.x, 5.0 * gy) + 3.0, 3)));
    gc = mix(gc, vec3(0.22, 0.16, 0.09), 0.4 * smoothstep(0.62, 0.8, fbm(vec2(30.0 * s.x, 4.0 * gy) + 9.0, 3)));
    gc *= 0.75 + 0.45 * smoothstep(0.6, 0.72, fbm(vec2(16.0 * s.x + 0.01 * t, 2.5 * gy), 3));
    gc = mix(gc, col, 0.7 * smoothstep(HZG - 0.04, HZG + 0.01, s.y));
    col = mix(col, gc, smoothstep(HZG + 0.015, HZG - 0.005, s.y));
  }
  return col;
}

// Paints one part of a culm: fogged by distance and faded while it falls.
void part(inout vec3 col, float sd, vec3 c, float alpha, float fog, float fade) {
  put(col, sd, mix(c, FOG, fog), alpha * fade);
}

// Thickness of each kind, relative to moso.
float thickness(int kind) {
  return kind == 1 ? 0.78 : kind == 2 ? 0.68 : kind == 3 ? 0.85 : kind == 4 ? 1.05 : 1.0;
}

// Tortoise-shell bamboo: the internode count below height y, with internodes up to
// 45 % shorter in the lowest part (the integral of 1 / internode length).
float tortoiseNodes(float y, float k, float inl) {
  float a = 0.3 * k;
  float b = 0.55 * k;
  float z;  // the integral of the zig-zag strength up to y
  if (y <= a) {
    z = y;
  } else if (y < b) {
    float x = (y - a) / (b - a);
    z = a + (b - a) * (x - x * x * x + 0.5 * x * x * x * x);
  } else {
    z = a + 0.5 * (b - a);
  }
  return (y + (0.45 / 0.55) * z) / inl;
}

vec3 culmColour(int kind, float seed, float g) {
  vec3 green = mix(vec3(0.24, 0.42, 0.12), vec3(0.42, 0.56, 0.2), seed);
  if (seed > 0.77) green = mix(green, vec3(0.62, 0.58, 0.3), 0.5);
  if (kind == 1) return mix(vec3(0.3, 0.5, 0.16), vec3(0.46, 0.62, 0.24), seed);
  if (kind == 2) return mix(green, vec3(0.08, 0.06, 0.07), smoothstep(0.45, 1.0, g));
  if (kind == 3) return vec3(0.86, 0.7, 0.26);
  return green;
}

void shoot(inout vec3 col, vec2 p, vec2 foot, float k, float age, int kind, float seed, float fog, float fade) {
  float grow = smoothstep(0.0, 1.0, min(age, 1.0));
  float h = 0.14 * k * (0.15 + 0.85 * grow);
  float w0 = 0.034 * k * (0.5 + 0.5 * grow);

  // A mound of soil pushed up around it.
  float mound = sdEll(p - foot - vec2(0.0, 0.004 * k), vec2(1.7 * w0, 0.011 * k));
  if (mound < 0.01) part(col, mound, vec3(0.3, 0.21, 0.11), 0.7, fog, fade);

  float y = (p.y - foot.y) / h;
  float yc = clamp(y, 0.0, 1.0);
  float cx = foot.x + (seed - 0.5) * 0.15 * h * yc;
  float hw = w0 * pow(1.0 - yc, 0.75) * (1.0 + 0.06 * sin(22.0 * yc));
  float sd = max(abs(p.x - cx) - hw, max(foot.y - p.y, p.y - foot.y - h));
  if (sd > 0.01) return;

  float u = clamp((p.x - cx) / max(hw, 1e-5), -1.0, 1.0);
  vec3 c = mix(vec3(0.34, 0.2, 0.09), vec3(0.55, 0.38, 0.18), fbm(vec2(3.0 * u + 9.0 * seed, 14.0 * yc), 3));
  if (kind == 2) c *= vec3(0.6, 0.55, 0.6);
  if (kind == 3) c = mix(c, vec3(0.7, 0.56, 0.22), 0.4);
  if (kind == 0) c *= 1.0 - 0.3 * smoothstep(0.55, 0.75, vnoise(vec2(6.0 * u, 40.0 * yc) + 13.0 * seed));
  // Overlapping sheaths, six over the height, staggered between the two sides.
  float band = fract(6.0 * yc + (u > 0.0 ? 0.5 : 0.0));
  c *= mix(0.72, 1.1, band);
  c *= 0.6 + 0.4 * sqrt(1.0 - u * u);
  c = mix(c, vec3(0.72, 0.7, 0.36), smoothstep(0.72, 0.86, yc));
  part(col, sd, c, 1.0, fog, fade);
}

void culm(inout vec3 col, vec2 p, vec2 foot, float k, float z, float age, int kind, float seed, float t,
          float fog, float fade) {
  float g = smoothstep(2.0, 3.0, age);
  float H = mix(0.14 * k, 1.7 * k, pow(g, 1.3));
  float y = p.y - foot.y;
  if (y > H + 0.1 * k) return;
  float hw0 = 0.016 * k * thickness(kind) * mix(0.7, 1.0, g);
  float inl = 0.055 * k * (0.85 + 0.3 * seed) * (kind == 1 ? 1.25 : 1.0);
  float swayA = (0.006 + 0.012 * z) * sin(0.5 * t + 6.28 * seed) * g;

  // Branches and leaves, behind the culm.
  float strength = smoothstep(0.5, 1.0, g);
  if (strength > 0.0) {
    float lo = max(0.32 * k, 0.4 * H);
    float hi = 0.95 * H;
    // Nodes near this height only: a twig rises a little, its leaves hang below it.
    float yFrom = max(lo, y - 0.05 * k);
    float yTo = min(hi, y + 0.1 * k);
    // Above the tortoise-shell zig-zag every kind has evenly spaced nodes; the
    // tortoise-shell offset moves them to where the culm's own nodes are.
    float shift = kind == 4 ? (0.45 / 0.55) * (0.3 * k + 0.125 * k) : 0.0;
    if (kind == 4) yFrom = max(yFrom, 0.55 * k);
    float n0 = ceil((yFrom + shift) / inl);
    float n1 = floor((yTo + shift) / inl);
    for (float n = n0; n <= n1; n += 1.0) {
      float ny = n * inl - shift;
      float side = mod(n, 2.0) < 0.5 ? 1.0 : -1.0;
      float sw = swayA * pow(min(ny / k, 2.0), 2.0);
      vec2 base = foot + vec2(sw, ny);
      vec2 tdir = normalize(vec2(side * 0.85, 0.5));
      float tlen = 0.065 * k * (0.8 + 0.4 * rnd(n + 9.0 * seed));
      vec2 tip = base + tdir * tlen;
      float twig = sdCap(p, base, tip, 0.0018 * k, 0.0012 * k);
      if (twig < 0.01) part(col, twig, vec3(0.3, 0.38, 0.15), strength, fog, fade);
      for (int m = 0; m < 4; m++) {
        float fm = float(m);
        vec2 at = base + tdir * tlen * (0.4 + 0.2 * fm);
        float a = side * (-0.35 - 0.55 * rnd(3.0 * n + fm + seed)) + 0.08 * sin(2.0 * t + n + fm + 9.0 * seed);
        vec2 ld = normalize(vec2(side * abs(cos(a)), -abs(sin(a)) + 0.15));
        float ll = 0.035 * k * (0.8 + 0.4 * rnd(n + 5.0 * fm));
        vec2 d = p - at;
        float along = dot(d, ld) / ll;
        float acr = dot(d, vec2(-ld.y, ld.x));
        float pos = clamp(along, 0.0, 1.0);
        float lw = 0.0055 * k * pow(sin(PI * pos), 0.8);
        float leaf = max(abs(acr) - lw, max(-along, along - 1.0) * ll);
        if (leaf < 0.01) {
          vec3 lc = mix(vec3(0.26, 0.46, 0.12), vec3(0.42, 0.6, 0.2), rnd(n + fm));
          lc *= 1.0 - 0.25 * smoothstep(0.2, 0.0, abs(acr) / max(lw, 1e-5));  // midrib
          part(col, leaf, lc, strength, fog, fade);
        }
      }
    }
  }

  // The culm itself.
  float yc = clamp(y, 0.0, H);
  float cx = foot.x + swayA * pow(min(yc / k, 2.0), 2.0);
  float hw = hw0 * (1.0 - 0.18 * clamp(yc / (1.7 * k), 0.0, 1.0));
  if (g < 0.98) {
    float tl = 0.07 * k * (1.0 - g) + 0.002;
    hw *= clamp((H - yc) / tl, 0.0, 1.0);  // a sheathed point while it grows
  }
  float u = clamp((p.x - cx) / max(hw, 1e-5), -1.0, 1.0);

  // Nodes; tortoise-shell ones are short, slanting and bulging low down.
  float zig = kind == 4 ? smoothstep(0.55 * k, 0.3 * k, yc) : 0.0;
  float nodes = kind == 4 ? tortoiseNodes(yc, k, inl) : yc / inl;
  if (zig > 0.0) {
    float alt = mod(floor(nodes), 2.0) < 0.5 ? 1.0 : -1.0;
    nodes = tortoiseNodes(clamp(yc + 0.8 * u * hw * zig * alt, 0.0, H), k, inl);
  }
  float fn = fract(nodes);
  float bulge = zig * sin(PI * fn);
  hw *= 1.0 + 0.22 * bulge;

  float sd = max(abs(p.x - cx) - hw, max(foot.y - p.y, y - H));
  if (sd > 0.01) return;
  u = clamp((p.x - cx) / max(hw, 1e-5), -1.0, 1.0);

  vec3 c = culmColour(kind, seed, g);
  if (kind == 3) {
    // A green groove stripe changing sides at every node.
    float sideU = mod(floor(nodes), 2.0) < 0.5 ? 0.35 : -0.35;
    c = mix(c, vec3(0.3, 0.5, 0.16), smoothstep(0.14, 0.07, abs(u - sideU)));
  }
  c *= 1.0 + 0.12 * bulge;
  c *= 0.5 + 0.5 * sqrt(1.0 - u * u) * (0.85 - 0.15 * u);
  c += vec3(0.22, 0.28, 0.14) * 0.6 * exp(-pow((u + 0.4) / 0.18, 2.0));
  float nodeDist = min(fn, 1.0 - fn) * inl;
  c = mix(c, c * 0.55, 0.8 * smoothstep(0.035 * inl + 0.0008, 0.035 * inl, nodeDist) * step(0.5, nodes));
  if (kind == 1) {
    float ring = abs(fn - 0.06) * inl;
    c = mix(c, c * 0.7, 0.6 * smoothstep(0.02 * inl, 0.005 * inl, ring));
  }
  c = mix(c, c * 1.1 + vec3(0.08, 0.08, 0.06), 0.6 * smoothstep(0.86, 0.9, fn) * smoothstep(0.96, 0.92, fn));
  c *= 0.95 + 0.05 * sin(20.0 * u);
  // Sheaths still clinging low down on a young culm.
  float sheathTop = H * (1.0 - smoothstep(2.15, 2.95, age));
  if (yc < sheathTop + 0.01 * k * (vnoise(vec2(40.0 * u, seed * 20.0)) - 0.5)) {
    vec3 sc = vec3(0.42, 0.28, 0.13) * (0.8 + 0.35 * fbm(vec2(4.0 * u, 60.0 * yc / k) + 5.0 * seed, 3));
    c = sc * (0.6 + 0.4 * sqrt(1.0 - u * u));
  }
  part(col, sd, c, 1.0, fog, fade);
}

// Whether culm e can paint s at all.
bool nearCulm(vec2 s, float aspect, vec4 e) {
  float k = gScale(e.y);
  vec2 foot = vec2(e.x * aspect, gBaseY(e.y));
  if (e.z < 0.0) {
    // Falling: anywhere it can swing to while it still shows.
    return -e.z < 1.7 && length(s - foot) < 1.85 * k + 0.12 * k + 0.02;
  }
  float top = e.z < 2.0 ? 0.16 * k : mix(0.14 * k, 1.7 * k, pow(smoothstep(2.0, 3.0, e.z), 1.3)) + 0.1 * k;
  return abs(s.x - foot.x) <= 0.12 * k + 0.02 && s.y >= foot.y - 0.03 * k && s.y <= foot.y + top;
}

void bamboo(inout vec3 col, vec2 s, float aspect, float t, vec4 e) {
  float z = e.y;
  float k = gScale(z);
  int kind = int(floor(e.w));
  float seed = fract(e.w);
  vec2 foot = vec2(e.x * aspect, gBaseY(z));
  float age = e.z;
  float fall = 0.0;
  vec2 p = s;
  if (age < 0.0) {
    // Felled: topples about the foot, accelerating, and fades.
    fall = -age;
    age = 3.0;
    float a = min(1.1 * fall * fall, 1.5);
    p = foot + rot(s - foot, seed > 0.5 ? a : -a);
  }
  if (abs(p.x - foot.x) > 0.12 * k + 0.02 || p.y < foot.y - 0.03 * k) return;
  float fade = 1.0 - smoothstep(0.9, 1.7, fall);
  if (fade <= 0.0) return;
  float fog = 0.45 * (1.0 - z);
  if (age < 2.0) {
    shoot(col, p, foot, k, age, kind, seed, fog, fade);
  } else {
    culm(col, p, foot, k, z, age, kind, seed, t, fog, fade);
  }
}

vec4 mainf(VOut v) {
  float aspect = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 s = vec2(uv.x * aspect, 1.0 - uv.y);

  vec3 col = groveBackground(s, aspect, t);
  // The culms that can reach this pixel, farthest first (the packed slots have no gaps).
  const int NEAR = 16;
  int near[NEAR];
  int nc = 0;
  for (int k = 0; k < 64; k++) {
    vec4 e = slots[k];
    if (e.w <= 0.0) break;
    if (nearCulm(s, aspect, e)) {
      near[nc % NEAR] = k;  // past NEAR the farther ones give way
      nc++;
    }
  }
  for (int i = max(nc - NEAR, 0); i < nc; i++) bamboo(col, s, aspect, t, slots[near[i % NEAR]]);
  signs(col, s, aspect, t, slots[66]);
  basket(col, s, aspect, t, record, 1);

  // Sun shafts through the canopy.
  vec2 dir = normalize(vec2(0.3, -1.0));
  vec2 rel = s - vec2(0.3 * aspect, 1.1);
  float across = abs(rel.x * dir.y - rel.y * dir.x);
  col += vec3(0.55, 0.55, 0.4) * smoothstep(0.62, 0.9, fbm(vec2(6.0 * across, 0.02 * t), 3)) *
         smoothstep(0.2, 0.9, s.y) * 0.08;

  vec2 c = uv - 0.5;
  col *= 1.0 - 0.45 * dot(c, c);
  col = 1.0 - exp(-1.5 * col);
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
