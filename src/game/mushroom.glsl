// Mushroom logs in a shady cedar forest: up to five oak logs leaning on a rail and the
// garden's mushrooms on them and on the ground, the mist spray after misting and the
// harvest basket. slots[0..63]: one mushroom each (x, y, age, kind + size); slots[64], slots[65].x:
// kind + 1 of the log on each place (0 = none); slots[66].y: the signboard; surface.z: start of
// the last spray; surface.w: wetness; record: the basket.

// The five logs, left to right; the same numbers as the game's log bed.
const float LBX[5] = float[5](0.08, 0.27, 0.46, 0.65, 0.84);
const float LBY[5] = float[5](0.05, 0.08, 0.04, 0.07, 0.05);
const float LLEAN[5] = float[5](0.21, 0.18, 0.22, 0.19, 0.20);
const float LTY[5] = float[5](0.80, 0.83, 0.79, 0.82, 0.80);
const float LRAD[5] = float[5](0.050, 0.045, 0.052, 0.047, 0.050);

vec2 logFoot(int k, float aspect) {
  return vec2(LBX[k] * aspect, LBY[k]);
}

vec2 logTop(int k, float aspect) {
  return vec2(LBX[k] * aspect + LLEAN[k], LTY[k]);
}

// --- Wet surfaces: a highlight and droplets, in the surface's own unit coordinates.
void wetten(inout vec3 c, vec2 lp, float shine, float wet, float seed) {
  vec2 h = lp - vec2(-0.3, 0.6);
  c += vec3(1.0, 0.97, 0.9) * exp(-10.0 * dot(h, h)) * shine * (0.6 + 0.8 * wet);
  if (lp.y < 0.0) return;  // drops sit on the upper part only
  vec2 g = lp * 9.0;
  vec2 cell = floor(g);
  float present = hash12(cell + vec2(17.0 * seed, 3.1));
  if (present < 1.0 - 0.6 * wet) return;
  vec2 centre = 0.3 + 0.4 * hash22(cell + vec2(5.3, 31.0 * seed));
  float r = 0.2 + 0.14 * hash12(cell + 11.0);
  float d = length(fract(g) - centre) / r;
  if (d >= 1.0) return;
  c = mix(c, 0.6 * c + 0.22, smoothstep(1.0, 0.6, d));
  float glint = length(fract(g) - centre - vec2(-0.3, 0.35) * r) / r;
  c += vec3(0.9) * smoothstep(0.4, 0.0, glint);
}

// --- Scenery: backdrop, cedar trunks, light shafts, ground, rail and logs.

// Whether s is on log k's body or its cut end, with a little margin.
bool nearLog(int k, vec2 s, float aspect) {
  vec2 B = logFoot(k, aspect);
  vec2 T = logTop(k, aspect);
  float R = LRAD[k];
  vec2 a = normalize(T - B);
  float along = dot(s - B, a);
  float across = abs(dot(s - B, vec2(-a.y, a.x)));
  return across < 1.05 * R && along > -0.02 && along < length(T - B) + 0.4 * R;
}

vec3 logColour(int k, vec2 s, float aspect, vec3 col) {
  vec2 B = logFoot(k, aspect);
  vec2 T = logTop(k, aspect);
  float R = LRAD[k];
  vec2 a = normalize(T - B);
  vec2 n = vec2(-a.y, a.x);
  float L = length(T - B);
  float along = dot(s - B, a);
  float v = dot(s - B, n) / R;
  vec2 e = vec2(dot(s - T, n) / R, dot(s - T, a) / (0.35 * R));
  float fk = float(k);

  if (abs(v) < 1.0 && along > -0.01 && along < L) {
    vec2 bp = vec2(40.0 * along, 3.0 * asin(clamp(v, -1.0, 1.0)) + 7.0 * fk);
    float fissure = smoothstep(0.32, 0.5, fbm(vec2(0.18 * bp.x, 2.2 * bp.y), 4));
    float rough = fbm(bp * vec2(0.6, 2.0), 4);
    vec3 bark = mix(vec3(0.1, 0.08, 0.065), vec3(0.36, 0.32, 0.27), fissure) * (0.75 + 0.45 * rough);
    bark = mix(bark, vec3(0.42, 0.45, 0.36), 0.8 * smoothstep(0.66, 0.74, fbm(bp * vec2(0.4, 1.2) + 5.0, 4)));

    // Waxed plugs in staggered rows.
    float col0 = floor(along / 0.05);
    vec2 pc = vec2(along / 0.05, 1.6 * v + 0.8 * mod(col0, 2.0));
    vec2 cell = floor(pc);
    float ph = hash12(cell + 3.0 * fk);
    if (ph >= 0.45) {
      float pr = 0.12 + 0.05 * hash12(cell + 7.0 + 3.0 * fk);
      float pd = length((fract(pc) - 0.5) * vec2(1.0, 1.6));
      float plug = smoothstep(pr, pr * 0.8, pd) * smoothstep(0.95, 0.6, abs(v));
      bark = mix(bark, vec3(0.5, 0.42, 0.22) * (0.85 + 0.3 * (0.5 - (fract(pc.y) - 0.5))), 0.8 * plug);
    }

    bark *= sqrt(max(1.0 - v * v, 0.0)) * (0.7 + 0.3 * v) + 0.12;
    bark *= 1.0 - 0.35 * smoothstep(0.25, 0.0, along);  // damp foot
    col = mix(col, bark, smoothstep(1.0, 0.94, abs(v)));
  }

  float el = length(e);
  if (el < 1.05 && along > L - 0.4 * R) {
    vec3 ring = mix(vec3(0.3, 0.22, 0.14), vec3(0.4, 0.3, 0.19),
                    0.5 + 0.5 * sin(40.0 * el + 4.0 * fbm(3.0 * e, 2)));
    ring *= 0.7 + 0.3 * fbm(12.0 * e, 3);
    ring = mix(ring, vec3(0.12, 0.09, 0.06), smoothstep(0.82, 0.95, el));
    ring *= 0.8;
    put(col, (el - 1.0) * 0.35 * R, ring, 1.0);
  }
  return col;
}

vec3 scenery(vec2 s, float aspect, float t, vec4 logs, float log5) {
  vec3 col = mix(vec3(0.11, 0.13, 0.1), vec3(0.05, 0.07, 0.06), smoothstep(0.3, 1.0, s.y));

  // Cedar trunks, the far row first. Which rows have a trunk here is found first, so
  // that a block of pixels between trunks skips the bark.
  vec3 trunk[2];
  int trunks = 0;
  for (int row = 0; row < 2; row++) {
    float r = float(row);
    float gx = s.x / (row == 0 ? 0.11 : 0.19) + 5.3 * r;
    float cell = floor(gx);
    float h = hash12(vec2(cell, r));
    float w = (0.06 + 0.07 * h) * (row == 0 ? 0.7 : 1.0);
    float dx = abs(fract(gx) - 0.5 - 0.4 * (h - 0.5));
    if (dx < w && hash12(vec2(cell, r + 9.0)) >= 0.35) {
      trunk[trunks] = vec3(gx, dx / w, r);
      trunks++;
    }
  }
  for (int i = 0; i < trunks; i++) {
    float gx = trunk[i].x;
    float u = trunk[i].y;
    bool far = trunk[i].z < 0.5;
    vec3 bark = mix(vec3(0.16, 0.09, 0.06), vec3(0.26, 0.15, 0.09), fbm(vec2(6.0 * gx, 3.0 * s.y), 3)) *
                (0.6 + 0.4 * sqrt(1.0 - u * u)) *
                (0.85 + 0.15 * smoothstep(0.4, 0.6, fbm(vec2(20.0 * gx, 1.5 * s.y), 3)));
    float veil = (far ? 0.72 : 0.45) + 0.2 * smoothstep(0.3, 0.9, s.y);
    bark = mix(bark, vec3(0.13, 0.15, 0.13), veil);
    col = mix(col, bark, smoothstep(1.0, 0.9, u));
  }

  // Slanting light shafts.
  vec2 dir = normalize(vec2(0.35, -1.0));
  vec2 rel = s - vec2(0.25 * aspect, 1.1);
  float across = abs(rel.x * dir.y - rel.y * dir.x);
  col += vec3(0.6, 0.6, 0.45) * smoothstep(0.6, 0.9, fbm(vec2(7.0 * across, 0.02 * t), 3)) *
         smoothstep(0.1, 0.7, s.y) * 0.1;

  // Forest floor: soil, fallen needles and moss.
  float gy = 0.2 + 0.02 * fbm(vec2(2.0 * s.x, 0.3), 3);
  float ground = smoothstep(gy + 0.03, gy - 0.02, s.y);
  for (int once = 0; once < (ground > 0.0 ? 1 : 0); once++) {  // a loop, so blocks above skip it
    vec2 g = vec2(s.x, s.y / (0.35 + 2.0 * s.y));
    float N = fbm(g * vec2(50.0, 80.0), 5);
    vec3 gc = vec3(0.09, 0.065, 0.045) * (0.6 + 0.7 * N);
    gc = mix(gc, vec3(0.22, 0.14, 0.08) * (0.7 + 0.5 * N), 0.5 * smoothstep(0.5, 0.75, fbm(40.0 * g + 3.0, 4)));
    gc = mix(gc, vec3(0.12, 0.2, 0.06) * (0.7 + 0.6 * N), smoothstep(0.55, 0.7, fbm(g * vec2(9.0, 14.0) + 7.0, 4)));
    gc *= 0.7 + 0.4 * smoothstep(0.0, 0.2, s.y);
    col = mix(col, gc, ground);
  }

  // The rail on two posts.
  for (int k = 0; k < 2; k++) {
    float px = (k == 0 ? 0.03 : 0.99) * aspect;
    float sd = max(abs(s.x - px) - 0.012, s.y - 0.83);
    if (sd < 0.01) {
      vec3 pc = vec3(0.18, 0.12, 0.08) * (0.6 + 0.6 * fbm(vec2(60.0 * s.x, 20.0 * s.y), 3));
      put(col, sd, pc, 1.0);
    }
  }
  float ry = 0.8 + 0.004 * sin(3.0 * s.x);
  float ru = (s.y - ry) / 0.012;
  if (abs(ru) < 1.5) {
    vec3 rc = vec3(0.22, 0.15, 0.09) * (0.5 + 0.7 * fbm(vec2(30.0 * s.x, 200.0 * s.y), 3)) *
              (0.55 + 0.45 * sqrt(max(1.0 - ru * ru, 0.0)));
    put(col, abs(s.y - ry) - 0.012, rc, 1.0);
  }

  // The logs there are, those under this pixel found first.
  int under[2];
  int n = 0;
  for (int k = 0; k < 5; k++) {
    float present = k == 0 ? logs.x : k == 1 ? logs.y : k == 2 ? logs.z : k == 3 ? logs.w : log5;
    if (present > 0.0 && n < 2 && nearLog(k, s, aspect)) {
      under[n] = k;
      n++;
    }
  }
  for (int i = 0; i < n; i++) col = logColour(under[i], s, aspect, col);
  return col;
}

// --- Mushrooms.

// Cap colour by kind at nq (cap-local, the ellipse's radii scaled to 1).
vec3 capColour(int type, vec2 nq, float open, float seed) {
  float r = clamp(length(nq), 0.0, 1.0);
  float ang = atan(nq.x, nq.y + 0.4);
  vec3 c;
  if (type == 0) {  // shiitake
    c = mix(vec3(0.3, 0.16, 0.08), vec3(0.5, 0.31, 0.16), r);
    c *= 0.92 + 0.08 * sin(90.0 * ang);
    vec2 fc = floor(nq * 7.0 + 11.0 * seed);
    float fleck = step(0.72, hash12(fc)) *
                  smoothstep(0.35, 0.0, length(fract(nq * 7.0 + 11.0 * seed) - 0.5)) *
                  smoothstep(0.45, 0.85, r);
    c = mix(c, vec3(0.86, 0.8, 0.7), fleck);
    c = mix(c, vec3(0.75, 0.65, 0.5), smoothstep(0.84, 0.97, r) * (1.0 - open));
  } else if (type == 1) {  // nameko
    c = mix(vec3(0.62, 0.27, 0.07), vec3(0.85, 0.5, 0.15), r);
  } else if (type == 5) {  // matsutake: fibrous scales
    c = mix(vec3(0.28, 0.17, 0.1), vec3(0.5, 0.36, 0.22), r);
    float scales = vnoise(vec2(14.0 * ang, 9.0 * r) + 7.0 * seed);
    c *= 0.8 + 0.3 * smoothstep(0.3, 0.7, scales);
    c *= 0.93 + 0.07 * sin(60.0 * ang);
  } else {  // fly agaric: red with white warts
    c = mix(vec3(0.75, 0.06, 0.03), vec3(0.92, 0.25, 0.08), r);
    vec2 g = nq * 5.0 + 3.0 * seed;
    vec2 cell = floor(g);
    if (hash12(cell + 1.7) < 0.7 && nq.y > -0.1) {
      vec2 o = 0.3 + 0.4 * hash22(cell + 4.2);
      float d = length(fract(g) - o);
      c = mix(c, vec3(0.96, 0.93, 0.86), smoothstep(0.3, 0.22, d));
    }
  }
  return c;
}

// A mushroom with a stem b -> P1 -> P2 and a cap at P2 facing dir.
void cappedMushroom(inout vec3 col, vec2 s, vec2 b, vec2 P1, vec2 P2, vec2 dir, float Rc, float w,
                    int type, float open, float seed, float wet, vec3 stemColour, float thick) {
  float stem = min(sdCap(s, b, P1, w * thick, w), sdCap(s, P1, P2, w, 0.9 * w));
  if (stem < 0.01) {
    vec3 sc = stemColour * (0.7 + 0.3 * vnoise(4.0 * s / Rc)) * 0.85;
    put(col, stem, sc, 1.0);
  }

  float hr = mix(0.85, 0.42, open);
  float lip = mix(0.42, 0.06, open) * Rc;
  vec2 d = s - P2;
  vec2 q = vec2(dot(d, vec2(dir.y, -dir.x)), dot(d, dir));  // across, along

  if (open > 0.05) {
    vec2 gq = q - vec2(0.0, -lip);
    float gills = sdEll(gq, vec2(0.96 * Rc, 0.2 * Rc));
    if (gills < 0.01) {
      float ga = atan(gq.x / (0.96 * Rc), gq.y / (0.2 * Rc));
      vec3 gc = vec3(0.9, 0.86, 0.76) * (0.65 + 0.35 * sin(70.0 * ga));
      put(col, gills, gc, smoothstep(0.05, 0.35, open));
    }
  }

  float cap = max(sdEll(q, vec2(Rc, Rc * hr)), -lip - q.y);
  if (cap > 0.01) return;
  vec2 nq = q / vec2(Rc, Rc * hr);
  float light = clamp(0.5 + 0.6 * dot(normalize(vec2(nq.x, max(nq.y, 0.0) + 0.3)), normalize(vec2(-0.45, 0.9))),
                      0.25, 1.15);
  vec3 c = capColour(type, nq, open, seed) * light * (0.9 + 0.2 * fbm(10.0 * q / Rc + 7.0 * seed, 3));
  float shine = type == 1 ? 1.0 : type == 6 ? 0.35 : 0.18;
  wetten(c, nq, shine, surface.w, seed);
  put(col, cap, c, 1.0);
}

// How far from its base a mushroom of this kind can reach at full growth, in sizes;
// all of them stay within 2.4 sizes.
float reach(int type) {
  return type == 2 ? 1.85 : type == 3 ? 1.1 : type == 4 ? 1.4 : type >= 5 ? 1.65 : 1.3;
}

void mushroom(inout vec3 col, vec2 s, float aspect, vec4 e) {
  int type = int(floor(e.w));
  float S = fract(e.w);
  float age = e.z;
  vec2 b = e.xy;
  if (length(s - b) > 2.4 * S) return;
  float wet = surface.w;
  float seed = fract(17.31 * e.x + 7.7 * e.y);
  float grow = smoothstep(0.0, 0.6, age);
  float open = smoothstep(0.5, 0.95, age);
  float g = 0.12 + 0.88 * grow;
  const vec2 up = vec2(0.0, 1.0);

  if (type >= 5) {
    // Standing on the ground in front of the log.
    vec2 dir = normalize(vec2((seed - 0.5) * 0.25, 1.0));
    float H = S * (0.08 + (type == 5 ? 0.75 : 1.0) * grow);
    vec2 P2 = b + H * dir;
    float Rc = S * (0.12 + 0.36 * grow) * (type == 5 ? 0.85 : 1.1);
    put(col, sdEll(s - b - vec2(0.05 * S, -0.01 * S), vec2(0.4 * S * g, 0.06 * S * g)), col * 0.55, 0.6);
    vec3 stemColour = type == 5 ? vec3(0.86, 0.8, 0.7) : vec3(0.95, 0.93, 0.88);
    cappedMushroom(col, s, b, mix(b, P2, 0.5), P2, dir, Rc, S * (type == 5 ? 0.14 : 0.09) * g, type,
                   type == 5 ? open * 0.55 : open, seed, wet, stemColour, type == 5 ? 1.25 : 1.6);
    if (type == 6 && open > 0.3) {
      vec2 rq = s - mix(b, P2, 0.7);
      rq = vec2(dot(rq, vec2(dir.y, -dir.x)), dot(rq, dir));
      put(col, sdEll(rq, vec2(0.13 * S * g, 0.03 * S * g)), stemColour * 0.85, smoothstep(0.3, 0.6, open));
    }
    return;
  }

  // On the bark: find the log the base sits on.
  float bestV = 9.0;
  vec2 bestN = vec2(0.0);
  for (int k = 0; k < 5; k++) {
    vec2 B = logFoot(k, aspect);
    vec2 T = logTop(k, aspect);
    vec2 a = normalize(T - B);
    vec2 n = vec2(-a.y, a.x);
    float along = dot(b - B, a);
    float v = dot(b - B, n) / LRAD[k];
    if (abs(v) < 1.2 && along > -0.02 && along < length(T - B) + 0.02 && abs(v) < abs(bestV)) {
      bestV = v;
      bestN = n;
    }
  }
  if (abs(bestV) > 1.1) return;
  vec2 outN = bestN * (bestV >= 0.0 ? 1.0 : -1.0);
  float side = smoothstep(0.3, 0.9, abs(bestV));
  vec2 outUp = normalize(mix(outN, up, 0.55));

  if (type == 2) {
    // Enoki: a bunch of thin stems with tiny caps.
    vec2 across = vec2(outUp.y, -outUp.x);
    vec2 base = normalize(outUp + 0.6 * up);
    for (int j = 0; j < 14; j++) {
      float fj = float(j) - 6.5;
      float r1 = rnd(31.0 * seed + float(j));
      float r2 = rnd(7.0 * seed + 3.3 * float(j));
      float len = S * (0.15 + (1.15 + 0.35 * r1) * grow);
      vec2 dir = normalize(base + 0.022 * fj * across);
      vec2 foot = b + 0.012 * S * fj * across;
      vec2 tip = foot + dir * len;
      vec2 mid = 0.5 * (foot + tip) + across * 0.03 * S * (r2 - 0.5);
      float sd = min(sdCap(s, foot, mid, 0.022 * S, 0.018 * S), sdCap(s, mid, tip, 0.018 * S, 0.016 * S));
      vec3 c = vec3(0.95, 0.93, 0.86) * (0.7 + 0.3 * (1.0 - abs(fj) / 7.0)) * (0.85 + 0.15 * r2);
      put(col, sd, c, 1.0);
      float rc = S * (0.025 + 0.045 * grow);
      vec2 sdir = normalize(tip - mid);
      vec2 d = s - tip;
      vec2 q = vec2(dot(d, vec2(sdir.y, -sdir.x)), dot(d, sdir));
      float cap = max(sdEll(q, vec2(rc, 0.8 * rc)), -0.25 * rc - q.y);
      if (cap < 0.01) {
        vec3 cc = vec3(0.97, 0.94, 0.84) * (0.8 + 0.2 * (q.y / rc));
        wetten(cc, q / rc, 0.3, wet, seed + 0.1 * float(j));
        put(col, cap, cc, 1.0);
      }
    }
  } else if (type == 3) {
    // Wood ear: a jelly lobe.
    float R = S * (0.12 + 0.48 * grow);
    vec2 c = b + outN * 0.5 * R * (0.5 + 0.5 * side) + 0.1 * R * up;
    float turn = atan(outUp.x, outUp.y) - (seed - 0.5) * 0.8;
    vec2 q = rot(s - c, turn);  // q.y along the lobe's facing
    float ang = atan(q.x, q.y);
    float wobble = 0.28 * R * (fbm(vec2(1.3 * ang + 20.0 * seed, seed), 3) - 0.5);
    float sd = sdEll(q, vec2(R, 0.7 * R)) - wobble;
    if (sd < 0.01) {
      vec2 lq = q / vec2(R, 0.7 * R);
      float r = clamp(length(lq), 0.0, 1.0);
      vec3 ec = mix(vec3(0.12, 0.06, 0.035), vec3(0.36, 0.18, 0.09), r);
      ec += vec3(0.18, 0.09, 0.04) * smoothstep(0.7, 1.0, r);  // thin edge against the light
      float crease = abs(lq.x - 0.18 * sin(5.0 * lq.y + 6.0 * seed));
      ec *= 1.0 - 0.35 * smoothstep(0.12, 0.0, crease) * (1.0 - r);
      ec *= 0.9 + 0.12 * vnoise(8.0 * lq + 3.0 * seed);
      wetten(ec, lq, 0.9, wet, seed);
      put(col, sd, ec, 1.0);
    }
  } else if (type == 4) {
    // Maitake: a clump of overlapping fronds, the lowest first.
    float R = S * (0.15 + 0.62 * grow);
    vec2 clump = b + 0.35 * R * outN + 0.05 * R * up;
    float base = atan(outUp.y, outUp.x);
    for (int j = 0; j < 9; j++) {
      float fj = float(j);
      float layer = fj / 8.0;
      float an = base + (rnd(13.0 * seed + fj) - 0.5) * 2.4;
      float fr = R * (0.36 + 0.14 * rnd(2.3 * fj + seed));
      vec2 ad = vec2(cos(an), sin(an));
      vec2 fc = clump + 0.38 * R * ad + 0.55 * R * (layer - 0.4) * up;
      vec2 d = s - fc;
      vec2 q = vec2(dot(d, ad), dot(d, vec2(-ad.y, ad.x)));  // outwards, across
      vec2 eq = q - vec2(0.1 * fr, 0.0);
      float th = atan(eq.y, eq.x);
      float spoon = max(sdEll(eq, vec2(1.05 * fr, 0.62 * fr)) - 0.06 * fr * sin(7.0 * th + fj),
                        -0.15 * fr - q.x);
      // Soft shadow on what lies below and to the right.
      vec2 sq = q - rot(vec2(0.05, -0.07), -an) * fr;
      float sh = max(sdEll(sq - vec2(0.1 * fr, 0.0), vec2(1.05 * fr, 0.62 * fr)), -0.15 * fr - sq.x);
      col = mix(col, col * 0.6, 0.5 * smoothstep(0.06 * fr, -0.06 * fr, sh));
      if (spoon < 0.01) {
        float r = clamp(length(eq / vec2(1.05 * fr, 0.62 * fr)), 0.0, 1.0);
        float outward = clamp((q.x + 0.15 * fr) / (1.3 * fr), 0.0, 1.0);
        vec3 mc = mix(vec3(0.6, 0.53, 0.43), vec3(0.24, 0.18, 0.13), smoothstep(0.1, 0.75, max(outward, r)));
        mc *= 0.92 + 0.08 * sin(22.0 * r);
        mc *= 0.8 + 0.3 * clamp(dot(d / fr, normalize(vec2(-0.6, 0.8))), -1.0, 1.0);
        wetten(mc, eq / vec2(1.05 * fr, 0.62 * fr), 0.12, wet, seed + fj);
        put(col, spoon, mc, 1.0);
      }
    }
  } else {
    // Shiitake and nameko: a short stem bending out of the bark, the cap turned up.
    float L = S * (0.1 + 0.45 * grow) * mix(0.35, 1.0, side);
    vec2 P1 = b + 0.7 * L * side * outN;
    vec2 dir = normalize(mix(outN, up, mix(0.85, 0.55, side)));
    vec2 P2 = P1 + 0.6 * L * dir;
    float Rc = S * (0.12 + 0.38 * grow) * (1.0 + 0.12 * open);
    vec3 stemColour = type == 1 ? vec3(0.8, 0.55, 0.28) : vec3(0.82, 0.76, 0.64);
    cappedMushroom(col, s, b, P1, P2, dir, Rc, 0.09 * S * g, type, open, seed, wet, stemColour, 1.15);
  }
}

// --- The mist spray: a haze cone from a nozzle at the right and 70 droplets.
void sprayNow(inout vec3 col, vec2 s, float aspect, float ma) {
  vec2 nozzle = vec2(0.98 * aspect, 0.85);
  vec2 dir = normalize(vec2(0.5 * aspect, 0.45) - nozzle);
  vec2 d = s - nozzle;
  float l = dot(d, dir);
  float across = abs(d.x * dir.y - d.y * dir.x);
  float reach = min(1.4 * ma, 1.2);
  float w = across / (0.03 + 0.35 * max(l, 0.0));
  float cone = exp(-w * w) * smoothstep(0.0, 0.05, l) * (1.0 - smoothstep(reach - 0.3, reach, l));
  float life = smoothstep(0.0, 0.15, ma) * (1.0 - smoothstep(1.2, 4.0, ma));
  col += vec3(0.75, 0.8, 0.85) * 0.25 * (0.6 + 0.6 * fbm(vec2(12.0 * l - 3.0 * ma, 20.0 * across), 3)) *
         cone * life;

  for (int i = 0; i < 70; i++) {
    float fn = float(i);
    float r1 = rnd(1.7 * fn);
    float r2 = rnd(3.3 * fn + 1.0);
    float r3 = rnd(5.9 * fn + 2.0);
    float age = ma - 0.5 * r3;
    if (age < 0.0 || age >= 3.0) continue;
    vec2 dn = rot(dir, (r1 - 0.5) * 0.7);
    vec2 p = nozzle + dn * 0.75 * (1.0 - exp(-2.2 * age)) * (0.9 + 0.5 * r2) - vec2(0.0, 0.04 * age * age);
    vec2 q = s - p;
    col += vec3(0.85, 0.9, 1.0) * 0.8 * exp(-2.5e5 * dot(q, q)) * (1.0 - age / 3.0);
  }
}

void spray(inout vec3 col, vec2 s, float aspect, float t, float start) {
  float ma = t - start;
  for (int once = 0; once < (ma >= 0.0 && ma < 4.0 ? 1 : 0); once++) sprayNow(col, s, aspect, ma);
}

vec4 mainf(VOut v) {
  float aspect = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 s = vec2(uv.x * aspect, 1.0 - uv.y);

  vec3 col = scenery(s, aspect, t, slots[64], slots[65].x);
  // The mushrooms near this pixel, in slot order (the packed slots have no gaps). A
  // loop of a length that differs per pixel lets a block of pixels with none skip the
  // drawing, which a plain `if` would make every pixel pay for on a SIMD rasteriser.
  const int NEAR = 12;
  int near[NEAR];
  int nc = 0;
  for (int k = 0; k < 64; k++) {
    vec4 e = slots[k];
    if (e.w <= 0.0) break;
    if (length(s - e.xy) <= reach(int(e.w)) * fract(e.w) + 0.004) {
      near[nc % NEAR] = k;  // past NEAR the ones behind give way
      nc++;
    }
  }
  for (int i = max(nc - NEAR, 0); i < nc; i++) mushroom(col, s, aspect, slots[near[i % NEAR]]);
  signs(col, s, aspect, t, slots[66]);
  basket(col, s, aspect, t, record, 0);
  spray(col, s, aspect, t, surface.z);

  vec2 c = uv - 0.5;
  col *= 1.0 - 0.6 * dot(c, c);
  col = 1.0 - exp(-1.6 * col);
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
