// The night sky under the stars, from the horizon's dusky violet up to near black
// and below the horizon the lowest colour; opaque, so nothing is drawn under it.
layout(location = 0) out vec4 outColour;

const vec3 kHorizon = vec3(0.1, 0.08, 0.13);
const vec3 kLow = vec3(0.03, 0.04, 0.09);
const vec3 kHigh = vec3(0.01, 0.015, 0.04);

void main() {
  float y = gl_FragCoord.y / screen.z;
  float t = clamp((y - ground.x) / max(screen.y - ground.x, 1.0), 0.0, 1.0);
  vec3 c = t < 0.3 ? mix(kHorizon, kLow, t / 0.3) : mix(kLow, kHigh, (t - 0.3) / 0.7);
  outColour = vec4(c, 1.0);
}
