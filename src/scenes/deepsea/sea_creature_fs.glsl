// Every creature kind drawn inside its quad from the shape coordinate, the time
// and the instance's own values: glowing bodies for the gelatinous animals,
// filled silhouettes for the sharks, whales and the submersible.
in vec2 shape;
in vec4 tint;
flat in int kind;
flat in float phase;
flat in float facing;
out vec4 fragColor;

vec3 C = vec3(0.0);  // colour sum
float Al = 0.0;      // alpha sum

void add(vec3 col, float amount) {
  C += col * amount;
  Al += amount;
}
// A highlight that lights without making the fragment opaque.
void addW(vec3 col, float amount, float alphaWeight) {
  C += col * amount;
  Al += amount * alphaWeight;
}

float rnd(float n) {
  return fract(sin(12.9898 * n) * 43758.5453);
}
vec3 rainbow(float h) {
  return clamp(abs(mod(6.0 * h + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
}
// smoothstep that also runs downhill (a > b).
float ss(float a, float b, float x) {
  float t = clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
float sdTri(vec2 p, vec2 a, vec2 b, vec2 c) {
  vec2 e0 = b - a, e1 = c - b, e2 = a - c;
  vec2 v0 = p - a, v1 = p - b, v2 = p - c;
  vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  float s = sign(e0.x * e2.y - e0.y * e2.x);
  vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                   vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
               vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}
float sdRBox(vec2 p, vec2 c, vec2 h, float r) {
  vec2 d = abs(p - c) - h + r;
  return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}
float smin(float a, float b, float k) {
  float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return mix(b, a, h) - k * h * (1.0 - h);
}
float segDist(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
  return length(pa - ba * h);
}
// A line of width a…b around distance 0.
float line(float a, float b, float d) {
  return 1.0 - smoothstep(a, b, d);
}
// The anti-aliased inside of a signed distance.
float fill(float s) {
  float e = max(1.2 * fwidth(s), 1e-5);
  return 1.0 - smoothstep(-e, e, s);
}
float glow(vec2 p, vec2 c, float w1, float k1, float w2, float k2) {
  vec2 d = p - c;
  float d2 = dot(d, d);
  return w1 * exp(-k1 * d2) + w2 * exp(-k2 * d2);
}
float sq(vec2 d) {
  return dot(d, d);
}

void jellyfish(vec2 p, float t, vec3 col) {
  float s = sin(1.3 * t);
  vec2 b = (p - vec2(0.0, 0.95)) / vec2(0.62 * (1.0 + 0.07 * s), 0.5 * (1.0 - 0.06 * s));
  float e = length(b);
  float inside = (1.0 - smoothstep(0.95, 1.03, e)) * smoothstep(-0.35, -0.2, b.y);
  float rim = smoothstep(0.65, 1.0, e) * inside;
  add(mix(col, vec3(1.0), 0.35 * rim), inside * (0.08 + 0.5 * rim) + 0.12 * exp(-1.5 * e * e));
  if (p.y >= 0.9) return;
  float below = 0.9 - p.y;
  float tentacles = 0.0;
  for (int i = 0; i < 7; i++) {
    float j = float(i);
    float x0 = -0.45 + 0.15 * j + 0.08 * sin(4.5 * p.y + 1.6 * t + 1.7 * j) * below;
    float w = 0.016 + 0.006 * below;
    float end = -1.0 - 0.6 * rnd(j + 7.0 * phase);
    tentacles += (1.0 - smoothstep(w, 2.5 * w, abs(p.x - x0))) * smoothstep(end, 0.75, p.y);
  }
  float arm = line(0.03, 0.09, abs(p.x - 0.1 * sin(3.0 * p.y + t))) * smoothstep(-0.4, 0.6, p.y);
  add(col, min(0.4 * tentacles + 0.35 * arm, 1.0));
}

void combJelly(vec2 p, float t, vec3 col) {
  float e = length(p / vec2(0.5, 0.92));
  float inside = 1.0 - smoothstep(0.95, 1.03, e);
  float yn = p.y / 0.92;
  float xn = p.x / (0.5 * sqrt(max(1.0 - yn * yn, 0.01)));
  float rows = pow(abs(sin(4.712 * xn)), 14.0) * ss(0.92, 0.6, abs(p.y));
  float beat = 0.5 + 0.5 * sin(16.0 * p.y - 6.0 * t);  // light running along the combs
  add(rainbow(fract(0.8 * p.y - 0.5 * t + 0.1 * xn)), inside * rows * beat * 0.8);
  add(col, 0.07 * inside + 0.05 * exp(-2.0 * e * e));
}

void planktonCloud(vec2 p, float t, vec3 col) {
  for (int i = 0; i < 16; i++) {
    float j = float(i);
    vec2 c = (vec2(rnd(j + 13.0 * phase), rnd(1.7 * j + 29.0 * phase)) - 0.5) * 1.5;
    float flicker = 0.4 + 0.6 * (0.5 + 0.5 * sin(t * (3.0 + 4.0 * rnd(j)) + j));
    add(col, glow(p, c, 0.9, 900.0, 0.10, 60.0) * flicker);
  }
}

void siphonophore(vec2 p, float t, vec3 col) {
  float yc = 0.18 * sin(3.0 * p.x + 0.4 * t);
  float stem = line(0.006, 0.02, abs(p.y - yc)) * (1.0 - smoothstep(0.85, 0.97, abs(p.x)));
  add(col, stem * 0.12);
  vec3 bead = mix(col, vec3(1.0), 0.3);
  for (int i = 0; i < 15; i++) {
    float j = float(i);
    float bx = -0.86 + 0.123 * j;
    vec2 c = vec2(bx, 0.18 * sin(3.0 * bx + 0.4 * t));
    float pulse = 0.5 + 0.5 * sin(0.7 * j - 1.8 * t);  // travels along the chain
    add(bead, glow(p, c, 0.9, 1400.0, 0.14, 110.0) * (0.35 + 0.65 * pulse * pulse));
  }
}

void anglerfish(vec2 q, float t, vec3 col) {
  vec2 lure = vec2(-0.86, 0.5 + 0.03 * sin(0.6 * t));
  float g = 0.7 + 0.3 * sin(0.8 * t);
  float lit = exp(-2.0 * sq(q - lure));

  float body = 1.0 - smoothstep(0.92, 1.0, length((q - vec2(0.12, -0.1)) / vec2(0.62, 0.48)));
  if (q.x < -0.2)
    body *= smoothstep(0.03, 0.05, abs(q.y + 0.18 + 0.25 * (q.x + 0.5)));  // the gape
  float tail = fill(max(max(0.68 - q.x, q.x - 0.98), abs(q.y + 0.1) - 0.9 * (q.x - 0.64)));
  // Almost invisible but where its own lure lights it.
  add(vec3(0.45, 0.55, 0.6), (body + 0.8 * tail) * (0.05 + 0.45 * lit) * 0.6);

  float stalk = min(segDist(q, vec2(-0.3, 0.32), vec2(-0.62, 0.62)),
                    segDist(q, vec2(-0.62, 0.62), lure));
  add(vec3(0.4, 0.5, 0.55), line(0.008, 0.02, stalk) * 0.25);

  float dl = sq(q - lure);
  add(mix(col, vec3(1.0), 0.4), (exp(-1500.0 * dl) + 0.25 * exp(-40.0 * dl)) * g);
  add(vec3(0.8, 0.9, 1.0), 0.35 * exp(-2500.0 * sq(q - vec2(-0.3, 0.12))) * (0.3 + lit));
}

void bubble(vec2 p, vec3 col) {
  float d = length(p);
  float disc = 1.0 - smoothstep(0.95, 1.03, d);
  float ring = smoothstep(0.7, 0.95, d) * disc;
  float highlight = exp(-30.0 * sq(p - vec2(-0.35, 0.4)));
  add(col, 0.4 * ring + 0.6 * highlight + 0.05 * disc);
}

void lanternfish(vec2 q, vec3 col) {
  float body = 1.0 - smoothstep(0.9, 1.05, length(q / vec2(0.72, 0.27)));
  float tail = fill(max(max(0.6 - q.x, q.x - 0.98), abs(q.y) - 0.75 * (q.x - 0.56)));
  add(col * 0.25, (body + tail) * 0.16);
  for (int i = 0; i < 7; i++) {
    float j = float(i);
    add(col, glow(q, vec2(-0.48 + 0.16 * j, -0.17 + 0.02 * sin(j)), 0.95, 3000.0, 0.08, 200.0));
  }
  add(vec3(0.7, 0.85, 1.0), 0.5 * exp(-900.0 * sq(q - vec2(-0.52, 0.05))));
}

float squidTaper(float y) {
  return 1.0 - 0.55 * smoothstep(0.0, 0.85, y);
}

void fireflySquid(vec2 p, float t) {
  float taper = squidTaper(p.y);
  float mantle =
      1.0 - smoothstep(0.92, 1.05, length((p - vec2(0.0, 0.25)) / vec2(0.32 * taper, 0.62)));
  float fins =
      0.8 * fill(sdTri(vec2(abs(p.x), p.y), vec2(0.0, 0.88), vec2(0.0, 0.5), vec2(0.3, 0.6)));
  float head = 1.0 - smoothstep(0.92, 1.05, length((p - vec2(0.0, -0.42)) / vec2(0.26, 0.15)));
  float arms = 0.0;
  if (p.y < -0.45) {
    for (int i = 0; i < 6; i++) {
      float j = float(i);
      float x0 = -0.15 + 0.06 * j;
      float cx = x0 * (1.0 + (-0.5 - p.y) * 1.6) +
                 0.05 * sin(7.0 * p.y + 2.2 * t + j) * (-0.45 - p.y);
      arms = max(arms, line(0.012, 0.03, abs(p.x - cx)));
    }
    arms *= ss(-1.0, -0.6, p.y);
  }
  add(vec3(0.45, 0.4, 0.5), max(max(mantle, fins), max(head, arms)) * 0.16);

  for (int i = 0; i < 22; i++) {
    float j = float(i);
    float py = rnd(7.3 * j + phase) * 1.3 - 0.45;
    vec2 c = vec2((rnd(3.1 * j + phase) - 0.5) * 0.5 * squidTaper(py), py);
    float tw = 0.5 + 0.5 * sin(t * (1.5 + 3.0 * rnd(j)) + 2.1 * j);
    add(vec3(0.3, 0.65, 1.0), glow(p, c, 1.0, 2500.0, 0.16, 180.0) * (0.3 + 0.7 * tw * tw * tw));
  }
  for (int i = 0; i < 3; i++) {
    float j = float(i);
    vec2 c = vec2(-0.08 + 0.08 * j + 0.03 * sin(2.0 * t + j), -0.92);
    add(vec3(0.35, 0.7, 1.0), glow(p, c, 0.9, 1500.0, 0.2, 60.0));
  }
  add(vec3(0.8, 0.9, 1.0), 0.6 * exp(-2500.0 * sq(p - vec2(0.11, -0.42))));
  add(vec3(0.8, 0.9, 1.0), 0.6 * exp(-2500.0 * sq(p - vec2(-0.11, -0.42))));
}

// A tapering body around a bending centre line; below it `belly` × as deep.
float fishBody(vec2 q, float yc, float th, float belly, float front, float back) {
  float d = q.y > yc ? q.y - yc - th : yc - q.y - belly * th;
  return max(d, max(front - q.x, q.x - back));
}

void deepSeaShark(vec2 q, float t) {
  float b = sin(1.4 * t);
  float s = clamp((q.x + 1.0) / 1.62, 0.0, 1.0);
  float yc = -0.02 + 0.04 * (1.0 - s) + 0.015 * b * s * s;
  float th = 0.5 * pow(s, 0.62) * pow(1.0 - s, 0.95);
  float sh = fishBody(q, yc, th, 0.8, -1.0, 0.62);
  float top = 0.5 * pow(0.53, 0.62) * pow(0.47, 0.95) - 0.005;
  sh = min(sh, sdTri(q, vec2(-0.26, top - 0.03), vec2(0.0, top - 0.05), vec2(0.02, top + 0.17)));
  sh = min(sh, sdTri(q, vec2(0.34, yc + 0.06), vec2(0.44, yc + 0.045), vec2(0.45, yc + 0.11)));
  sh = min(sh, sdTri(q, vec2(-0.5, yc - 0.1), vec2(-0.32, yc - 0.11), vec2(-0.2, yc - 0.27)));
  float ty = yc + 0.015 * b;
  sh = min(sh, sdTri(q, vec2(0.54, ty + 0.06), vec2(0.64, ty - 0.04),
                     vec2(0.99, ty + 0.36 + 0.03 * b)));
  sh = min(sh, sdTri(q, vec2(0.56, ty - 0.01), vec2(0.64, ty - 0.05),
                     vec2(0.84, ty - 0.24 - 0.02 * b)));
  float f = fill(sh);

  float rel = q.y - yc;
  float rim = line(0.0, 0.03, abs(sh)) * smoothstep(-0.1, 0.2, rel);
  vec3 skin = vec3(0.16, 0.21, 0.25) * (0.35 + 0.65 * smoothstep(-0.25, 0.25, rel)) +
              vec3(0.25, 0.35, 0.4) * rim * 0.6;
  float gills = 0.0;
  for (int i = 0; i < 5; i++) {
    float gx = -0.66 + 0.028 * float(i) + 0.12 * rel;
    gills = max(gills, line(0.002, 0.007, abs(q.x - gx)));
  }
  gills *= 1.0 - smoothstep(0.03, 0.07, abs(rel + 0.01));
  skin *= 1.0 - 0.18 * gills;
  if (q.x >= -0.9 && q.x <= -0.72)
    skin *= 1.0 - 0.5 * line(0.002, 0.007, abs(q.y - (yc - 0.055 + 0.12 * (q.x + 0.82))));
  add(skin, f * 0.96);

  vec2 e = q - vec2(-0.8, yc + 0.02);
  addW(vec3(0.45, 1.0, 0.75), 0.9 * exp(-9000.0 * sq(e)) + 0.12 * exp(-700.0 * sq(e)), 0.5);
}

void whaleShark(vec2 q, float t) {
  float b = sin(0.7 * t);
  float s = clamp((q.x + 1.0) / 1.64, 0.0, 1.0);
  float yc = 0.01 * b * s * s;
  float th = 0.42 * pow(s, 0.32) * pow(1.0 - s, 1.05);
  float sh = fishBody(q, yc, th, 0.85, -1.0, 0.64);
  float top = 0.42 * pow(0.48, 0.32) * pow(0.52, 1.05);
  sh = min(sh, sdTri(q, vec2(-0.05, top - 0.03), vec2(0.18, top - 0.08), vec2(0.16, top + 0.14)));
  sh = min(sh, sdTri(q, vec2(-0.56, -0.11), vec2(-0.4, -0.13), vec2(-0.3, -0.29)));
  float ty = yc + 0.012 * b;
  sh = min(sh, sdTri(q, vec2(0.56, ty + 0.04), vec2(0.66, ty - 0.03),
                     vec2(0.98, ty + 0.36 + 0.03 * b)));
  sh = min(sh, sdTri(q, vec2(0.58, ty - 0.01), vec2(0.66, ty - 0.04),
                     vec2(0.88, ty - 0.27 - 0.02 * b)));
  float f = fill(sh);

  float rel = q.y - yc;
  float up = smoothstep(-0.12, 0.08, rel);
  vec3 skin = mix(vec3(0.26, 0.29, 0.31), vec3(0.11, 0.16, 0.22), up);  // pale belly, dark back
  // Pale spots on a jittered grid, and the thin bars between them.
  vec2 g = q * 26.0;
  vec2 cell = floor(g);
  vec2 centre = cell + 0.5 +
                (vec2(rnd(3.7 * cell.x + 11.1 * cell.y), rnd(5.3 * cell.x + 2.9 * cell.y)) - 0.5) * 0.6;
  float radius = 0.1 + 0.08 * rnd(1.3 * cell.x + 7.7 * cell.y);
  float spot = 1.0 - smoothstep(radius, radius + 0.08, length(g - centre));
  float stripe = q.x >= -0.75
                     ? 0.55 * line(0.03, 0.08, abs(fract(13.0 * q.x + 0.5 * sin(9.0 * q.y)) - 0.5))
                     : 0.0;
  float pattern = max(spot, stripe) * up * ss(-0.02, -0.06, sh);
  skin = mix(skin, vec3(0.62, 0.68, 0.7), pattern * 0.75);
  skin += vec3(0.2, 0.28, 0.32) * 0.5 * line(0.0, 0.025, abs(sh)) * up;
  if (q.x >= -0.7 && q.x <= 0.4) {
    for (int i = 0; i < 3; i++) {
      float ry = yc + 0.05 + 0.045 * float(i) * (1.0 - s);
      skin += vec3(0.08, 0.1, 0.12) * line(0.002, 0.007, abs(q.y - ry));
    }
  }
  if (q.x >= -1.0 && q.x <= -0.86) skin *= 1.0 - 0.6 * line(0.002, 0.007, abs(q.y - (yc - 0.025)));
  float gills = 0.0;
  for (int i = 0; i < 5; i++) {
    float gx = -0.68 + 0.035 * float(i) + 0.1 * rel;
    gills = max(gills, line(0.003, 0.009, abs(q.x - gx)));
  }
  skin *= 1.0 - 0.2 * gills * (1.0 - smoothstep(0.06, 0.12, abs(rel + 0.02)));
  add(skin, f * 0.97);

  addW(vec3(0.7, 0.85, 0.9), 0.7 * exp(-12000.0 * sq(q - vec2(-0.9, yc + 0.035))), 0.3);
}

void spermWhale(vec2 q, float t) {
  float b = sin(0.45 * t);
  float yc = 0.015 * b * smoothstep(0.0, 0.6, q.x) * (q.x + 0.2);
  float head = sdRBox(q, vec2(-0.66, 0.035), vec2(0.34, 0.165), 0.11);
  float th = 0.17 * pow(1.0 - smoothstep(-0.45, 0.66, q.x), 0.75) + 0.018;
  float body = max(abs(q.y - yc + 0.01) - th, max(-0.55 - q.x, q.x - 0.62));
  float sh = smin(head, body, 0.06);
  sh = min(sh, sdRBox(q, vec2(-0.62, -0.135), vec2(0.27, 0.022), 0.02));
  sh = min(sh, sdTri(q, vec2(0.0, yc + 0.12), vec2(0.16, yc + 0.08), vec2(0.08, yc + 0.17)));
  sh = min(sh, sdTri(q, vec2(-0.4, -0.1), vec2(-0.3, -0.11), vec2(-0.27, -0.22)));
  float tp = yc + 0.17 * b;
  sh = min(sh, sdTri(q, vec2(0.58, yc + 0.025), vec2(0.6, yc - 0.025), vec2(0.99, tp + 0.07)));
  sh = min(sh, sdTri(q, vec2(0.58, yc - 0.025), vec2(0.99, tp + 0.07), vec2(0.96, tp - 0.06)));
  float f = fill(sh);

  float up = smoothstep(-0.15, 0.12, q.y - yc);
  vec3 skin = mix(vec3(0.13, 0.13, 0.15), vec3(0.2, 0.2, 0.22), up);
  if (q.x > -0.4) skin *= 0.88 + 0.12 * (0.5 + 0.5 * sin(140.0 * q.x + 3.0 * sin(35.0 * q.y + 8.0 * q.x)));
  float scars = 0.0;
  for (int i = 0; i < 7; i++) {
    float j = float(i);
    vec2 a0 = vec2(-0.95 + 0.55 * rnd(2.1 * j + phase), -0.05 + 0.2 * rnd(4.7 * j + phase));
    vec2 a1 = a0 + vec2(0.05 + 0.1 * rnd(1.9 * j), 0.08 * (rnd(8.3 * j) - 0.5));
    scars = max(scars, line(0.001, 0.0035, segDist(q, a0, a1)));
  }
  skin = mix(skin, vec3(0.45, 0.46, 0.47), 0.3 * scars * step(sh, 0.0));
  if (q.x >= -0.9 && q.x <= -0.38) skin *= 1.0 - 0.5 * line(0.002, 0.007, abs(q.y + 0.112));
  skin += vec3(0.18, 0.24, 0.28) * 0.55 * line(0.0, 0.022, abs(sh)) * up;
  add(skin, f * 0.97);

  addW(vec3(0.6, 0.7, 0.75), 0.6 * exp(-15000.0 * sq(q - vec2(-0.36, -0.06))), 0.3);
}

void oarfish(vec2 q, float t) {
  float yc = 0.022 * sin(7.0 * q.x + 2.2 * t) * smoothstep(-1.0, -0.6, q.x);
  float th = 0.04 * pow(1.0 - smoothstep(-0.95, 1.0, q.x), 0.6) + 0.004;
  float body = max(abs(q.y - yc) - th, max(-0.955 - q.x, q.x - 0.99));
  float head = (length((q - vec2(-0.955, yc)) / vec2(0.045, 0.04)) - 1.0) * 0.04;
  float sh = min(body, head);
  float f = fill(sh);

  float rel = (q.y - yc) / max(th, 0.001);
  float sheen = 0.5 + 0.5 * sin(40.0 * q.x - 1.5 * t);
  vec3 skin = mix(vec3(0.22, 0.25, 0.28), vec3(0.5, 0.55, 0.6),
                  smoothstep(-0.8, 0.6, rel) * (0.6 + 0.4 * sheen));
  if (q.x >= -0.85) {
    float cell = floor(q.x * 30.0);
    if (rnd(cell + 7.0) >= 0.45) {
      vec2 m = vec2((fract(q.x * 30.0) - 0.5) / 0.3, (0.6 * rel - (rnd(cell) - 0.5) * 0.5) / 0.18);
      skin *= 1.0 - 0.35 * (1.0 - smoothstep(0.7, 1.0, length(m)));
    }
  }
  add(skin, f * 0.9);

  // The red dorsal fin along the whole back, ribbed by its rays.
  if (q.x >= -0.93 && q.x <= 0.97) {
    float back = yc + th;
    float height = 0.022 * (1.0 - smoothstep(0.6, 1.0, q.x));
    float fin = fill(max(back - q.y, q.y - back - height));
    float ray = 0.5 + 0.5 * cos(6.2832 * 90.0 * q.x);
    add(vec3(0.95, 0.28, 0.25), 0.35 * fin * (0.55 + 0.45 * ray));
  }
  float crest = 0.0;
  for (int i = 0; i < 6; i++) {
    float j = float(i);
    vec2 a = vec2(-0.95 + 0.012 * j, yc + 0.035);
    vec2 dir = vec2(0.03 + 0.012 * j, 0.05 + 0.02 * sin(1.5 * t + j) - 0.004 * j);
    crest += line(0.002, 0.005, segDist(q, a, a + dir));
  }
  add(vec3(1.0, 0.3, 0.28), 0.6 * min(crest, 1.0));
  float pelvic =
      segDist(q, vec2(-0.9, yc - 0.035), vec2(-0.72, yc - 0.06 - 0.01 * sin(t)));
  add(vec3(0.9, 0.35, 0.3), 0.6 * line(0.0015, 0.004, pelvic));

  addW(vec3(0.9, 0.95, 1.0), 0.8 * exp(-60000.0 * sq(q - vec2(-0.965, yc + 0.008))), 0.4);
}

void submersible(vec2 q, float t) {
  float hull = sdRBox(q, vec2(0.4, 0.0), vec2(0.56, 0.11), 0.11);
  float sh = hull;
  sh = min(sh, sdRBox(q, vec2(0.42, 0.13), vec2(0.13, 0.05), 0.03));
  sh = min(sh, sdRBox(q, vec2(0.4, -0.145), vec2(0.42, 0.012), 0.01));
  sh = min(sh, sdRBox(q, vec2(0.15, -0.125), vec2(0.012, 0.02), 0.0));
  sh = min(sh, sdRBox(q, vec2(0.65, -0.125), vec2(0.012, 0.02), 0.0));
  sh = min(sh, sdTri(q, vec2(0.86, 0.04), vec2(0.94, 0.03), vec2(0.98, 0.15)));
  sh = min(sh, sdTri(q, vec2(0.86, -0.04), vec2(0.94, -0.03), vec2(0.98, -0.15)));
  float f = fill(sh);

  vec3 paint = (q.y > -0.01 ? vec3(0.8, 0.4, 0.1) : vec3(0.55, 0.57, 0.6)) *
               (0.4 + 0.35 * smoothstep(-0.12, 0.15, q.y));
  if (hull < 0.0) paint *= 1.0 - 0.4 * line(0.002, 0.006, abs(q.y + 0.01));
  if (q.y > 0.0) paint += vec3(0.25, 0.28, 0.3) * 0.4 * line(0.0, 0.015, abs(sh));
  add(paint, f * 0.97);

  for (int i = 0; i < 3; i++) {
    vec2 d = q - vec2(0.12 + 0.18 * float(i), 0.04);
    float amount = 0.8 * (1.0 - smoothstep(0.013, 0.018, length(d))) + 0.1 * exp(-600.0 * sq(d));
    addW(vec3(1.0, 0.82, 0.5), amount, 0.6);
  }
  float blade = length((q - vec2(0.985, 0.0)) / vec2(0.012, 0.07 * abs(sin(9.0 * t)) + 0.01));
  add(vec3(0.3, 0.3, 0.32), 0.8 * (1.0 - smoothstep(0.9, 1.05, blade)));

  for (int i = 0; i < 2; i++) {
    float ly = i == 0 ? -0.04 : 0.05;
    float bulb = glow(q, vec2(-0.15, ly), 1.0, 6000.0, 0.2, 200.0);
    float dd = -0.15 - q.x;  // ahead of the lamp
    float beam = 0.0;
    if (dd >= 0.0) {
      float w = 0.012 + 0.22 * dd;
      float across = (q.y - ly - 0.05 * dd) / w;
      beam = exp(-across * across) * exp(-2.0 * dd) * 0.4 *
             (1.0 - smoothstep(0.18, 0.3, abs(q.y))) * smoothstep(-1.0, -0.7, q.x);
    }
    C += vec3(0.85, 0.92, 1.0) * (beam + bulb);
    Al += 0.25 * beam + 0.5 * bulb;
  }
  if (fract(0.5 * t) < 0.04) addW(vec3(1.0), exp(-3000.0 * sq(q - vec2(0.42, 0.19))), 0.6);
  float blink = fract(0.7 * t) < 0.5 ? 0.5 : 1.0;
  addW(vec3(1.0, 0.15, 0.1), exp(-8000.0 * sq(q - vec2(0.95, 0.15))) * blink, 0.5);
}

void main() {
  vec2 p = shape;
  vec2 q = vec2(p.x * facing, p.y);  // head toward −x when facing is +1
  float t = frame.z + 10.0 * phase;
  vec3 col = tint.rgb;
  if (kind == 0) jellyfish(p, t, col);
  else if (kind == 1) combJelly(p, t, col);
  else if (kind == 2) planktonCloud(p, t, col);
  else if (kind == 3) siphonophore(p, t, col);
  else if (kind == 4) anglerfish(q, t, col);
  else if (kind == 5) bubble(p, col);
  else if (kind == 7) deepSeaShark(q, t);
  else if (kind == 8) fireflySquid(p, t);
  else if (kind == 9) whaleShark(q, t);
  else if (kind == 10) spermWhale(q, t);
  else if (kind == 11) oarfish(q, t);
  else if (kind == 12) submersible(q, t);
  else lanternfish(q, col);
  float A = tint.a;
  fragColor = vec4(min(C, vec3(1.0)) * A, min(Al, 1.0) * A);
}
