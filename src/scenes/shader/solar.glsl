// The Sun and its eight planets seen from above their orbital plane by a slowly
// circling camera: ray-cast spheres orbiting by Kepler's third law, Earth with clouds,
// city lights and its Moon, Jupiter's bands and spot, Saturn's tilted rings with the
// Cassini division and shadows, orbit lines, the asteroid belt, the corona, stars.
// Body ids: planets 0…7, the Moon 9, the Sun 100, nothing −1.

const float SUNR = 1.6;
const float ORBIT[8] = float[8](2.8, 3.8, 4.9, 6.0, 8.6, 11.6, 14.3, 16.6);
const float RADIUS[8] = float[8](0.2, 0.32, 0.34, 0.26, 0.95, 0.8, 0.55, 0.53);
const float PHASE[8] = float[8](0.5, 2.1, 4.0, 1.2, 3.3, 5.4, 0.3, 2.7);
const float SPIN[8] = float[8](0.2, -0.1, 0.5, 0.45, 0.9, 0.8, -0.6, 0.6);
const float RING_TILT = 0.45;

// Distance along the ray to the sphere; a value ≤ 0 is no hit.
float sphHit(vec3 ro, vec3 rd, vec3 c, float r) {
  vec3 oc = ro - c;
  float b = dot(oc, rd);
  float h = b * b - dot(oc, oc) + r * r;
  if (h < 0.0) return -1.0;
  return -b - sqrt(h);
}

// Kepler's third law: the angular speed falls with orbit radius^1.5.
vec3 planetPos(int k, float t) {
  float a = PHASE[k] + 0.62 * pow(ORBIT[k], -1.5) * 0.9 * t;
  return vec3(ORBIT[k] * cos(a), 0.0, -ORBIT[k] * sin(a));
}

vec3 rotY(vec3 v, float a) {
  float c = cos(a);
  float s = sin(a);
  return vec3(c * v.x - s * v.z, v.y, s * v.x + c * v.z);
}

vec3 ringNormal() {
  return normalize(vec3(0.0, cos(RING_TILT), sin(RING_TILT)));
}

// Saturn's rings at x = distance from its centre / its radius: (brightness, opacity).
vec2 ringAt(float x) {
  if (x < 1.25 || x > 2.3) return vec2(0.0);
  float a = smoothstep(1.25, 1.35, x) * (1.0 - smoothstep(2.2, 2.3, x));
  a *= 1.0 - 0.85 * (smoothstep(1.92, 1.95, x) - smoothstep(2.0, 2.03, x));  // Cassini division
  a *= 0.55 + 0.45 * vnoise(vec2(60.0 * x, 0.5));
  if (x < 1.5) a *= 0.45;  // the faint inner ring
  return vec2(a, 0.85 * a);
}

vec3 starfield(vec3 d) {
  float th = atan(d.z, d.x);
  float ph = asin(clamp(d.y, -1.0, 1.0));
  vec3 col = vec3(0.0);
  for (int l = 0; l < 2; l++) {
    float scale = l == 0 ? 300.0 : 110.0;
    float thr = l == 0 ? 0.9 : 0.983;
    float brightness = l == 0 ? 1.0 : 3.0;
    vec2 g = vec2(th, ph) * scale / 3.1416;
    vec2 c = floor(g);
    float h = hash12(c + 31.0 * float(l));
    if (h > thr) {
      vec2 p = fract(g) - 0.2 - 0.6 * hash22(c + 7.0);
      col += mix(vec3(1.0, 0.85, 0.7), vec3(0.75, 0.85, 1.0), hash12(c + 3.0)) *
             exp(-220.0 * dot(p, p)) * (h - thr) / (1.0 - thr) * brightness;
    }
  }
  float n = fbm3(3.0 * d, 5);
  float bq = (d.y + 0.3 * d.z) / 0.35;
  col += vec3(0.05, 0.04, 0.08) * n * exp(-bq * bq) * 0.6;
  return col;
}

// Surface colour of planet k at its spun unit normal q.
vec3 albedo(int k, vec3 q, float t) {
  float lat = asin(clamp(q.y, -1.0, 1.0));
  if (k == 0) {
    return vec3(0.45, 0.42, 0.4) * (0.6 + 0.7 * fbm3(4.0 * q, 5)) -
           0.15 * smoothstep(0.6, 0.7, fbm3(9.0 * q, 3));
  }
  if (k == 1) return mix(vec3(0.85, 0.7, 0.45), vec3(0.95, 0.88, 0.7), fbm3(2.0 * q + vec3(0.02 * t, 0.0, 0.0), 5));
  if (k == 2) {
    float h = fbm3(2.2 * q + 3.0, 6);
    float land = smoothstep(0.5, 0.53, h);
    vec3 ocean = mix(vec3(0.01, 0.05, 0.18), vec3(0.02, 0.12, 0.3), smoothstep(0.35, 0.5, h));
    vec3 ground = mix(vec3(0.12, 0.25, 0.07), vec3(0.45, 0.36, 0.2), smoothstep(0.55, 0.68, h + 0.1 * abs(q.y)));
    vec3 c = mix(ocean, ground, land);
    return mix(c, vec3(0.9, 0.93, 0.97), smoothstep(1.15, 1.25, abs(lat) + 0.1 * h));  // ice caps
  }
  if (k == 3) {
    vec3 c = mix(vec3(0.55, 0.22, 0.08), vec3(0.75, 0.4, 0.2), fbm3(3.0 * q, 5)) -
             0.18 * smoothstep(0.55, 0.65, fbm3(2.0 * q + 5.0, 4));
    return mix(c, vec3(0.95, 0.92, 0.9), smoothstep(1.3, 1.38, abs(lat)));  // polar caps
  }
  if (k == 4) {
    float w = fbm3(vec3(3.0 * q.x, 6.0 * q.y, 3.0 * q.z), 4);
    float b = sin(15.0 * lat + 2.6 * w);
    vec3 c = mix(vec3(0.78, 0.68, 0.55), vec3(0.55, 0.36, 0.22), smoothstep(-0.3, 0.6, b));
    c = mix(c, vec3(0.92, 0.88, 0.8), 0.6 * smoothstep(0.7, 1.0, b));
    float lon = atan(q.z, q.x);  // the great red spot
    vec2 sp = vec2((lon - 1.0) / 0.32, (lat + 0.38) / 0.1);
    return mix(c, vec3(0.75, 0.3, 0.15), 0.9 * (1.0 - smoothstep(0.6, 1.0, length(sp))));
  }
  if (k == 5) {
    float b = sin(12.0 * lat + 1.2 * fbm3(4.0 * q, 3));
    return mix(vec3(0.88, 0.78, 0.55), vec3(0.72, 0.6, 0.4), smoothstep(-0.4, 0.8, b));
  }
  if (k == 6) return vec3(0.6, 0.85, 0.88) * (0.92 + 0.08 * sin(8.0 * lat));
  return mix(vec3(0.18, 0.32, 0.75), vec3(0.3, 0.45, 0.9), fbm3(3.0 * q, 4)) +
         0.3 * smoothstep(0.7, 0.8, fbm3(5.0 * q, 3));
}

vec4 mainf(VOut v) {
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 sc = vec2((uv.x - 0.5) * asp, 0.5 - uv.y);

  float ang = 0.004 * t + 0.4;
  const float elev = 0.36;
  vec3 ro = 29.0 * vec3(cos(ang) * cos(elev), sin(elev), sin(ang) * cos(elev));
  vec3 fw = normalize(vec3(0.0, -0.6, 0.0) - ro);
  vec3 right = normalize(cross(fw, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fw);
  vec3 rd = normalize(fw + 0.95 * (sc.x * right + sc.y * up));

  // The nearest body along the ray.
  float tm = 1e9;
  int id = -1;
  vec3 centre = vec3(0.0);
  float radius = SUNR;
  float hs = sphHit(ro, rd, vec3(0.0), SUNR);
  if (hs > 0.0) {
    tm = hs;
    id = 100;
  }
  vec3 saturn = vec3(0.0);
  vec3 earth = vec3(0.0);
  for (int k = 0; k < 8; k++) {
    vec3 pp = planetPos(k, t);
    if (k == 2) earth = pp;
    if (k == 5) saturn = pp;
    float hk = sphHit(ro, rd, pp, RADIUS[k]);
    if (hk > 0.0 && hk < tm) {
      tm = hk;
      id = k;
      centre = pp;
      radius = RADIUS[k];
    }
  }
  vec3 moon = earth + 0.72 * vec3(cos(0.45 * t), 0.08 * sin(0.45 * t), -sin(0.45 * t));
  float hm = sphHit(ro, rd, moon, 0.1);
  if (hm > 0.0 && hm < tm) {
    tm = hm;
    id = 9;
    centre = moon;
    radius = 0.1;
  }
  vec3 rn = ringNormal();

  vec3 col;
  if (id < 0) {
    col = starfield(rd);
  } else if (id == 100) {
    vec3 p = ro + tm * rd;
    vec3 n = normalize(p);
    float mu = max(dot(n, -rd), 0.0);
    vec3 q = rotY(n, 0.03 * t);
    float g = fbm3(14.0 * q + vec3(0.0, 0.05 * t, 0.0), 4);
    float spots = smoothstep(0.68, 0.74, fbm3(3.0 * q + 7.0, 4));
    col = 4.0 * mix(vec3(1.0, 0.55, 0.15), vec3(1.0, 0.85, 0.5), g) * (0.55 + 0.45 * sqrt(mu)) *
          (1.0 - 0.6 * spots);
  } else {
    vec3 p = ro + tm * rd;
    vec3 n = normalize(p - centre);
    vec3 L = normalize(-p);  // the Sun at the origin
    float diff = max(dot(n, L), 0.0);
    float spin = id == 9 ? 0.0 : 0.3 * SPIN[id] * t;
    vec3 q = rotY(n, spin);
    vec3 alb = id == 9 ? vec3(0.5) * (0.6 + 0.6 * fbm3(5.0 * q, 4)) : albedo(id, q, t);
    col = alb * (1.6 * diff + 0.015);
    if (id == 2) {
      float cl = smoothstep(0.52, 0.7, fbm3(3.0 * rotY(n, 0.18 * t) + 9.0, 5));
      col = mix(col, vec3(1.0) * (1.7 * diff + 0.02), 0.85 * cl);
      float rim = pow(max(1.0 - max(dot(n, -rd), 0.0), 0.0), 3.0);  // blue air at the edge
      col += vec3(0.25, 0.5, 1.0) * rim * smoothstep(-0.2, 0.4, dot(n, L)) * 0.8;
      float landN = smoothstep(0.52, 0.54, fbm3(2.2 * q + 3.0, 6));  // city lights at night
      col += vec3(1.0, 0.7, 0.35) * landN * smoothstep(0.75, 0.9, vnoise3(60.0 * q)) *
             smoothstep(0.1, -0.15, dot(n, L)) * (1.0 - cl) * 0.35;
    }
    if (id == 1 || id == 6 || id == 7) {
      float rim = pow(max(1.0 - max(dot(n, -rd), 0.0), 0.0), 2.5);
      col += alb * rim * smoothstep(-0.2, 0.4, dot(n, L)) * 0.3;
    }
    if (id == 5) {  // the rings' shadow on the planet
      vec3 lp = p - centre;
      float den = dot(L, rn);
      float tt = -dot(lp, rn) / den;
      if (abs(den) > 1e-3 && tt > 0.0) col *= 1.0 - 0.8 * ringAt(length(lp + tt * L) / radius).y;
    }
  }

  // The orbital plane: orbit lines and the asteroid belt. The derivative is taken for
  // every pixel, so that it does not depend on which body a neighbour sees.
  float tp = abs(rd.y) > 1e-4 ? -ro.y / rd.y : -1.0;
  vec3 pl = ro + tp * rd;
  float pr = length(pl.xz);
  float w = fwidth(pr) + 1e-4;
  if (tp > 0.0 && tp < tm && tp < 80.0) {
    float lines = 0.0;
    for (int k = 0; k < 8; k++) {
      float e = (pr - ORBIT[k]) / (0.9 * w);
      lines += exp(-e * e);
    }
    col += vec3(0.35, 0.45, 0.7) * lines * 0.16 * (1.0 - smoothstep(0.05, 0.3, w));  // no aliasing
    if (pr > 6.6 && pr < 7.5) {
      float a = atan(pl.z, pl.x) + 0.62 * pow(pr, -1.5) * 0.9 * t;
      vec2 g = vec2(160.0 * a, 30.0 * pr);
      vec2 c = floor(g);
      float h = hash12(c);
      if (h > 0.8) {
        vec2 o = fract(g) - 0.5;
        col += vec3(0.7, 0.62, 0.55) * exp(-30.0 * dot(o, o)) * (h - 0.8) * 5.0 *
               smoothstep(6.6, 6.8, pr) * (1.0 - smoothstep(7.3, 7.5, pr)) * 0.9;
      }
    }
  }

  // Saturn's rings over whatever lies behind them.
  {
    float den = dot(rd, rn);
    float tr = dot(saturn - ro, rn) / den;
    if (abs(den) > 1e-4 && tr > 0.0 && tr < tm) {
      vec3 p = ro + tr * rd;
      float x = length(p - saturn) / 0.8;
      vec2 ring = ringAt(x);
      if (ring.y > 0.0) {
        float shadow = sphHit(p, normalize(-p), saturn, 0.8) > 0.0 ? 0.08 : 1.0;
        vec3 rc = mix(vec3(0.8, 0.7, 0.52), vec3(0.95, 0.88, 0.72), vnoise(vec2(25.0 * x, 3.0))) *
                  ring.x * 1.3 * shadow;
        col = mix(col, rc, ring.y);
      }
    }
  }

  // The Sun's glow and corona, dimmed where a planet stands in front.
  vec3 toS = -ro;
  float b = dot(toS, rd);
  float dmin = length(toS - b * rd);
  float g = max(dmin - 0.95 * SUNR, 0.0);
  float glow = 0.9 * exp(-1.4 * g) + 0.25 * exp(-0.25 * g);
  float rays = 0.5 + 0.5 * fbm(vec2(6.0 * atan(dot(rd, up), dot(rd, right)), 0.05 * t), 3);
  vec3 corona = vec3(1.0, 0.6, 0.25) * glow * (0.8 + 0.4 * rays);
  col += corona * ((id < 0 || id == 100) ? 1.0 : 0.25);

  vec2 vq = uv - 0.5;
  col *= 1.0 - 0.35 * dot(vq, vq);
  col = 1.0 - exp(-1.2 * col);
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
