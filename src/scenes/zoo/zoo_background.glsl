// The panorama without what stands in front of the fence: sky, sun, clouds, hills,
// the savanna with its acacias, the lawn, the pond and the lions' rock. Opaque.
// Lengths are screen heights; X runs 0…aspect, v 0 (bottom) … 1 (top).

layout(location = 0) out vec4 fragColor;

// Paints a flat colour where sd < 0, with an edge about `px` wide.
vec3 fill(vec3 col, float sd, float px, vec3 c) {
  return mix(col, c, clamp(0.5 - sd / px, 0.0, 1.0));
}

void main() {
  vec2 pixel = vec2(gl_FragCoord.x, surface.y - gl_FragCoord.y);
  vec2 uv = pixel / surface.xy;
  float v = 1.0 - uv.y;
  float asp = surface.x / surface.y;
  float X = uv.x * asp;
  float px = 1.5 / surface.y;
  float t = frame.z;
  vec2 q = vec2(X, v);

  vec3 col = mix(vec3(0.98, 0.86, 0.68), vec3(0.36, 0.6, 0.9), smoothstep(0.48, 1.0, v));

  // A low sun with a wide glow.
  float ds = length(q - vec2(0.8 * asp, 0.8));
  col += vec3(1.0, 0.85, 0.55) * (0.35 * exp(-60.0 * ds * ds) + 0.12 * exp(-9.0 * ds));
  col = fill(col, ds - 0.035, px, vec3(1.0, 0.97, 0.88));

  // Clouds drift right and come round again from the left.
  for (int c = 0; c < 6; c++) {
    float fc = float(c);
    float cx = fract(rnd(3.3 * fc) + t * (0.004 + 0.003 * rnd(fc))) * (asp + 0.8) - 0.4;
    float cy = 0.62 + 0.3 * rnd(7.7 * fc);
    float s = 0.05 + 0.04 * rnd(1.9 * fc);
    // Puffs fade to nothing within a few sizes; most of the screen skips the sums.
    if (abs(v - cy) > 4.0 * s || abs(X - cx) > 6.0 * s) continue;
    float sum = 0.0;
    for (int k = 0; k < 5; k++) {
      float fk = float(k);
      vec2 pc = vec2(cx + (fk - 2.0) * 0.9 * s,
                     cy + 0.35 * s * sin(2.1 * fk + fc) * (1.0 - 0.3 * abs(fk - 2.0)));
      vec2 d = q - pc;
      sum += exp(-dot(d, d) / (s * s * (0.7 + 0.5 * rnd(fk + 5.0 * fc))));
    }
    float cover = smoothstep(0.45, 0.62, sum);
    vec3 cloud = mix(vec3(0.85, 0.85, 0.9), vec3(1.0, 0.99, 0.97), smoothstep(cy - s, cy + s, v));
    col = mix(col, cloud, 0.9 * cover);
  }

  float hy = 0.5 + 0.03 * sin(3.1 * X + 1.0) + 0.015 * sin(7.3 * X);
  // Paler toward the ridge line, greener below it.
  vec3 hills =
      mix(vec3(0.62, 0.7, 0.72), vec3(0.55, 0.66, 0.62), 1.0 - smoothstep(hy - 0.05, hy, v));
  col = fill(col, v - hy, px, hills);

  float ty = 0.478 + 0.012 * (sin(17.0 * X) + sin(29.0 * X + 1.0) + sin(51.0 * X + 2.0));
  col = fill(col, v - ty, px, vec3(0.33, 0.45, 0.3));

  // Flat-topped acacias on the far savanna.
  for (int k = 0; k < 4; k++) {
    float fk = float(k);
    float x0 = (0.12 + 0.29 * fk + 0.05 * sin(5.0 * fk)) * asp;
    float h = 0.07 + 0.02 * rnd(fk);
    float trunk = sdCap(q, vec2(x0, 0.46), vec2(x0 + 0.008, 0.46 + h), 0.004, 0.003);
    col = fill(col, trunk, px, vec3(0.32, 0.27, 0.2));
    float top = 0.46 + h + 0.008;
    float crown = smin(sdEll(q, vec2(x0 + 0.008, top), vec2(0.075, 0.016)),
                       sdEll(q, vec2(x0 - 0.03, 0.46 + h + 0.004), vec2(0.04, 0.012)), 0.01);
    col = fill(col, crown, px,
               vec3(0.3, 0.42, 0.22) * (0.85 + 0.15 * smoothstep(-0.01, 0.01, v - top)));
  }

  // Savanna far, lawn near, with a grain.
  float n = hash12(floor(q * vec2(400.0, 900.0)));
  vec3 savanna = mix(vec3(0.74, 0.7, 0.44), vec3(0.82, 0.76, 0.5), smoothstep(0.3, 0.47, v));
  vec3 lawn = mix(vec3(0.42, 0.6, 0.28), vec3(0.55, 0.66, 0.34), smoothstep(0.0, 0.3, v));
  vec3 ground = mix(lawn, savanna, smoothstep(0.29, 0.33, v)) * (0.96 + 0.08 * n);
  if (abs(v - 0.469) < 0.004) ground *= 0.95;
  col = fill(col, v - 0.47, px, ground);

  // The pond with a muddy rim and glinting ripples.
  float pond = sdEll(q, vec2(0.78 * asp, 0.12), vec2(0.21, 0.055));
  if (pond < 0.01) {
    col = fill(col, pond - 0.006, px, vec3(0.5, 0.48, 0.4));
    float r = 0.5 + 0.5 * sin(70.0 * X + 1.2 * t + 0.8 * sin(220.0 * v + 9.0 * X));
    vec3 water = mix(vec3(0.3, 0.55, 0.68), vec3(0.55, 0.75, 0.85), smoothstep(0.07, 0.17, v)) +
                 0.042 * pow(r, 14.0);
    col = fill(col, pond, px, water);
  }

  float rock = smin(sdEll(q, vec2(0.32 * asp, 0.165), vec2(0.13, 0.04)),
                    sdEll(q, vec2(0.27 * asp, 0.18), vec2(0.07, 0.04)), 0.02);
  col = fill(col, rock, px,
             mix(vec3(0.45, 0.43, 0.4), vec3(0.68, 0.65, 0.6), smoothstep(0.13, 0.21, v)));

  col += (hash12(pixel) - 0.5) / 255.0;
  fragColor = vec4(col * frame.w, 1.0);
}
