// Every compositor draw: positions arrive in target pixels (y up); `aData` is the
// layer-space point for layer quads, or the stroke's segment range for strokes.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aData;
layout(location = 2) in vec4 aColour;  // strokes: premultiplied
layout(location = 3) in vec2 aStroke;  // strokes: half width (pixels), stencil reference

uniform vec2 uViewport;

out vec2 vLocal;
flat out vec2 vRange;
flat out vec4 vColour;
flat out vec2 vStroke;

void main() {
  vLocal = aData;
  vRange = aData;
  vColour = aColour;
  vStroke = aStroke;
  gl_Position = vec4(aPos / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
