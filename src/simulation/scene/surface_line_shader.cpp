// GLSL 330 sources of the line program drawn over height-field surfaces.
#include "simulation/scene/batches.h"

namespace torlen {

namespace {

// The position stays where it is and only the depth is prepared for change. uVP[2] is the matrix
// column for z, so r * uVP[2] is the clip-space shift of a move by r straight up; vLifted and
// vInto hold z and w of the point raised and lowered by r. The distance r grows with clip.w: with
// uRaise = (0.1, 0.002) and w = 50 it is 0.1 + 0.1 = 0.2.
constexpr const char* kSurfaceLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uVP;
uniform vec2 uRaise;
out vec2 vLifted;
out vec2 vInto;
out vec4 vColor;
out vec3 vWorld;
out vec4 vClip;
out float vR;
void main() {
  vec4 clip = uVP * vec4(aPos, 1.0);
  float r = uRaise.x + uRaise.y * max(clip.w, 0.0);
  vec4 d = r * uVP[2];
  vLifted = clip.zw + d.zw;
  vInto = clip.zw - d.zw;
  vColor = aColor;
  vWorld = aPos;
  vClip = clip;
  vR = r;
  gl_Position = clip;
}
)";

// depthUnder is positive below the surface and -1 off grid A; grid B wins inside its box.
// gridHeight splits each cell into two triangles along the h00 to h11 diagonal. Near or under the
// surface, four samples moved only across the line give its coverage: three uncovered ones make
// shown 0.75. With none uncovered the line is drawn whole, with the lowered depth if it lies less
// than 1.5 r deep. Deeper lines keep the raised depth, since a lift by r still leaves them 0.5 r
// or more under.
constexpr const char* kSurfaceLineFragment = R"(#version 330 core
in vec2 vLifted;
in vec2 vInto;
in vec4 vColor;
in vec3 vWorld;
in vec4 vClip;
in float vR;
uniform int uClipBelow;
uniform float uClipZ;
uniform int uUnder;
uniform vec4 uView;
uniform vec2 uPixel;
uniform vec3 uRight;
uniform vec3 uUp;
uniform float uEps;
uniform int uOpaque;
uniform sampler2D uSurfA;
uniform vec2 uOriginA;
uniform float uCellA;
uniform ivec2 uSizeA;
uniform vec2 uZA;
uniform int uHasB;
uniform sampler2D uSurfB;
uniform vec2 uOriginB;
uniform float uCellB;
uniform ivec2 uSizeB;
uniform vec2 uZB;
uniform vec4 uBoxB;
out vec4 fragColor;
float gridHeight(sampler2D s, vec2 p, vec2 origin, float cell, ivec2 size, vec2 zm) {
  vec2 g = (p - origin) / cell - 0.5;
  ivec2 c = clamp(ivec2(floor(g)), ivec2(0), max(size - 2, ivec2(0)));
  vec2 f = clamp(g - vec2(c), 0.0, 1.0);
  ivec2 c1 = min(c + 1, size - 1);
  float h00 = texelFetch(s, c, 0).r;
  float h10 = texelFetch(s, ivec2(c1.x, c.y), 0).r;
  float h01 = texelFetch(s, ivec2(c.x, c1.y), 0).r;
  float h11 = texelFetch(s, c1, 0).r;
  float h = f.y >= f.x ? h00 + f.y * (h01 - h00) + f.x * (h11 - h01)
                       : h00 + f.x * (h10 - h00) + f.y * (h11 - h10);
  return h * zm.x + zm.y;
}
float depthUnder(vec3 q) {
  if (uHasB == 1 && q.x >= uBoxB.x && q.x <= uBoxB.z && q.y >= uBoxB.y && q.y <= uBoxB.w)
    return gridHeight(uSurfB, q.xy, uOriginB, uCellB, uSizeB, uZB) - q.z;
  vec2 g = (q.xy - uOriginA) / uCellA;
  if (any(lessThan(g, vec2(0.0))) || any(greaterThan(g, vec2(uSizeA)))) return -1.0;
  return gridHeight(uSurfA, q.xy, uOriginA, uCellA, uSizeA, uZA) - q.z;
}
void main() {
  if (uClipBelow == 1 && vWorld.z < uClipZ) discard;
  bool into = false;
  float shown = 1.0;
  if (uUnder == 0) {
    vec2 sp = (vClip.xy / vClip.w * 0.5 + 0.5) * uView.zw + uView.xy;
    vec2 o = gl_FragCoord.xy - sp;
    vec2 dx = dFdx(sp);
    vec2 dy = dFdy(sp);
    vec2 along = length(dx) >= length(dy) ? dx : dy;
    vec2 across = length(along) > 1e-4 ? vec2(-along.y, along.x) / length(along) : vec2(0.0);
    float mm = uPixel.x + uPixel.y * vClip.w;
    float at = depthUnder(vWorld + (o.x * uRight + o.y * uUp) * mm);
    if (at >= -2.0 * mm) {
      shown = 0.0;
      const vec2 offs[4] = vec2[4](vec2(-0.125, -0.375), vec2(0.375, -0.125),
                                   vec2(-0.375, 0.125), vec2(0.125, 0.375));
      for (int i = 0; i < 4; ++i) {
        vec2 k = o + across * dot(offs[i], across);
        if (depthUnder(vWorld + (k.x * uRight + k.y * uUp) * mm) <= uEps) shown += 0.25;
      }
      if (shown == 0.0) {
        into = at < 1.5 * vR;
        shown = 1.0;
      }
    }
  }
  vec2 zw = into ? vInto : vLifted;
  gl_FragDepth = clamp(0.5 * zw.x / zw.y + 0.5, 0.0, 1.0);
  fragColor = vec4(vColor.rgb, (uOpaque == 1 ? 1.0 : vColor.a) * shown);
}
)";

}  // namespace

ShaderSources surfaceLineProgramSources() { return {kSurfaceLineVertex, kSurfaceLineFragment}; }

}  // namespace torlen
