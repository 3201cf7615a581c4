// A layer's rectangle: background with rounded corners, contents (bitmap, text,
// surface or gradient), border. Output premultiplied.
in vec2 vLocal;
flat in vec2 vRange;
out vec4 fragColour;

uniform vec4 uBounds;  // x, y, width, height in layer points
uniform float uRadius;
uniform float uBorderWidth;
uniform vec4 uBackground;  // premultiplied
uniform vec4 uBorder;      // premultiplied
uniform float uOpacity;
uniform int uContent;  // one of the kContent kinds, declared in front of this file
uniform vec4 uContentRect;  // where the texture lies, layer points
uniform int uClipContent;   // 1: contents only inside the rounded bounds
uniform sampler2D uTexture;
uniform vec4 uStops[8];  // straight colours
uniform float uLocations[8];
uniform int uStopCount;
uniform vec2 uStart;  // gradient points in layer points
uniform vec2 uEnd;
uniform ivec2 uExtend;  // before start, after end

float roundedBox(vec2 p, vec4 box, float radius) {
  vec2 halfSize = box.zw * 0.5;
  vec2 centre = box.xy + halfSize;
  float r = min(radius, min(halfSize.x, halfSize.y));
  vec2 q = abs(p - centre) - halfSize + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

vec4 gradient(float t) {
  if (uStopCount == 0) return vec4(0.0);
  if (t < uLocations[0]) return uExtend.x == 1 ? uStops[0] : vec4(0.0);
  int last = uStopCount - 1;
  if (t > uLocations[last]) return uExtend.y == 1 ? uStops[last] : vec4(0.0);
  vec4 c = uStops[last];
  for (int i = 0; i < last; i++) {
    if (t <= uLocations[i + 1]) {
      float span = uLocations[i + 1] - uLocations[i];
      float f = span > 0.0 ? (t - uLocations[i]) / span : 1.0;
      c = mix(uStops[i], uStops[i + 1], f);
      break;
    }
  }
  return c;
}

void main() {
  // Layer points per target pixel, for anti-aliased edges.
  float px = max(length(fwidth(vLocal)) * 0.70710678, 1e-6);
  float sd = roundedBox(vLocal, uBounds, uRadius);
  float inside = clamp(0.5 - sd / px, 0.0, 1.0);
  vec4 colour = uBackground * inside;

  vec4 content = vec4(0.0);
  if (uContent == kContentBitmap || uContent == kContentSurface) {
    vec2 uv = (vLocal - uContentRect.xy) / uContentRect.zw;
    if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)))) {
      if (uContent == kContentBitmap) uv.y = 1.0 - uv.y;
      content = texture(uTexture, uv);
    }
  } else if (uContent == kContentAxial || uContent == kContentRadial) {
    vec2 axis = uEnd - uStart;
    float t;
    if (uContent == kContentAxial) {
      float len2 = dot(axis, axis);
      t = len2 > 0.0 ? dot(vLocal - uStart, axis) / len2 : 0.0;
    } else {
      vec2 radii = max(abs(axis), vec2(1e-6));
      t = length((vLocal - uStart) / radii);
    }
    vec4 c = gradient(t);
    content = vec4(c.rgb * c.a, c.a);
    // A gradient fills the bounds only.
    content *= clamp(0.5 - roundedBox(vLocal, uBounds, 0.0) / px, 0.0, 1.0);
  }
  if (uClipContent == 1) content *= inside;
  colour = content + colour * (1.0 - content.a);

  if (uBorderWidth > 0.0) {
    float inner = clamp(0.5 - (sd + uBorderWidth) / px, 0.0, 1.0);
    float band = max(inside - inner, 0.0);
    colour = uBorder * band + colour * (1.0 - uBorder.a * band);
  }
  fragColour = colour * uOpacity;
}
