// A black hole with a glowing accretion disk, seen from a little above the disk by a
// slowly circling camera. One light path is traced per pixel and bent by gravity, so
// the far side of the disk shows above and below the hole and the sky is lensed.
// Lengths are in units of the hole's capture radius.

const float RIN = 2.6;
const float ROUT = 13.0;

// The disk where a path crosses its plane at p: colour (rgb) and opacity (a).
vec4 disk(vec3 p, vec3 rayDir, float t) {
  float r = length(p.xz);
  if (r < RIN || r > ROUT) return vec4(0.0);
  float omega = 1.3 * pow(r, -1.5);  // Keplerian spin
  float phi = atan(p.z, p.x) + t * omega;
  float cx = cos(phi);
  float sy = sin(phi);
  float streak = vnoise(vec2(3.0 * r, 3.0 * cx + 10.0)) * vnoise(vec2(3.0 * r + 5.0, 3.0 * sy)) +
                 0.5 * vnoise(vec2(9.0 * r, 7.0 * cx)) * vnoise(vec2(9.0 * r + 2.0, 7.0 * sy));
  float rings = 0.6 + 0.4 * fbm(vec2(2.2 * r, 0.5), 4);
  float density = (0.35 + 1.2 * streak) * rings;
  float edge = smoothstep(RIN, RIN + 0.5, r) * (1.0 - smoothstep(ROUT - 5.0, ROUT, r));
  float temp = pow(RIN / r, 1.1);  // hotter towards the middle

  // Gas coming towards the viewer is brighter and bluer.
  vec3 v = normalize(vec3(-p.z, 0.0, p.x));
  float beta = dot(v, -rayDir) * sqrt(0.5 / r) * 1.4;
  float boost = pow(max(1.0 + beta, 0.05), 3.5);

  vec3 c = mix(vec3(0.6, 0.12, 0.03), vec3(1.0, 0.55, 0.18), smoothstep(0.15, 0.5, temp));
  c = mix(c, vec3(1.0, 0.95, 0.88), smoothstep(0.55, 1.0, temp * (0.8 + 0.4 * boost)));
  c = mix(c, c * vec3(0.8, 0.9, 1.2), clamp(1.5 * beta, 0.0, 0.5));
  float I = 6.0 * temp * temp * density * edge * boost;
  float a = clamp(0.9 * density * edge, 0.0, 0.95);
  return vec4(c * I, a);
}

// The sky in direction d; it does not change with time.
vec3 sky(vec3 d) {
  float th = atan(d.z, d.x);
  float ph = asin(clamp(d.y, -1.0, 1.0));
  vec3 col = vec3(0.0);
  for (int l = 0; l < 2; l++) {
    float sc = l == 0 ? 320.0 : 120.0;
    float thr = l == 0 ? 0.9 : 0.982;
    float sharp = l == 0 ? 260.0 : 160.0;
    float brightness = l == 0 ? 1.6 : 4.0;
    vec2 g = vec2(2.0 * th * sc / 6.2831, ph * sc / 3.1416);
    vec2 c = floor(g);
    float h = hash12(c + 31.0 * float(l));
    if (h > thr) {
      vec2 p = fract(g) - 0.2 - 0.6 * hash22(c + 7.0);
      float b = exp(-dot(p, p) * sharp) * (h - thr) / (1.0 - thr);
      vec3 tint = mix(vec3(1.0, 0.8, 0.6), vec3(0.7, 0.8, 1.0), hash12(c + 3.0));
      col += tint * b * brightness;
    }
  }
  // a band of faint dust and gas
  float bq = (d.y - 0.25 * sin(th + 0.6)) / 0.28;
  float band = exp(-bq * bq);
  float n = fbm(vec2(3.0 * th, 6.0 * ph), 5);
  col += (vec3(0.25, 0.18, 0.32) * n + vec3(0.35, 0.2, 0.12) * smoothstep(0.55, 0.85, n)) * band * 0.32;
  col += vec3(0.02, 0.025, 0.05) * fbm(vec2(1.5 * th + 4.0, 3.0 * ph), 4) * 0.5;
  return col;
}

vec4 mainf(VOut v) {
  float asp = frame.x / frame.y;
  float t = frame.z;
  vec2 uv = v.pos.xy / surface.xy;
  vec2 sc = vec2((uv.x - 0.56) * asp, 0.5 - uv.y);  // the hole a little right of the middle

  float ang = 0.006 * t + 0.8;
  float elev = 0.12 + 0.05 * sin(0.01 * t);
  vec3 cam = 24.0 * vec3(cos(ang) * cos(elev), sin(elev), sin(ang) * cos(elev));
  vec3 fw = normalize(-cam);
  vec3 right = normalize(cross(fw, vec3(0.0, 1.0, 0.0)));
  vec3 up = cross(right, fw);
  vec3 dir = normalize(fw + 0.75 * (sc.x * right + sc.y * up));

  vec3 pos = cam;
  vec3 vel = dir;
  vec3 lm = cross(pos, vel);
  float h2 = dot(lm, lm);  // angular momentum, fixed for the path
  vec3 col = vec3(0.0);
  float tr = 1.0;
  bool captured = false;
  for (int i = 0; i < 220; i++) {
    float r = length(pos);
    if (r < 1.0) {
      captured = true;
      break;
    }
    if (r > 40.0 && dot(pos, vel) > 0.0) break;
    float dt = clamp(0.06 * r * r / (1.0 + r), 0.02, 1.2);
    float r2 = r * r;
    vel += -1.5 * h2 * pos / (r2 * r2 * r) * dt;
    vec3 np = pos + vel * dt;
    if ((np.y < 0.0) != (pos.y < 0.0)) {  // crossed the disk plane
      float f = pos.y / (pos.y - np.y);
      vec4 c = disk(mix(pos, np, f), normalize(vel), t);
      col += tr * c.rgb * c.a;
      tr *= 1.0 - c.a;
      if (tr < 0.02) break;
    }
    pos = np;
  }
  if (!captured) col += tr * sky(normalize(vel));

  vec2 vq = uv - 0.5;
  col *= 1.0 - 0.4 * dot(vq, vq);
  col = 1.0 - exp(-1.1 * col);
  col = pow(max(col, 0.0), vec3(0.95));
  return vec4(col * frame.w + dither(v.pos.xy), 1.0);
}
