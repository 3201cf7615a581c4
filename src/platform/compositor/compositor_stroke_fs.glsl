// Strokes: every fragment measures its coverage against the segments of its
// stroke that can reach it (round joins are the union of the segments'
// capsules), and the stencil lets only the first fragment of a stroke at a pixel
// through, so overlaps paint once.
in vec2 vLocal;
flat in vec2 vRange;
flat in vec4 vColour;  // premultiplied, opacity included
flat in vec2 vStroke;  // half width in pixels, stencil reference
out vec4 fragColour;

// Two texels per segment: (x0, y0, x1, y1) in target pixels, then the end kinds
// (0 round/join, 1 butt, 2 square) at its start and at its end.
uniform samplerBuffer uSegments;
// The stroke's half width in pixels, set first thing in main().
float halfWidth;

struct Segment {
  vec2 a;
  vec2 b;
  vec2 dir;
  float len;
  float lo;  // the covered stretch along dir, from a
  float hi;
  bool flatA;
  bool flatB;
};

Segment segment(int i) {
  vec4 s = texelFetch(uSegments, 2 * i);
  vec2 ends = texelFetch(uSegments, 2 * i + 1).xy;
  Segment g;
  g.a = s.xy;
  g.b = s.zw;
  g.len = length(g.b - g.a);
  g.dir = g.len > 0.0 ? (g.b - g.a) / g.len : vec2(1.0, 0.0);
  g.flatA = ends.x > 0.5;
  g.flatB = ends.y > 0.5;
  g.lo = ends.x > 1.5 ? -halfWidth : 0.0;
  g.hi = ends.y > 1.5 ? g.len + halfWidth : g.len;
  return g;
}

// Box-filtered coverage of a band of half width w at distance d from its middle.
float across(float d, float w) { return clamp(min(d + 0.5, w) - max(d - 0.5, -w), 0.0, 1.0); }

float coverage(Segment g, vec2 p) {
  vec2 ap = p - g.a;
  float t = dot(ap, g.dir);
  float along = 1.0;
  float d;
  if (t < 0.0 && !g.flatA) {
    d = length(ap);
  } else if (t > g.len && !g.flatB) {
    d = length(p - g.b);
  } else {
    d = abs(g.dir.x * ap.y - g.dir.y * ap.x);
    if (g.flatA) along = min(along, clamp(t - g.lo + 0.5, 0.0, 1.0));
    if (g.flatB) along = min(along, clamp(g.hi - t + 0.5, 0.0, 1.0));
  }
  return across(d, halfWidth) * along;
}

bool inside(Segment g, vec2 p) {
  vec2 ap = p - g.a;
  float t = dot(ap, g.dir);
  if (t < 0.0 && !g.flatA) return length(ap) <= halfWidth;
  if (t > g.len && !g.flatB) return length(p - g.b) <= halfWidth;
  return t >= g.lo && t <= g.hi && abs(g.dir.x * ap.y - g.dir.y * ap.x) <= halfWidth;
}

void main() {
  halfWidth = vStroke.x;
  vec2 p = gl_FragCoord.xy;
  int first = int(vRange.x + 0.5);
  int count = int(vRange.y + 0.5);
  float best = 0.0;
  int partial = 0;
  // The first three segments that reach the pixel (scalars: arrays indexed at
  // run time are slow on software rasterisers).
  int t0 = 0, t1 = 0, t2 = 0;
  for (int i = 0; i < count; i++) {
    float c = coverage(segment(first + i), p);
    if (c >= 1.0) {
      best = 1.0;
      break;
    }
    if (c > 0.0) {
      if (partial == 0) t0 = first + i;
      if (partial == 1) t1 = first + i;
      if (partial == 2) t2 = first + i;
      partial++;
    }
    best = max(best, c);
  }
  // Where the edges of several segments meet (inside a join, at a crossing) the
  // union is not any one of them: count samples against the segments that
  // reach the pixel instead (all of the span when there are too many).
  if (best < 1.0 && partial > 1) {
    int hits = 0;
    // Fetched once, not once a sample.
    Segment g0 = segment(t0), g1 = segment(t1), g2 = segment(t2);
    for (int sy = 0; sy < 4; sy++) {
      for (int sx = 0; sx < 4; sx++) {
        vec2 q = p + (vec2(float(sx), float(sy)) - 1.5) * 0.25;
        bool hit = false;
        if (partial <= 3) {
          hit = inside(g0, q) || inside(g1, q) || (partial == 3 && inside(g2, q));
        } else {
          for (int i = 0; i < count && !hit; i++) hit = inside(segment(first + i), q);
        }
        if (hit) hits++;
      }
    }
    best = float(hits) / 16.0;
  }
  if (best <= 0.0) discard;
#ifdef PG_STENCIL_EXPORT
  gl_FragStencilRefARB = int(vStroke.y + 0.5);
#endif
  fragColour = vColour * best;
}
