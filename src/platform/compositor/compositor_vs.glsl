// Every compositor draw: positions arrive in target pixels (y up); `aData` is the
// layer-space point for layer quads, or the stroke's segment range for strokes.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aData;

uniform vec2 uViewport;

out vec2 vLocal;
flat out vec2 vRange;

void main() {
  vLocal = aData;
  vRange = aData;
  gl_Position = vec4(aPos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
