// One star per instance, a quad of four corners by gl_VertexID (a triangle strip).
layout(location = 0) in vec4 star;  // ra, dec (deg), catalogue magnitude, twinkle phase
layout(location = 1) in vec4 colour;  // colour, 0

out vec2 vCorner;
out vec4 vColour;  // straight colour, alpha with fades
out float vCore;   // core radius as a fraction of the quad
out float vGlow;   // halo strength

const float kDeg = 0.017453292519943295;

void main() {
  vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);

  float h = (sky.x - star.x) * kDeg;
  float dec = star.y * kDeg;
  float lat = sky.y * kDeg;
  float sinAlt = sin(dec) * sin(lat) + cos(dec) * cos(lat) * cos(h);
  float alt = asin(clamp(sinAlt, -1.0, 1.0)) / kDeg;
  // (sin az × cos alt, cos az × cos alt) straight from the two arguments of the
  // azimuth's atan2, whose length is cos alt; no atan2(0, 0) at the zenith.
  vec3 v = vec3(-sin(h) * cos(dec), sin(dec) * cos(lat) - cos(dec) * sin(lat) * cos(h), sinAlt);
  float dd = dot(v, forward.xyz);
  vec2 halfScreen = screen.xy * 0.5;
  vec2 centre = vec2(dot(v, right.xyz), dot(v, up.xyz)) / (1.0 + dd) * sky.z / halfScreen;

  float airMass = 1.0 / max(sin(max(alt, 0.5) * kDeg), 0.06);
  float mag = star.z + 0.22 * (airMass - 1.0);
  float alpha = clamp(0.35 + 0.2 * (6.0 - mag), 0.0, 1.0);
  float radius = 0.45 + 0.34 * max(0.0, 5.8 - mag);
  if (alt < -1.0 || dd < -0.2 || mag > 5.8) {
    alpha = 0.0;
    centre = vec2(5.0, 5.0);
  }

  float hw = star.z < 1.6 ? 5.0 * radius : (star.z < 2.6 ? 4.0 * radius : radius + 1.2);
  if (star.z < 1.6) {
    float t = sky.w;
    float phase = star.w;
    alpha = max(0.0, alpha * (0.78 + 0.22 * (0.6 * sin(1.7 * t + phase) +
                                             0.4 * sin(2.9 * t + 2.3 * phase))));
  }

  gl_Position = vec4(centre + corner * hw / halfScreen, 0.0, 1.0);
  vCorner = corner;
  vColour = vec4(colour.rgb, alpha * screen.w);
  vCore = radius / hw;
  vGlow = star.z < 1.6 ? 0.45 : (star.z < 2.6 ? 0.18 : 0.0);
}
