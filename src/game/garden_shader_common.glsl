// Shapes and pieces both game scenes paint with: signed distances, an anti-aliased
// fill, the hanging signboard and the harvest basket. Scene units: y from 0 at the
// bottom to 1 at the top, x from 0 to the aspect.
//
// Costly parts that most pixels do not need sit in loops whose length the pixel decides
// (`for (int once = 0; once < (needed ? 1 : 0); once++)`, or a loop over the few items
// found near the pixel): a block of pixels that needs none of it skips such a loop on a
// SIMD rasteriser, where a plain `if` is flattened and paid for by every pixel.

const float PI = 3.14159265;

// Approximate signed distance to an ellipse of radii r.
float sdEll(vec2 p, vec2 r) {
  return (length(p / r) - 1.0) * min(r.x, r.y);
}

// Signed distance to a capsule from a to b whose radius goes from ra to rb.
float sdCap(vec2 p, vec2 a, vec2 b, float ra, float rb) {
  vec2 ba = b - a;
  vec2 pa = p - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-12), 0.0, 1.0);
  return length(pa - ba * h) - mix(ra, rb, h);
}

// Fills the inside of sd with c at the given alpha, smoothing one pixel of edge. The
// edge width is capped: where neighbouring pixels took other branches the derivative
// means nothing.
void put(inout vec3 col, float sd, vec3 c, float alpha) {
  float aa = clamp(fwidth(sd), 1e-5, 0.004);
  col = mix(col, c, clamp(0.5 - sd / aa, 0.0, 1.0) * alpha);
}

// --- The signboard: a live-edge slab hung from two ropes at the top of the screen.

const vec2 SIGN_HALF = vec2(0.21, 0.056);
// The board's centre height: lower than 0.9 under a tall top panel (set per screen).
#ifndef SIGN_Y
#define SIGN_Y 0.9
#endif

float signTop(float x) {
  return SIGN_HALF.y + 0.006 * (fbm(vec2(18.0 * x, 1.0), 3) - 0.5) + 0.004 * sin(9.0 * x);
}

float signBottom(float x) {
  return -SIGN_HALF.y + 0.006 * (fbm(vec2(18.0 * x, 7.0), 3) - 0.5) - 0.003 * sin(7.0 * x + 1.0);
}

// Distance to the slab around its centre (q relative to the centre).
float signSlab(vec2 q) {
  return max(abs(q.x) - SIGN_HALF.x, max(q.y - signTop(q.x), signBottom(q.x) - q.y));
}

void signBoard(inout vec3 col, vec2 s, float aspect) {
  vec2 centre = vec2(0.5 * aspect, SIGN_Y);
  vec2 q = s - centre;

  // Ropes, behind the slab, twisted.
  for (int k = 0; k < 2; k++) {
    float side = k == 0 ? -1.0 : 1.0;
    vec2 a = vec2(centre.x + side * 0.15, centre.y + SIGN_HALF.y - 0.004);
    vec2 b = vec2(centre.x + side * 0.11, 1.05);
    vec2 ba = b - a;
    float h = clamp(dot(s - a, ba) / dot(ba, ba), 0.0, 1.0);
    vec3 rope = vec3(0.6, 0.5, 0.33) * (0.75 + 0.25 * sin(140.0 * h + float(k)));
    put(col, sdCap(s, a, b, 0.0025, 0.0025), rope, 1.0);
  }
  if (q.y > SIGN_HALF.y + 0.03) return;  // above the slab only the ropes

  // Soft shadow on what lies behind, a little larger and lower than the slab.
  float shadow = signSlab(q + vec2(0.0, 0.006)) - 0.004;
  col = mix(col, col * 0.45, 0.55 * smoothstep(0.004, -0.002, shadow));

  float top = signTop(q.x);
  float bottom = signBottom(q.x);
  float sd = signSlab(q);
  if (sd > 0.01) return;

  float yf = clamp((q.y - bottom) / max(top - bottom, 1e-4), 0.0, 1.0);
  float mid = 1.0 - abs(2.0 * yf - 1.0);
  vec3 wood = mix(vec3(0.78, 0.62, 0.42), vec3(0.6, 0.38, 0.2), smoothstep(0.25, 1.0, mid));
  float grain =
      sin(70.0 * (yf + 0.08 * fbm(vec2(6.0 * q.x, 3.0 * yf), 3) + 0.03 * sin(11.0 * q.x)));
  wood *= 1.0 + 0.08 * grain;
  wood *= 1.0 + 0.06 * (2.0 * vnoise(q * vec2(900.0, 300.0)) - 1.0);

  // A knot with darker rings around it.
  vec2 kq = (q - vec2(0.62 * SIGN_HALF.x, -0.25 * SIGN_HALF.y)) / vec2(0.012, 0.007);
  float kr = length(kq);
  wood *= 1.0 - 0.18 * (0.5 + 0.5 * sin(9.0 * kr)) * (1.0 - smoothstep(1.0, 3.2, kr));
  wood = mix(wood, vec3(0.35, 0.2, 0.1) * (0.8 + 0.2 * kr), smoothstep(1.05, 0.9, kr));

  // Varnish catching the light on the upper part.
  wood += vec3(0.12, 0.1, 0.07) * 0.6 * smoothstep(0.45, 0.95, yf) * (0.6 + 0.4 * sin(3.0 * q.x + 1.0));
  // Sawn ends.
  wood *= 1.0 - 0.3 * smoothstep(SIGN_HALF.x - 0.006, SIGN_HALF.x, abs(q.x));

  // Bark left along both live edges.
  float band = 0.009 + 0.004 * fbm(vec2(30.0 * q.x, 3.0), 2);
  if (q.y > top - band || q.y < bottom + band) {
    wood = vec3(0.2, 0.13, 0.08) * (0.6 + 0.6 * fbm(vec2(120.0 * q.x, 40.0 * q.y), 3));
  }
  put(col, sd, wood, 1.0);
}

// Nothing is done farther than 0.03 outside the slab (above it only the ropes).
void signs(inout vec3 col, vec2 s, float aspect, float t, vec4 show) {
  vec2 q = s - vec2(0.5 * aspect, SIGN_Y);
  bool near = abs(q.x) <= SIGN_HALF.x + 0.03 && q.y >= -SIGN_HALF.y - 0.03 && s.y <= 1.06;
  for (int once = 0; once < (show.y > 0.0 && near ? 1 : 0); once++) signBoard(col, s, aspect);
}

// --- The harvest basket. m = (start time, items, total before, 1 while playing);
// kind 0 fills it with mushrooms, 1 with bamboo shoots.

const float BASKET_FIRST = 0.9;
const float BASKET_GAP = 0.2;
const float BASKET_FALL = 0.85;

// Where item i comes to rest in the basket, in basket coordinates, and its turn.
vec3 pileSpot(float i, float fill) {
  vec2 c = vec2((rnd(3.1 * i) - 0.5) * 1.5, 0.43 + 0.05 * rnd(5.7 * i) + 0.12 * fill * rnd(1.9 * i));
  return vec3(c, (rnd(2.3 * i) - 0.5) * 1.2);
}

vec3 pileColour(vec2 lp, int kind) {
  vec3 c;
  if (kind == 0) {
    c = mix(vec3(0.3, 0.16, 0.08), vec3(0.52, 0.32, 0.16), clamp(length(lp / vec2(0.17, 0.09)), 0.0, 1.0));
  } else {
    c = mix(vec3(0.42, 0.28, 0.13), vec3(0.72, 0.62, 0.32), clamp(abs(lp.x) / 0.17, 0.0, 1.0));
  }
  return c * (0.8 + 0.3 * smoothstep(-0.05, 0.08, lp.y));
}

// One item falling into the basket, at p (scene units) turned by a.
void fallingItem(inout vec3 col, vec2 s, vec2 p, float a, int kind) {
  const float R = 0.024;
  if (length(s - p) > 3.0 * R) return;
  vec2 q = rot(s - p, -a);
  if (kind == 0) {
    // A mushroom: a pale stem under a brown cap with a flat underside.
    put(col, sdCap(q, vec2(0.0, -0.9 * R), vec2(0.0, 0.0), 0.22 * R, 0.26 * R), vec3(0.85, 0.79, 0.68), 1.0);
    float cap = max(sdEll(q, vec2(R, 0.55 * R)), -q.y);
    vec3 c = mix(vec3(0.3, 0.16, 0.08), vec3(0.52, 0.32, 0.16), clamp(length(q / vec2(R, 0.55 * R)), 0.0, 1.0));
    put(col, cap, c, 1.0);
  } else {
    // A bamboo shoot: a cone in sheaths with a pale tip.
    float H = 2.2 * R;
    float y = clamp((q.y + 0.3 * H) / H, 0.0, 1.0);
    float hw = 0.75 * R * pow(1.0 - y, 0.7);
    float sd = max(abs(q.x) - hw, max(-(q.y + 0.3 * H), q.y - 0.7 * H));
    vec3 c = vec3(0.4, 0.26, 0.12);
    c = mix(c, vec3(0.75, 0.68, 0.36), smoothstep(0.62, 0.72, y));
    c *= fract(6.0 * y + (q.x > 0.0 ? 0.5 : 0.0)) < 0.5 ? 0.8 : 1.05;
    put(col, sd, c, 1.0);
  }
}

void basketNow(inout vec3 col, vec2 s, float aspect, float ha, float n, float end, int kind) {
  // Pops in with a small overshoot, fades at the end.
  float sp = smoothstep(0.0, 0.45, ha);
  float pop = sp * (1.0 + 0.25 * sin(PI * sp));
  float fade = 1.0 - smoothstep(end, end + 1.0, ha);
  vec2 centre = vec2(0.5 * aspect, 0.11);
  float scale = 0.13 * max(pop, 0.001);
  vec2 p = (s - centre) / scale;
  float landed = clamp(floor((ha - BASKET_FIRST - BASKET_FALL) / BASKET_GAP) + 1.0, 0.0, n);
  float fill = min(landed / 24.0, 1.0);

  vec3 b = col;
  if (abs(p.x) < 1.3 && p.y > -0.7 && p.y < 0.8) {
    // Woven body, wider at the top.
    float hw = mix(0.72, 1.0, clamp((p.y + 0.55) / 1.0, 0.0, 1.0));
    float body = max(abs(p.x) - hw, max(p.y - 0.45, -0.55 - p.y));
    float weave = sin(20.0 * p.x + PI * step(0.0, sin(24.0 * p.y))) * sin(24.0 * p.y);
    float u = clamp(p.x / hw, -1.0, 1.0);
    vec3 wc = mix(vec3(0.42, 0.29, 0.14), vec3(0.66, 0.5, 0.28), 0.5 + 0.5 * weave) *
              (0.55 + 0.45 * sqrt(1.0 - u * u));
    put(b, body * scale, wc, 1.0);

    // The dark opening.
    vec2 o = p - vec2(0.0, 0.45);
    put(b, sdEll(o, vec2(1.0, 0.17) * 0.94) * scale, vec3(0.1, 0.07, 0.04), 1.0);

    // The pile of what has landed.
    if (landed > 0.0 && abs(o.x) < 1.2 && o.y > -0.3 && o.y < 0.45) {
      for (int i = 0; i < 64; i++) {
        float fi = float(i);
        if (fi >= landed) break;
        vec3 spot = pileSpot(fi, fill);
        vec2 so = spot.xy - vec2(0.0, 0.45);
        bool inside = length(so / vec2(0.94, 0.16)) < 1.0;
        if (!inside && fill <= 0.3) continue;
        vec2 lp = rot(p - spot.xy, -spot.z);
        put(b, sdEll(lp, vec2(0.17, 0.09)) * scale, pileColour(lp, kind), 1.0);
      }
    }

    // The rim.
    float rim = abs(sdEll(o, vec2(1.0, 0.17))) - 0.016;
    float ang = atan(o.y / 0.17, o.x);
    put(b, rim * scale, vec3(0.6, 0.44, 0.24) * (0.7 + 0.3 * sin(40.0 * ang)), 1.0);
  }
  col = mix(col, b, fade);

  // Items still on their way down, not faded.
  for (int i = 0; i < 64; i++) {
    float fi = float(i);
    if (fi >= n) break;
    float f = (ha - BASKET_FIRST - BASKET_GAP * fi) / BASKET_FALL;
    if (f < 0.0) break;  // later ones leave later still
    if (f >= 1.0) continue;
    vec2 from = vec2(aspect * (0.2 + 0.6 * rnd(7.1 * fi)), 1.08);
    vec3 spot = pileSpot(fi, min((fi + 1.0) / 24.0, 1.0));
    vec2 to = centre + scale * spot.xy;
    vec2 at = vec2(mix(from.x, to.x, f), mix(from.y, to.y, f * f));
    fallingItem(col, s, at, (rnd(4.4 * fi) - 0.5) * 8.0 * f, kind);
  }
}

void basket(inout vec3 col, vec2 s, float aspect, float t, vec4 m, int kind) {
  float ha = t - m.x;
  float n = floor(m.y);
  float end = BASKET_FIRST + BASKET_GAP * max(n - 1.0, 0.0) + BASKET_FALL + 2.5;
  bool shown = m.w > 0.0 && ha >= 0.0 && ha < end + 1.0;
  for (int once = 0; once < (shown ? 1 : 0); once++) basketNow(col, s, aspect, ha, n, end, kind);
}
