// The eleven animals as flat figures painted part over part, in the animal's own
// units: g.x toward the head, g.y up from the feet (0) to twice the quad's
// half-height. Poses come from the simulation through gait (ph) and state (st).

in vec2 vShape;
flat in int vKind;
flat in vec2 vAspect;
flat in vec4 vPose;  // gait, state, facing, seed
flat in float vAlpha;

layout(location = 0) out vec4 fragColor;

const float PI = 3.14159265;

// A two-segment leg from the hip; the foot slides back on the ground for half the
// cycle and swings forward, lifted, for the other half.
float leg(vec2 g, vec2 hip, float L, float ph, float stride, float lift, float r) {
  vec2 foot = hip + vec2(stride * sin(ph), -L + lift * max(0.0, cos(ph)));
  vec2 knee = (hip + foot) * 0.5 + vec2(0.03, 0.0);
  return min(sdCap(g, hip, knee, 1.3 * r, r), sdCap(g, knee, foot, r, 0.85 * r));
}

// Cellular noise: distances to the nearest and second-nearest feature points.
vec2 vor(vec2 x) {
  vec2 cell = floor(x);
  float f1 = 8.0;
  float f2 = 8.0;
  for (int j = -1; j <= 1; j++) {
    for (int i = -1; i <= 1; i++) {
      vec2 c = cell + vec2(float(i), float(j));
      vec2 o = vec2(rnd(dot(c, vec2(1.0, 57.0))), rnd(dot(c, vec2(113.0, 7.0))));
      float d = length(x - (c + 0.15 + 0.7 * o));
      if (d < f1) {
        f2 = f1;
        f1 = d;
      } else if (d < f2) {
        f2 = d;
      }
    }
  }
  return vec2(f1, f2);
}

void giraffe(inout vec4 o, vec2 g, float t, float ph) {
  vec3 cream = vec3(0.93, 0.85, 0.66);
  vec3 patch = vec3(0.66, 0.38, 0.16);
  vec3 far = vec3(0.78, 0.68, 0.5);
  put(o, leg(g, vec2(-0.48, 1.48), 1.48, ph, 0.18, 0.08, 0.045), far);
  put(o, leg(g, vec2(0.3, 1.52), 1.52, ph, 0.18, 0.08, 0.045), far);
  vec2 tip = vec2(-0.72 + 0.03 * sin(2.0 * t), 1.1);
  put(o, sdCap(g, vec2(-0.64, 1.7), tip, 0.014, 0.01), patch);
  put(o, sdCircle(g, tip, 0.035), vec3(0.25, 0.15, 0.08));
  vec2 nb = vec2(0.36, 1.82);
  vec2 hp = nb + rot(vec2(0.36, 0.98), 0.06 * sin(0.7 * t));
  put(o, sdCap(g, nb + vec2(-0.12, 0.05), hp + vec2(-0.06, -0.02), 0.035, 0.025),
      vec3(0.45, 0.25, 0.1));
  float body = smin(sdEll(g, vec2(-0.1, 1.64), vec2(0.62, 0.31)),
                    sdCircle(g, vec2(0.3, 1.74), 0.31), 0.12);
  body = smin(body, sdCap(g, nb, hp, 0.15, 0.07), 0.08);
  vec2 cells = vor(5.5 * g);
  vec3 coat = (cells.y - cells.x < 0.13 ? cream : patch) *
              (0.9 + 0.1 * smoothstep(1.4, 1.9, g.y));
  put(o, body, coat);
  vec3 near = g.y > 0.9 ? coat : cream;
  put(o, leg(g, vec2(-0.44, 1.46), 1.46, ph + PI, 0.18, 0.08, 0.05), near);
  put(o, leg(g, vec2(0.34, 1.5), 1.5, ph + PI, 0.18, 0.08, 0.05), near);
  put(o, sdCap(g, hp + vec2(-0.02, 0.06), hp + vec2(-0.05, 0.22), 0.018, 0.015), patch);
  put(o, sdCircle(g, hp + vec2(-0.05, 0.23), 0.03), vec3(0.3, 0.18, 0.08));
  put(o, sdCap(g, hp + vec2(-0.04, 0.05), hp + vec2(-0.17, 0.1), 0.035, 0.012), cream * 0.9);
  put(o, sdCap(g, hp + vec2(-0.02, 0.03), hp + vec2(0.27, -0.06), 0.09, 0.055),
      vec3(0.88, 0.74, 0.5));
  put(o, sdCircle(g, hp + vec2(0.07, 0.03), 0.018), vec3(0.1, 0.07, 0.05));
}

void elephant(inout vec4 o, vec2 g, float t, float ph) {
  vec3 grey = vec3(0.57, 0.56, 0.57);
  vec3 dark = vec3(0.45, 0.44, 0.45);
  put(o, leg(g, vec2(-0.52, 0.78), 0.78, ph + 1.57, 0.12, 0.06, 0.12), dark);
  put(o, leg(g, vec2(0.34, 0.78), 0.78, ph + 4.71, 0.12, 0.06, 0.12), dark);
  vec2 tip = vec2(-0.88 + 0.02 * sin(1.5 * t), 0.62);
  put(o, sdCap(g, vec2(-0.78, 1.05), tip, 0.02, 0.012), dark);
  put(o, sdCircle(g, tip, 0.03), vec3(0.25));
  float body = smin(sdEll(g, vec2(-0.1, 1.02), vec2(0.72, 0.48)),
                    sdCircle(g, vec2(-0.05, 1.15), 0.4), 0.15);
  body = smin(body, sdCircle(g, vec2(0.58, 1.1), 0.32), 0.12);
  body = smin(body, sdCircle(g, vec2(0.62, 1.3), 0.18), 0.08);
  float w = 0.12 * sin(1.1 * t);  // the trunk swings
  float trunk = 1e9;
  for (int i = 0; i < 6; i++) {
    float s0 = float(i) / 6.0;
    float s1 = float(i + 1) / 6.0;
    vec2 a = vec2(0.8 + 0.14 * s0 + w * s0 * s0, 1.02 - 0.76 * s0);
    vec2 b = vec2(0.8 + 0.14 * s1 + w * s1 * s1, 1.02 - 0.76 * s1);
    trunk = min(trunk, sdCap(g, a, b, mix(0.1, 0.05, s0), mix(0.1, 0.05, s1)));
  }
  body = smin(body, trunk, 0.05);
  float wrinkles = 0.97 + 0.03 * (0.5 + 0.5 * sin(90.0 * g.y + 2.0 * sin(20.0 * g.x)));
  put(o, body, grey * (0.88 + 0.12 * smoothstep(0.6, 1.4, g.y)) * wrinkles);
  put(o, sdCap(g, vec2(0.74, 0.84), vec2(0.93, 0.72), 0.03, 0.014), vec3(0.95, 0.92, 0.85));
  put(o, leg(g, vec2(-0.46, 0.78), 0.78, ph + 3.14, 0.12, 0.06, 0.13), grey);
  put(o, leg(g, vec2(0.38, 0.78), 0.78, ph, 0.12, 0.06, 0.13), grey);
  float f = 0.82 + 0.18 * sin(1.6 * t);  // the ear flaps
  float ear = sdEll(g, vec2(0.42 - 0.08 * (1.0 - f), 1.06), vec2(0.2 * f, 0.3));
  put(o, ear, dark * 1.1);
  put(o, ear + 0.025, vec3(0.62, 0.55, 0.56));
  put(o, sdCircle(g, vec2(0.71, 1.16), 0.022), vec3(0.12));
}

void zebra(inout vec4 o, vec2 g, float t, float ph, float st) {
  vec3 white = vec3(0.95, 0.95, 0.92);
  vec3 black = vec3(0.1, 0.1, 0.12);
  float s = sin(26.0 * g.x + 2.5 * sin(4.0 * g.y));
  vec3 far = vec3(0.7, 0.7, 0.68);
  put(o, leg(g, vec2(-0.45, 0.74), 0.74, ph + 1.57, 0.12, 0.06, 0.05), far);
  put(o, leg(g, vec2(0.3, 0.74), 0.74, ph + 4.71, 0.12, 0.06, 0.05), far);
  vec2 tip = vec2(-0.72 + 0.03 * sin(2.3 * t), 0.55);
  put(o, sdCap(g, vec2(-0.62, 0.98), tip, 0.015, 0.01), black);
  put(o, sdCircle(g, tip, 0.03), black);
  float a = mix(1.05, -1.0, st);  // neck raised at 0, down to the grass at 1
  vec2 P = vec2(0.4, 1.0);
  vec2 d = vec2(cos(a), sin(a));
  vec2 n = vec2(-d.y, d.x);
  vec2 N = P + 0.4 * d;
  // The head bends down from the neck; grazing, it points at the grass instead of
  // curling back under the neck.
  float ha = a - mix(1.25, 0.55, st);
  vec2 hd = vec2(cos(ha), sin(ha));
  put(o, sdCap(g, P + 0.12 * n, N + 0.08 * n, 0.03, 0.02), black);
  float body = smin(sdEll(g, vec2(-0.05, 0.92), vec2(0.6, 0.28)), sdCap(g, P, N, 0.15, 0.09), 0.08);
  body = smin(body, sdCap(g, N, N + 0.3 * hd, 0.085, 0.055), 0.04);
  bool belly = g.y < 0.76 && abs(g.x) < 0.5;
  put(o, body, s > 0.2 && !belly ? black : white);
  put(o, sdCircle(g, N + 0.3 * hd, 0.055), black);
  vec2 e = N + 0.05 * n;
  put(o, sdCap(g, e, e + 0.11 * vec2(cos(a + 0.4), sin(a + 0.4)), 0.025, 0.01), white * 0.9);
  vec3 band = sin(38.0 * g.y) > 0.0 ? black : white;
  put(o, leg(g, vec2(-0.4, 0.74), 0.74, ph + 4.71, 0.12, 0.06, 0.055), band);
  put(o, leg(g, vec2(0.34, 0.74), 0.74, ph + 7.85, 0.12, 0.06, 0.055), band);
  put(o, sdCircle(g, N + 0.1 * hd + 0.03 * n, 0.016), black);
}

void lion(inout vec4 o, vec2 g, float t, float st, float seed) {
  vec3 coat = vec3(0.86, 0.66, 0.38);
  vec3 light = vec3(0.95, 0.85, 0.65);
  vec3 mane = vec3(0.52, 0.29, 0.12);
  bool male = seed < 0.5;
  float f = max(0.0, sin(1.3 * t));  // the tail tip flicks up
  vec2 tip = vec2(-1.0 + 0.04 * f, 0.08 + 0.14 * f);
  put(o, sdCap(g, vec2(-0.78, 0.18), vec2(-0.98, 0.07), 0.025, 0.02), coat * 0.9);
  put(o, sdCap(g, vec2(-0.98, 0.07), tip, 0.02, 0.016), coat * 0.9);
  put(o, sdCircle(g, tip, 0.035), vec3(0.35, 0.2, 0.1));
  put(o, sdCap(g, vec2(0.2, 0.18), vec2(0.72, 0.11), 0.07, 0.065), coat * 0.82);
  put(o, smin(sdEll(g, vec2(-0.15, 0.3), vec2(0.62, 0.26)), sdCircle(g, vec2(-0.56, 0.34), 0.28),
              0.1),
      coat * (0.88 + 0.12 * smoothstep(0.1, 0.5, g.y)));
  put(o, sdEll(g, vec2(-0.55, 0.3), vec2(0.22, 0.2)) + 0.02, coat * 0.95);
  put(o, sdCap(g, vec2(0.25, 0.14), vec2(0.82, 0.08), 0.075, 0.07), coat);
  put(o, sdCircle(g, vec2(0.84, 0.08), 0.08), light);
  vec2 Hd = vec2(0.62, 0.6 + 0.06 * st);
  float r = male ? 0.2 : 0.17;
  put(o, sdCap(g, vec2(0.22, 0.38), Hd + vec2(-0.06, -0.04), 0.15, 0.12), coat * 0.96);
  if (male) {
    vec2 m = g - Hd - vec2(-0.07, -0.02);
    float phi = atan(m.y, m.x);
    put(o, length(m) - (0.35 + 0.03 * sin(11.0 * phi + 30.0 * seed)), mane);
    put(o, length(m) - (0.27 + 0.02 * sin(9.0 * phi + 1.0)), mane * 1.2);
  }
  put(o, sdCircle(g, Hd + vec2(-0.03, 0.17), 0.055), coat * 0.85);
  put(o, sdCircle(g, Hd, r), coat);
  put(o, sdEll(g, Hd + vec2(0.15, -0.07), vec2(0.12, 0.09)), light);
  put(o, sdTri(g, Hd + vec2(0.21, -0.01), Hd + vec2(0.28, -0.01), Hd + vec2(0.25, -0.05)),
      vec3(0.3, 0.15, 0.12));
  if (st < 0.5)
    put(o, sdCap(g, Hd + vec2(0.05, 0.05), Hd + vec2(0.12, 0.055), 0.008, 0.008),
        vec3(0.25, 0.15, 0.1));
  else
    put(o, sdCircle(g, Hd + vec2(0.09, 0.055), 0.018), vec3(0.15, 0.1, 0.05));
}

void penguin(inout vec4 o, vec2 g, float t, float ph, float st) {
  vec2 p = rot(g, -(0.1 * sin(ph) * st + 0.02 * sin(0.9 * t)));  // the waddle
  vec3 black = vec3(0.08, 0.09, 0.13);
  vec3 orange = vec3(0.98, 0.62, 0.2);
  put(o, sdEll(p, vec2(0.08, 0.03 + 0.04 * max(0.0, sin(ph)) * st), vec2(0.11, 0.035)),
      orange * 0.85);
  put(o, sdEll(p, vec2(-0.04, 0.03 + 0.04 * max(0.0, -sin(ph)) * st), vec2(0.11, 0.035)), orange);
  float body = sdEll(p, vec2(0.0, 0.62), vec2(0.3, 0.55));
  put(o, body, black);
  put(o, max(sdEll(p, vec2(0.09, 0.58), vec2(0.2, 0.45)), body), vec3(0.97, 0.97, 0.95));
  put(o, sdCircle(p, vec2(0.04, 1.15), 0.2), black);
  put(o, max(sdEll(p, vec2(0.12, 1.0), vec2(0.09, 0.1)), body), vec3(1.0, 0.82, 0.35));
  put(o, sdCap(p, vec2(0.18, 1.15), vec2(0.36, 1.1), 0.04, 0.012), vec3(0.15));
  put(o, sdCap(p, vec2(0.2, 1.12), vec2(0.3, 1.1), 0.015, 0.006), orange);
  put(o, sdCircle(p, vec2(0.13, 1.2), 0.026), vec3(1.0));
  put(o, sdCircle(p, vec2(0.14, 1.2), 0.014), black);
  vec2 shoulder = vec2(-0.1, 0.85);
  vec2 f = rot(p - shoulder, -(0.25 + 0.3 * sin(2.0 * ph) * st));
  put(o, sdEll(f, vec2(0.0, -0.25), vec2(0.07, 0.28)), black * 1.3);
}

void flamingo(inout vec4 o, vec2 g, float t, float ph, float st, float seed) {
  vec3 pink = vec3(0.97, 0.55, 0.62);
  vec3 deep = vec3(0.88, 0.38, 0.48);
  vec3 legc = vec3(0.9, 0.5, 0.55);
  vec2 hip = vec2(0.0, 1.05);
  if (st > 0.5) {
    put(o, leg(g, hip, 1.05, ph, 0.12, 0.08, 0.017), legc * 0.9);
    put(o, leg(g, hip, 1.05, ph + 3.14, 0.12, 0.08, 0.018), legc);
  } else {
    // On one leg, the other folded up under the body.
    put(o, sdCap(g, hip, vec2(0.12, 0.76), 0.016, 0.014), legc * 0.9);
    put(o, sdCap(g, vec2(0.12, 0.76), vec2(-0.02, 0.64), 0.014, 0.012), legc * 0.9);
    put(o, sdCap(g, hip, vec2(0.0), 0.018, 0.015), legc);
    put(o, sdCircle(g, vec2(0.0, 0.55), 0.024), legc);
  }
  put(o, sdTri(g, vec2(-0.3, 1.24), vec2(-0.42, 1.12), vec2(-0.24, 1.1)), deep);
  vec2 b = rot(g - vec2(-0.05, 1.18), 0.15);
  put(o, sdEll(b, vec2(0.0), vec2(0.3, 0.16)), pink);
  put(o, sdEll(b, vec2(-0.06, 0.03), vec2(0.2, 0.09)), deep);
  float dip = smoothstep(0.6, 1.0, sin(0.25 * t + 9.0 * seed));  // head down to the water
  vec2 prev = vec2(0.18, 1.24);
  float neck = 1e9;
  for (int i = 1; i <= 8; i++) {
    float s = float(i) / 8.0;
    vec2 pt = vec2(0.18 + 0.13 * sin(4.2 * s) + 0.15 * dip * s, 1.24 + mix(0.68, -0.25, dip) * s);
    neck = min(neck, sdCap(g, prev, pt, 0.038, 0.034));
    prev = pt;
  }
  put(o, neck, pink);
  vec2 head = prev;
  put(o, sdCircle(g, head, 0.065), pink);
  put(o, sdCap(g, head + vec2(0.03, 0.0), head + vec2(0.09, -0.01), 0.028, 0.022),
      vec3(0.95, 0.9, 0.85));
  put(o, sdCap(g, head + vec2(0.09, -0.01), head + vec2(0.12, -0.1), 0.022, 0.012), vec3(0.12));
  put(o, sdCircle(g, head + vec2(0.01, 0.02), 0.012), vec3(0.15));
}

void panda(inout vec4 o, vec2 g, float st) {
  vec3 white = vec3(0.96, 0.95, 0.92);
  vec3 black = vec3(0.1, 0.1, 0.11);
  float e = st;  // 0 paw low, 1 paw at the mouth
  put(o, sdEll(vec2(abs(g.x), g.y), vec2(0.26, 0.14), vec2(0.18, 0.13)), black);
  float body = sdEll(g, vec2(0.0, 0.5), vec2(0.42, 0.45));
  put(o, body, white * (0.92 + 0.08 * smoothstep(0.1, 0.8, g.y)));
  put(o, max(sdEll(g, vec2(0.0, 0.8), vec2(0.46, 0.15)), body), black);
  put(o, sdEll(vec2(abs(g.x), g.y), vec2(0.2, 0.08), vec2(0.08, 0.06)), vec3(0.35, 0.3, 0.3));
  put(o, sdCap(g, vec2(-0.26, 0.76), vec2(-0.08, 0.48), 0.1, 0.09), black);
  vec2 pw = mix(vec2(0.3, 0.46), vec2(0.12, 0.98), e);
  vec2 s0 = pw + vec2(-0.06, -0.3);
  vec2 s1 = pw + vec2(0.1, 0.55);
  put(o, sdCap(g, s0, s1, 0.026, 0.022), vec3(0.45, 0.65, 0.25));
  for (int k = 0; k < 3; k++) {
    float fk = float(k);
    vec2 c = mix(s0, s1, 0.75 + 0.12 * fk) + vec2(0.07, 0.0);
    put(o, sdEll(rot(g - c, -(0.5 - 0.4 * fk)), vec2(0.0), vec2(0.08, 0.018)),
        vec3(0.38, 0.6, 0.22));
  }
  put(o, sdCap(g, vec2(0.26, 0.76), pw, 0.1, 0.09), black);
  vec2 Hd = vec2(0.0, 1.1 + 0.02 * e);
  vec2 h = vec2(abs(g.x), g.y);  // the face is symmetric
  put(o, sdCircle(h, Hd + vec2(0.24, 0.23), 0.1), black);
  put(o, sdEll(g, Hd, vec2(0.32, 0.27)), white);
  // Patches lean outward: rotated by −0.5 on the left and +0.5 on the right.
  put(o, sdEll(rot(h - (Hd + vec2(0.12, 0.02)), -0.5), vec2(0.0), vec2(0.065, 0.095)), black);
  put(o, sdCircle(h, Hd + vec2(0.11, 0.03), 0.018), vec3(0.9));
  put(o, sdEll(g, Hd + vec2(0.0, -0.09), vec2(0.05, 0.03)), black);
  float my = -0.15 - 0.01 * e;
  put(o, sdCap(g, Hd + vec2(-0.04, my), Hd + vec2(0.04, my), 0.006, 0.006), vec3(0.3));
}

void kangaroo(inout vec4 o, vec2 g, float st) {
  vec3 coat = vec3(0.75, 0.52, 0.33);
  vec3 bellyc = vec3(0.9, 0.78, 0.62);
  float air = st;
  put(o, sdCap(g, vec2(-0.18, 0.42), vec2(-0.72, 0.08 + 0.18 * air), 0.1, 0.035), coat * 0.92);
  vec2 fb = vec2(-0.04, 0.12 + 0.05 * air);
  put(o, sdCap(g, fb, fb + rot(vec2(0.38, -0.09), -0.7 * air), 0.055, 0.03), coat * 0.85);
  put(o, sdEll(g, vec2(-0.04, 0.38), vec2(0.2, 0.25)), coat * 0.95);
  vec2 b = rot(g - vec2(0.06, 0.78), 0.45 + 0.3 * air);  // leaning forward in the air
  put(o, sdEll(b, vec2(0.0), vec2(0.22, 0.42)), coat);
  put(o, sdEll(b, vec2(0.08, -0.02), vec2(0.13, 0.32)), bellyc);
  put(o, sdCap(g, vec2(0.24, 0.88), vec2(0.34, 0.7), 0.03, 0.022), coat * 0.9);
  vec2 Hd = vec2(0.3, 1.18);
  put(o, sdCap(g, Hd + vec2(-0.06, 0.06), Hd + vec2(-0.1, 0.27), 0.04, 0.02), coat * 0.9);
  put(o, sdCap(g, Hd + vec2(-0.02, 0.06), Hd + vec2(-0.02, 0.27), 0.04, 0.02), coat);
  put(o, sdEll(rot(g - Hd, 0.3), vec2(0.03, 0.0), vec2(0.16, 0.1)), coat);
  put(o, sdCircle(g, Hd + vec2(0.17, -0.05), 0.025), vec3(0.2, 0.12, 0.08));
  put(o, sdCircle(g, Hd + vec2(0.04, 0.03), 0.016), vec3(0.1));
}

void bird(inout vec4 o, vec2 g, float ph) {
  float w = sin(ph);
  vec2 h = vec2(abs(g.x), g.y);  // seen from below, both wings alike
  vec2 shoulder = vec2(0.5, 0.5 + 0.25 * w);
  float d = min(sdCap(h, vec2(0.0, 0.5), shoulder, 0.05, 0.03),
                sdCap(h, shoulder, shoulder + vec2(0.45, -0.15 + 0.2 * w), 0.03, 0.01));
  put(o, d, vec3(0.25, 0.25, 0.3));
}

void monkey(inout vec4 o, vec2 g, float t, float ph, float st) {
  vec3 fur = vec3(0.55, 0.45, 0.36);
  vec3 face = vec3(0.92, 0.55, 0.5);
  vec3 dark = vec3(0.42, 0.33, 0.26);
  vec3 eye = vec3(0.1);
  if (st < 0.5) {
    float c = smoothstep(0.7, 1.0, sin(0.6 * t));  // now and then it scratches its head
    put(o, sdCap(g, vec2(-0.22, 0.12), vec2(-0.42, 0.05), 0.04, 0.03), dark);
    put(o, sdEll(g, vec2(0.0, 0.42), vec2(0.27, 0.34)), fur);
    put(o, sdEll(g, vec2(0.12, 0.13), vec2(0.22, 0.12)), dark);
    put(o, sdCap(g, vec2(0.1, 0.6), vec2(0.24 - 0.1 * c, 0.3 + 0.55 * c), 0.06, 0.05), fur * 0.9);
    vec2 Hd = vec2(0.06, 0.92);
    put(o, sdCircle(g, Hd + vec2(-0.16, 0.02), 0.06), face);
    put(o, sdCircle(g, Hd, 0.2), fur);
    put(o, sdEll(g, Hd + vec2(0.08, -0.02), vec2(0.11, 0.13)), face);
    put(o, sdCircle(g, Hd + vec2(0.1, 0.03), 0.016), eye);
    put(o, sdCap(g, Hd + vec2(0.13, -0.08), Hd + vec2(0.17, -0.08), 0.008, 0.008),
        vec3(0.4, 0.15, 0.15));
  } else {
    vec2 h = vec2(0.0, 1.78);  // the hand on the branch
    vec2 p = rot(g - h, -0.35 * sin(ph)) + h;
    put(o, sdCap(p, vec2(-0.1, 0.78), vec2(-0.35, 0.55 + 0.1 * sin(1.3 * t)), 0.035, 0.02), dark);
    put(o, sdCap(p, vec2(0.08, 1.25), h, 0.055, 0.045), fur * 0.9);
    put(o, sdCap(p, vec2(-0.06, 1.2), vec2(-0.2, 0.95), 0.05, 0.04), dark);
    put(o, sdEll(p, vec2(0.0, 1.0), vec2(0.2, 0.3)), fur);
    put(o, sdCap(p, vec2(-0.05, 0.78), vec2(-0.08, 0.45), 0.06, 0.045), dark);
    put(o, sdCap(p, vec2(0.07, 0.78), vec2(0.12, 0.47), 0.06, 0.045), fur * 0.95);
    vec2 Hd = vec2(-0.05, 1.38);
    put(o, sdCircle(p, Hd, 0.17), fur);
    put(o, sdEll(p, Hd + vec2(0.07, -0.02), vec2(0.1, 0.11)), face);
    put(o, sdCircle(p, Hd + vec2(0.09, 0.02), 0.014), eye);
    put(o, sdCircle(p, h, 0.045), face * 0.9);
  }
}

void redPanda(inout vec4 o, vec2 g, float t, float ph) {
  vec3 red = vec3(0.78, 0.35, 0.15);
  vec3 dark = vec3(0.22, 0.12, 0.09);
  vec3 white = vec3(0.97, 0.94, 0.88);
  vec2 t0 = vec2(-0.36, 0.44);
  vec2 t1 = vec2(-0.82, 0.32 + 0.06 * sin(1.4 * t));
  vec2 axis = t1 - t0;
  float along = clamp(dot(g - t0, axis) / length(axis), 0.0, length(axis));
  put(o, sdCap(g, t0, t1, 0.1, 0.08), fract(7.0 * along) < 0.5 ? red : vec3(0.55, 0.25, 0.12));
  put(o, leg(g, vec2(-0.28, 0.36), 0.36, ph + 1.57, 0.08, 0.05, 0.05), dark * 0.8);
  put(o, leg(g, vec2(0.24, 0.38), 0.38, ph + 4.71, 0.08, 0.05, 0.05), dark * 0.8);
  float trunk = sdEll(g, vec2(-0.02, 0.44), vec2(0.42, 0.18));
  put(o, smin(trunk, sdEll(g, vec2(0.3, 0.46), vec2(0.16, 0.15)), 0.08),
      red * (0.9 + 0.1 * smoothstep(0.3, 0.6, g.y)));
  put(o, max(sdEll(g, vec2(0.0, 0.33), vec2(0.4, 0.09)), trunk), dark);
  put(o, leg(g, vec2(-0.24, 0.36), 0.36, ph + 4.71, 0.08, 0.05, 0.055), dark);
  put(o, leg(g, vec2(0.28, 0.38), 0.38, ph + 7.85, 0.08, 0.05, 0.055), dark);
  vec2 Hd = vec2(0.5, 0.56 + 0.02 * sin(0.7 * t));
  put(o, sdTri(g, Hd + vec2(-0.12, 0.08), Hd + vec2(-0.02, 0.12), Hd + vec2(-0.1, 0.22)), white);
  put(o, sdTri(g, Hd + vec2(-0.1, 0.11), Hd + vec2(-0.04, 0.13), Hd + vec2(-0.09, 0.19)), dark);
  put(o, sdCircle(g, Hd, 0.14), red);
  put(o, sdEll(g, Hd + vec2(0.08, -0.04), vec2(0.1, 0.07)), white);
  put(o, sdCap(g, Hd + vec2(0.03, 0.03), Hd + vec2(0.06, -0.06), 0.022, 0.018), red * 0.7);
  put(o, sdCircle(g, Hd + vec2(0.04, 0.035), 0.02), vec3(0.08));
  put(o, sdCircle(g, Hd + vec2(0.16, -0.03), 0.022), vec3(0.08));
  put(o, sdEll(g, Hd + vec2(0.0, 0.07), vec2(0.04, 0.025)), white);
}

void main() {
  float facing = vPose.z;
  vec2 g = vec2(vShape.x * facing, vShape.y + vAspect.y);
  float seed = vPose.w;
  float t = frame.z + 20.0 * seed;
  float ph = vPose.x;
  float st = vPose.y;
  vec4 o = vec4(0.0);
  if (vKind != 8 && vKind != 9 && vKind != 10) {
    float w = vKind == 4 ? 0.3 : vKind == 6 ? 0.55 : vKind == 5 ? 0.25 : 0.75;
    o.a = 0.28 * exp(-(g.x / w) * (g.x / w) - (g.y / 0.035) * (g.y / 0.035));
  }
  if (vKind == 0) giraffe(o, g, t, ph);
  else if (vKind == 1) elephant(o, g, t, ph);
  else if (vKind == 2) zebra(o, g, t, ph, st);
  else if (vKind == 3) lion(o, g, t, st, seed);
  else if (vKind == 4) penguin(o, g, t, ph, st);
  else if (vKind == 5) flamingo(o, g, t, ph, st, seed);
  else if (vKind == 6) panda(o, g, st);
  else if (vKind == 7) kangaroo(o, g, st);
  else if (vKind == 8) bird(o, g, ph);
  else if (vKind == 9) monkey(o, g, t, ph, st);
  else redPanda(o, g, t, ph);
  fragColor = o * vAlpha;
}
