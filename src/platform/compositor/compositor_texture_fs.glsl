// A layer that is its texture and nothing else (no corners, border or
// background): a scene's surface, magnified over the window. The same colour as
// the full layer program gives it, for a fraction of the work per pixel.
in vec2 vLocal;
out vec4 fragColour;

uniform vec4 uContentRect;  // where the texture lies, layer points
uniform sampler2D uTexture;
uniform float uOpacity;

void main() {
  vec2 uv = (vLocal - uContentRect.xy) / uContentRect.zw;
  fragColour = texture(uTexture, uv) * uOpacity;
}
