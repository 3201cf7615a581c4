// A close view of the Sun rising from the bottom of the screen: churning granules,
// turning sunspots, a dark limb with bright faculae, a red fringe of spicules, the
// corona with streamers, five arched prominences with flowing plasma, and flares
// from the event slots: x the angle on the limb from straight up (radians), y the
// start time, z the strength, w 1 when used.

// Granules as cells: the nearest and second nearest distance to slowly circling
// cell centres.
vec2 gran(vec2 x, float t) {
  vec2 n = floor(x);
  vec2 f = fract(x);
  float f1 = 8.0;
  float f2 = 8.0;
  for (int j = -1; j <= 1; j++) {
    for (int i = -1; i <= 1; i++) {
      vec2 g = vec2(float(i), float(j));
      vec2 o = hash22(n + g);
      o = 0.5 + 0.42 * sin(0.35 * t + 6.2831 * o);
      float dist = length(g + o - f);
      if (dist < f1) {
        f2 = f1;
        f1 = dist;
      } else if (dist < f2) {
        f2 = dist;
      }
    }
  }
  return vec2(f1, f2);
}

vec3 sunEm(float T) {
  T = clamp(T, 0.0, 1.5);
  return vec3(1.0, 0.25, 0.02) * 1.2 * smoothstep(0.0, 0.35, T) +
         vec3(0.9, 0.5, 0.08) * 1.4 * smoothstep(0.25, 0.75, T) +
         vec3(0.55, 0.5, 0.35) * 1.6 * smoothstep(0.7, 1.3, T);
}

vec4 mainf(VOut v) {
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 s = vec2(uv.x * asp, 1.0 - uv.y);
  // The disc's top edge sits at 0.48 of the height.
  vec2 C = vec2(0.5 * asp, -2.0);
  const float R = 2.48;
  vec2 d = s - C;
  float r = length(d);
  float th = atan(d.x, d.y);  // 0 straight up
  float alt = r - R;

  vec3 col = vec3(0.0);
  {
    vec2 g = 280.0 * s;
    vec2 cell = floor(g);
    float h = hash12(cell);
    if (h > 0.99) {
      vec2 pp = fract(g) - hash22(cell);
      col += vec3(0.8, 0.85, 1.0) * exp(-60.0 * dot(pp, pp)) * (h - 0.99) * 50.0;
    }
  }

  float flareGlow = 0.0;
  for (int i = 0; i < 16; i++) {
    vec4 e = slots[i];
    float a = t - e.y;
    if (e.w <= 0.0 || a < 0.0) continue;
    float dth = (th - e.x) * R;
    flareGlow +=
        exp(-0.9 * a) * smoothstep(0.0, 0.3, a) * exp(-(dth * dth + alt * alt) / (0.02 * e.z));
  }

  if (alt < 0.0) {
    vec2 q = d / R;
    float z = sqrt(max(1.0 - dot(q, q), 0.0));
    vec3 n = vec3(q.x, q.y, z);
    float ca = cos(0.004 * t);
    float sa = sin(0.004 * t);
    n = vec3(ca * n.x - sa * n.z, n.y, sa * n.x + ca * n.z);

    // granules, foreshortened towards the edge
    vec2 gp = vec2(th * R, alt) * vec2(1.0, 1.0 / max(z, 0.15)) * 80.0;
    vec2 f = gran(gp + vec2(0.02 * t, 0.0), t);
    float cell = 1.0 - smoothstep(0.1, 0.9, f.x);
    float lane = smoothstep(0.0, 0.3, f.y - f.x);
    float super = fbm3(6.0 * n + vec3(0.0, 0.0, 0.01 * t), 4);
    float boil = fbm3(40.0 * n + vec3(0.03 * t, 0.0, 0.0), 3);
    float T = 0.66 + 0.12 * cell * lane - 0.12 * (1.0 - lane) + 0.22 * (super - 0.5) +
              0.12 * (boil - 0.5);

    float spotN = fbm3(3.0 * n + 4.0, 5);
    float edgeFade = smoothstep(0.1, 0.4, z);
    float pen = smoothstep(0.68, 0.71, spotN) * edgeFade;
    float umb = smoothstep(0.73, 0.76, spotN) * edgeFade;
    if (pen > 0.0) {  // the streaks only show in the penumbra
      float streak = 0.5 + 0.5 * sin(80.0 * atan(q.y - 0.3, q.x) + 4.0 * fbm3(30.0 * n, 2));
      T = mix(T, 0.35 + 0.1 * streak, pen);
      T = mix(T, 0.12, umb);
    }

    float limb = sqrt(z);
    T *= 0.4 + 0.6 * limb;
    T += 0.15 * smoothstep(0.55, 0.75, fbm3(14.0 * n, 3)) * (1.0 - limb) * (1.0 - pen);
    T += 1.2 * flareGlow;
    col = 1.05 * sunEm(T);
  } else {
    // spicules
    float spic = fbm(vec2(220.0 * th, 30.0 * alt - 0.3 * t), 3);
    col += vec3(1.0, 0.25, 0.12) * exp(-alt / (0.006 + 0.008 * spic)) * 0.9;
    // corona and streamers
    float streamer = 0.6 + 0.4 * fbm(vec2(6.0 * th, 1.5 * alt - 0.01 * t), 4);
    col += vec3(1.0, 0.65, 0.35) * (0.5 * exp(-alt / 0.06) + 0.18 * exp(-alt / 0.35)) * streamer;

    // Five prominences, arches with plasma flowing along them.
    for (int k = 0; k < 5; k++) {
      float kf = float(k);
      float mid = 0.7 * (rnd(kf + 1.0) - 0.5) + 0.02 * sin(0.01 * t + kf);
      float span = 0.035 + 0.05 * rnd(kf + 3.0);
      float u0 = (th - (mid - span)) / (2.0 * span);
      if (u0 < -0.2 || u0 > 1.2) continue;
      float hgt = (0.06 + 0.13 * rnd(kf + 7.0)) * (0.85 + 0.15 * sin(0.05 * t + 2.0 * kf));
      float uu = clamp(u0, 0.0, 1.0);
      float lean = 0.3 * (rnd(kf + 9.0) - 0.5);
      // sin(3.1416) is a hair below zero, and pow of a negative is NaN: black columns
      float target = hgt * pow(max(sin(3.1416 * uu), 0.0), 0.8) * (1.0 + lean * (uu - 0.5));
      float wob = 0.05 * (fbm(vec2(6.0 * uu + kf, 0.15 * t), 3) - 0.5);
      float w = 0.012 + 0.016 * rnd(kf + 11.0) + 0.014 * fbm(vec2(10.0 * uu, 0.2 * t + kf), 3);
      float dist = abs(alt - target - wob);
      float sk = rnd(kf) > 0.5 ? 1.0 : -1.0;
      float flow = fbm(vec2(14.0 * uu - 0.25 * t * sk, 40.0 * alt + kf), 4);
      float d2 = dist * dist;
      float density = exp(-d2 / (w * w)) * (0.4 + 0.9 * flow) * smoothstep(-0.2, 0.05, u0) *
                          smoothstep(1.2, 0.95, u0) +
                      0.15 * exp(-d2 / (9.0 * w * w));
      col += vec3(1.0, 0.22, 0.08) * 1.1 * density +
             vec3(1.0, 0.6, 0.3) * 0.18 * density * density * density;
    }

    // Plasma thrown out by flares.
    for (int i = 0; i < 16; i++) {
      vec4 e = slots[i];
      float a = t - e.y;
      if (e.w <= 0.0 || a < 0.3) continue;
      float ra = 0.05 * (a - 0.3) * (1.0 + e.z);
      float dth = (th - e.x) * r;
      float sx = dth / (0.02 + 0.6 * ra);
      float sy = (alt - ra) / (0.015 + 0.3 * ra);
      float shape = exp(-sx * sx) * exp(-sy * sy);
      float wisp = fbm(vec2(30.0 * dth, 20.0 * alt - a), 3);
      col += vec3(1.0, 0.45, 0.2) * shape * (0.4 + wisp) * exp(-0.25 * a) * 0.9;
    }
    col += vec3(1.0, 0.7, 0.4) * 0.8 * flareGlow;
  }

  vec2 vq = uv - 0.5;
  col *= 1.0 - 0.3 * dot(vq, vq);
  col = 1.0 - exp(-1.25 * col);
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
