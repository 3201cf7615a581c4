// Small flakes are crisp discs, large near ones soft blobs.
in vec2 local;
in float alpha;
in float softness;
out vec4 fragColor;

void main() {
  float d = length(local);
  float aa = max(fwidth(d), 0.001);
  float edge = mix(1.5 * aa, 0.9, softness);
  float coverage = (1.0 - smoothstep(1.0 - edge, 1.0 + aa, d)) * alpha;
  fragColor = vec4(vec3(0.80, 0.86, 0.88) * coverage, coverage);
}
