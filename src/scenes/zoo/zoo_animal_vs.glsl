// One quad per animal standing on its feet point; the figure is painted in
// zoo_animal.glsl in units of the animal's size.

layout(location = 0) in vec4 iP;  // x, feet y (points), size, kind
layout(location = 1) in vec4 iQ;  // gait, alpha, state, facing
layout(location = 2) in vec4 iC;  // seed

out vec2 vShape;
flat out int vKind;
flat out vec2 vAspect;
flat out vec4 vPose;  // gait, state, facing, seed
flat out float vAlpha;

// Half-width and half-height of each kind's quad; mirrors pg::kZooAspects.
const vec2 kAspect[11] = vec2[11](vec2(1.0, 1.6), vec2(1.0, 0.85), vec2(1.0, 0.85),
                                  vec2(1.0, 0.55), vec2(0.45, 0.75), vec2(0.55, 1.1),
                                  vec2(0.65, 0.75), vec2(0.75, 0.9), vec2(1.0, 0.5),
                                  vec2(0.6, 0.9), vec2(0.85, 0.5));

void main() {
  vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  int k = clamp(int(round(iP.w)), 0, 10);
  vec2 a = kAspect[k];
  vec2 point = iP.xy + vec2(0.0, a.y * iP.z) + corner * a * iP.z;
  gl_Position = vec4(point / frame.xy * 2.0 - 1.0, 0.0, 1.0);
  vShape = corner * a;
  vKind = k;
  vAspect = a;
  vPose = vec4(iQ.x, iQ.z, iQ.w, iC.x);
  vAlpha = iQ.y * frame.w;
}
