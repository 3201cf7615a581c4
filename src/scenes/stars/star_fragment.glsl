// A round core with an edge one derivative wide and, for bright stars, a linear
// halo out to the quad's edge; premultiplied output.
in vec2 vCorner;
in vec4 vColour;
in float vCore;
in float vGlow;

layout(location = 0) out vec4 outColour;

void main() {
  float d = length(vCorner);
  float aa = 1.2 * fwidth(d);
  float core = 1.0 - smoothstep(vCore - aa, vCore + aa, d);
  float halo = vGlow * max(0.0, 1.0 - d);
  float coverage = max(core, halo) * vColour.a;
  outColour = vec4(vColour.rgb * coverage, coverage);
}
