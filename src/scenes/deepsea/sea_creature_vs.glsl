// One quad per creature, shaped by its kind's aspect and turned by `rot`.
layout(location = 0) in vec4 iPlace;  // x, y (points), size, kind
layout(location = 1) in vec4 iLook;   // phase, visibility, rot, facing
layout(location = 2) in vec4 iColor;  // rgb, unused

out vec2 shape;
out vec4 tint;
flat out int kind;
flat out float phase;
flat out float facing;

const vec2 kAspect[13] = vec2[13](vec2(1.0, 1.7), vec2(0.6, 1.0), vec2(1.0, 1.0), vec2(1.0, 0.4),
                                  vec2(1.0, 0.75), vec2(1.0, 1.0), vec2(1.0, 0.45),
                                  vec2(1.0, 0.42), vec2(0.5, 1.0), vec2(1.0, 0.4),
                                  vec2(1.0, 0.4), vec2(1.0, 0.14), vec2(1.0, 0.32));

void main() {
  vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
  int k = clamp(int(floor(iPlace.w + 0.5)), 0, 12);
  vec2 aspect = kAspect[k];
  vec2 local = corner * aspect * iPlace.z;
  float c = cos(iLook.z);
  float s = sin(iLook.z);
  vec2 point = vec2(c * local.x - s * local.y, s * local.x + c * local.y) + iPlace.xy;
  gl_Position = vec4(point / frame.xy * 2.0 - 1.0, 0.0, 1.0);
  shape = corner * aspect;
  tint = vec4(iColor.rgb, iLook.y * camera.z);
  kind = k;
  phase = iLook.x;
  facing = iLook.w;
}
