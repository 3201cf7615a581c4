// A campfire in a forest clearing at night: a teepee of five logs over glowing coals,
// a ring of stones, flames, smoke and sparks, and the fire's wavering light on the
// ground, the stones, the near trunks and the far tree line under a starry sky.

// Molten-to-white glow by temperature 0 … 1.4.
vec3 fireEm(float T) {
  T = clamp(T, 0.0, 1.4);
  return vec3(1.0, 0.16, 0.02) * 1.2 * smoothstep(0.0, 0.3, T) +
         vec3(0.9, 0.42, 0.04) * 1.4 * smoothstep(0.2, 0.65, T) +
         vec3(0.55, 0.5, 0.3) * 1.8 * smoothstep(0.6, 1.2, T);
}

float segH(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  return clamp(dot(p - a, ab) / dot(ab, ab), 0.0, 1.0);
}

float segD(vec2 p, vec2 a, vec2 b) {
  return length(p - a - (b - a) * segH(p, a, b));
}

vec4 mainf(VOut v) {
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 s = vec2(uv.x * asp, 1.0 - uv.y);
  vec2 base = vec2(0.5 * asp, 0.2);
  // The fire, its stones and logs are drawn 1.5 times larger than the clearing.
  vec2 sf = base + (s - base) / 1.5;
  float flick = 0.82 + 0.12 * fbm(vec2(6.0 * t, 1.0), 3) + 0.06 * sin(23.0 * t);

  vec3 col = mix(vec3(0.012, 0.018, 0.04), vec3(0.003, 0.005, 0.014), smoothstep(0.3, 1.0, s.y));
  {
    vec2 g = 300.0 * s;
    vec2 cell = floor(g);
    float h = hash12(cell);
    if (h > 0.988) {
      vec2 pp = fract(g) - hash22(cell);
      col += vec3(0.8, 0.85, 1.0) * exp(-50.0 * dot(pp, pp)) * (h - 0.988) * 60.0 *
             smoothstep(0.55, 0.8, s.y);
    }
  }

  // Far tree line: two layers of narrow conifers standing on the clearing's edge.
  float far = 0.3;
  for (int l = 0; l < 2; l++) {
    float lf = float(l);
    float cw = l == 0 ? 0.045 : 0.075;
    float baseH = l == 0 ? 0.2 : 0.3;
    float gx = s.x / cw + 3.7 * lf;
    for (int k = -1; k <= 1; k++) {
      float c = floor(gx) + float(k);
      float hgt = baseH + 0.22 * rnd(1.7 * c + lf);
      float cx = c + 0.5 + 0.6 * (rnd(3.1 * c) - 0.5);
      float dx = abs(gx - cx) * cw;
      const float y0 = 0.27;
      float yy = (s.y - y0) / hgt;
      // layered branches
      float halfW = (1.0 - yy) * hgt * 0.22 * (0.8 + 0.25 * abs(sin(26.0 * yy + c)));
      if (s.y > y0 - 0.01 && s.y < y0 + hgt && dx < halfW) far = max(far, s.y + 0.001);
    }
  }
  if (s.y < far) {
    vec2 q = (s - base) / vec2(0.9, 0.5);
    col = vec3(0.004, 0.006, 0.008) + vec3(0.08, 0.03, 0.01) * flick * exp(-1.8 * length(q)) * 0.45;
  }

  // Four near trunks, lit on the side facing the fire; none stands in it.
  for (int k = 0; k < 4; k++) {
    float kf = float(k);
    float tx = (kf + 0.5) / 4.0 * asp + 0.15 * (rnd(kf + 2.0) - 0.5);
    if (abs(tx - base.x) < 0.3) tx += 0.25 * sign(tx - base.x + 0.001);
    float w = 0.018 + 0.03 * rnd(kf + 5.0);
    float foot = 0.24 + 0.05 * rnd(kf + 9.0);
    if (abs(s.x - tx) < w && s.y > foot - 0.02) {
      float dx = s.x - tx;
      float side = sign(tx - base.x);
      float lit = clamp(0.5 - 0.5 * dx * side / w, 0.0, 1.0);
      float bark = 0.7 + 0.5 * fbm(vec2(120.0 * dx, 25.0 * s.y), 3);
      float near = exp(-1.6 * abs(tx - base.x)) * exp(-2.2 * (s.y - foot));
      col = vec3(0.006, 0.005, 0.005) * bark +
            vec3(0.55, 0.2, 0.06) * lit * lit * near * flick * bark * 0.45;
    }
  }

  // The clearing's ground and the stone ring.
  if (s.y < 0.27 + 0.01 * fbm(vec2(3.0 * s.x, 0.0), 3)) {
    float light = exp(-1.5 * length((s - base) / vec2(1.0, 0.35))) * flick;
    float tex = fbm(vec2(30.0 * s.x, 70.0 * s.y), 4);
    vec3 ground = vec3(0.02, 0.016, 0.012) * (0.6 + 0.8 * tex) +
                  vec3(0.75, 0.3, 0.08) * light * (0.35 + 0.65 * tex) * 0.95;
    for (int k = 0; k < 16; k++) {
      float kf = float(k);
      float a = 6.2831 * kf / 16.0 + 0.2 * rnd(kf);
      vec2 c = base + vec2(0.2 * cos(a), 0.05 * sin(a));
      vec2 r = vec2(0.022, 0.014) * (0.8 + 0.5 * rnd(kf + 4.0));
      vec2 dq = (sf - c) / r;
      float dd = length(dq) + 0.15 * (vnoise(2.0 * dq + kf) - 0.5);
      if (dd < 1.0) {
        // the far stones show their lit inner face
        float facing = sin(a) > 0.0 ? 1.0 : 0.35;
        float topL = smoothstep(-0.2, 0.8, dq.y);
        vec3 stone = vec3(0.05, 0.045, 0.042) * (0.6 + 0.6 * fbm(3.0 * dq + kf, 3)) +
                     vec3(0.7, 0.28, 0.07) * flick * (0.25 + 0.6 * topL) * facing * 0.45;
        ground = mix(ground, stone, smoothstep(1.0, 0.85, dd));
      }
    }
    col = ground;
  }

  // Coal bed.
  {
    vec2 cq = (sf - base - vec2(0.0, 0.005)) / vec2(0.15, 0.035);
    float cb = 1.0 - smoothstep(0.7, 1.0, length(cq));
    if (cb > 0.0) {
      vec2 cp = vec2(90.0 * sf.x, 160.0 * sf.y);
      float c1 = fbm(0.5 * cp, 3);
      float glowN = fbm(0.3 * cp + vec2(0.0, 0.4 * t), 3);
      float hot = smoothstep(0.35, 0.75, glowN) * (0.6 + 0.4 * flick);
      vec3 coal = mix(vec3(0.03, 0.02, 0.018) * (0.5 + c1), 0.9 * fireEm(0.4 + 0.6 * hot),
                      smoothstep(0.45, 0.7, c1 + 0.4 * hot));
      col = mix(col, coal, cb);
    }
  }

  // Five logs in a teepee; later logs cover earlier ones.
  vec2 tip = base + vec2(0.0, 0.17);
  for (int k = 0; k < 5; k++) {
    float kf = float(k);
    float a = -0.95 + 0.47 * kf + 0.05 * rnd(kf);
    vec2 foot = base + vec2(0.17 * sin(a), -0.012 + 0.012 * cos(2.0 * kf));
    vec2 top = tip + vec2(0.02 * sin(a), -0.01 * kf);
    float rr = 0.016 + 0.005 * rnd(kf + 3.0);
    if (segD(sf, foot, top) < rr) {
      float h = segH(sf, foot, top);
      vec2 dir = normalize(top - foot);
      float across = dot(sf - foot, vec2(-dir.y, dir.x)) / rr;
      float along = h * length(top - foot);
      float bark = fbm(vec2(60.0 * along, 3.0 * across + 7.0 * kf), 4);
      vec3 logCol = vec3(0.05, 0.035, 0.025) * (0.4 + 0.9 * bark) *
                    (0.6 + 0.4 * sqrt(max(1.0 - across * across, 0.0)));
      float heat = smoothstep(0.35, 1.0, h) * flick;
      // charred cracks glowing near the top
      float crack = smoothstep(0.62, 0.7, fbm(vec2(90.0 * along + kf, 2.0 * across), 3)) * heat;
      logCol = mix(logCol, fireEm(0.55 + 0.4 * fbm(vec2(30.0 * along, 0.8 * t), 2)), crack);
      logCol += vec3(0.6, 0.22, 0.05) * heat * (0.5 + 0.5 * across * sign(-sin(a))) * 0.25;
      col = logCol;
    }
  }

  // Flames: noise cuts tongues and torn-off wisps into a tapering shape.
  {
    vec2 q = (sf - base - vec2(0.0, 0.005)) / 0.3;
    if (q.y > -0.1 && q.y < 1.6 && abs(q.x) < 0.8) {
      float y = max(q.y, 0.0);
      float na = fbm(vec2(4.0 * q.x, 2.6 * q.y - 3.0 * t), 4);
      float nb = fbm(vec2(9.0 * q.x + 3.0, 5.5 * q.y - 5.2 * t), 3);
      float sway = 0.35 * (na - 0.5) * y + 0.05 * sin(1.3 * t) * y;
      float x = q.x - sway;
      float width = 0.42 * pow(max(1.0 - y / 1.4, 0.0), 0.6);
      float shape = 1.0 - abs(x) / max(width, 0.001);
      float density = 1.25 * shape - 0.85 * y + 1.3 * (na - 0.5) + 0.7 * (nb - 0.5);
      density *= smoothstep(-0.1, 0.05, q.y);
      float a = smoothstep(0.0, 0.22, density);
      float T = clamp(1.5 * density, 0.0, 1.3) * flick;
      col = mix(col, 0.4 * col + 1.7 * fireEm(T), a);
      col += fireEm(0.5) * exp(-3.0 * length(vec2(1.3 * q.x, q.y - 0.3))) * 0.15 * flick;
    }
  }

  // Smoke above the flame tips.
  {
    vec2 q = (sf - base) / 0.3;
    if (q.y > 0.8) {
      float hgt = q.y - 0.8;
      float sm = fbm(vec2(2.0 * q.x - 0.4 * hgt - 0.3 * sin(0.2 * t), 1.5 * hgt - 0.5 * t), 4);
      float dq = q.x - 0.15 * hgt;
      float spread = exp(-dq * dq / (0.06 + 0.15 * hgt));
      col += vec3(0.12, 0.1, 0.1) * smoothstep(0.45, 0.8, sm) * spread * exp(-0.8 * hgt) * 0.5;
    }
  }

  // Sparks rising and drifting, fading as they go.
  float sparks = 0.0;
  for (int n = 0; n < 45; n++) {
    float nf = float(n);
    float r1 = rnd(1.3 * nf);
    float r2 = rnd(7.7 * nf + 2.0);
    float r3 = rnd(4.1 * nf + 5.0);
    float P = 2.5 + 3.0 * r2;
    float ph = fract(t / P + r1);
    float hh = ph * (0.45 + 0.4 * r3);
    vec2 pp = base + vec2(0.12 * (r1 - 0.5) + 0.1 * ph * sin(t * (1.0 + 2.0 * r2) + 6.0 * r3) +
                              0.04 * ph,
                          0.03 + hh);
    vec2 dv = (sf - pp) * vec2(1.0, 0.6);
    sparks += exp(-4.0e5 * dot(dv, dv)) * (1.0 - ph) * (1.0 - ph) * (0.6 + 0.4 * sin(15.0 * t + 40.0 * r1));
  }
  col += fireEm(0.9) * 1.5 * sparks;

  vec2 vq = uv - 0.5;
  col *= 1.0 - 0.6 * dot(vq, vq);
  col = 1.0 - exp(-1.4 * col);
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
