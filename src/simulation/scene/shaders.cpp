// GLSL 330 sources of the line, mesh, blocks, normal, block-error, floor and texture programs.
#include <string>

#include "simulation/scene/renderer.h"

namespace torlen {

namespace {

// The bias is multiplied by w because the GPU divides z by w afterwards: the shift in normalised
// depth is then exactly uDepthBias at any distance. A positive bias brings lines towards the
// viewer, in front of a surface they lie on. vWorldZ is the height before uVP is applied, which
// the fragment stage compares with its clipping height.
constexpr const char* kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uVP;
uniform float uDepthBias;
out vec4 vColor;
out float vWorldZ;
void main() {
  vec4 c = uVP * vec4(aPos, 1.0);
  c.z -= uDepthBias * c.w;
  gl_Position = c;
  vColor = aColor;
  vWorldZ = aPos.z;
}
)";

// The clip is decided per fragment, so a line crossing uClipZ is cut at that height and not
// dropped whole. A fragment exactly at uClipZ stays. Lines take no light.
constexpr const char* kLineFragment = R"(#version 330 core
in vec4 vColor;
in float vWorldZ;
uniform int uClipBelow;
uniform float uClipZ;
out vec4 fragColor;
void main() {
  if (uClipBelow == 1 && vWorldZ < uClipZ) discard;
  fragColor = vColor;
}
)";

// The attribute locations follow the field order of MeshVertex: position, normal, colour. Normals
// go through the model matrix itself, which is right for rotations, moves and even scaling (the
// fragment stage normalises them), but a scale that differs by axis would tilt them. The wall and
// cut outputs are constants that the two mesh fragment stages do not read. vWorld is
// centroid-sampled so that with multisampling it is not extrapolated beyond a triangle's edge.
constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uVP;
uniform mat4 uModel;
out vec3 vNormal;
out vec4 vColor;
out vec4 vWallColor;
out float vWallWeight;
centroid out vec3 vWorld;
out float vCut;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  gl_Position = uVP * world;
  vWorld = world.xyz;
  vNormal = mat3(uModel) * aNormal;
  vColor = aColor;
  vWallColor = vec4(0.0);
  vWallWeight = 0.0;
  vCut = 0.0;
}
)";

// The light every lit surface shares: a key light with its highlight, a dim fill light from the
// other side and a floor of ambient light. `shine` scales the highlight (walls have none).
constexpr const char* kShading = R"(uniform vec3 uLightDir;
uniform vec3 uEye;
vec3 shaded(vec3 colour, vec3 n, vec3 world, float shine) {
  vec3 l = normalize(uLightDir);
  float diff = max(dot(n, l), 0.0);
  float diff2 = 0.35 * max(dot(n, normalize(vec3(-0.4, -0.3, 0.6))), 0.0);
  vec3 h = normalize(l + normalize(uEye - world));
  float highlight = pow(max(dot(n, h), 0.0), 32.0) * 0.18 * shine;
  return colour * (0.30 + 0.62 * diff + diff2) + vec3(highlight);
}
)";

// The lit surface shader: the fragment stage of the mesh and the blocks programs.
constexpr const char* kLitSurfaceFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec4 vWallColor;
in float vWallWeight;
centroid in vec3 vWorld;
in float vCut;
uniform int uFrag;
uniform sampler2D uColor;
uniform sampler2D uFloorColor;
uniform int uHasFloorColor;
uniform sampler2D uNormalTex;
uniform float uAlpha;
uniform int uUnlit;
uniform int uGray;
uniform int uMode;
uniform int uCutThrough;
uniform float uCutEps;
uniform int uPlanePass;
uniform float uPlaneZ;
uniform int uHoleOn;
uniform vec4 uHole;
uniform vec2 uOrigin;
uniform float uCell;
uniform ivec2 uSize;
out vec4 fragColor;
SHADING
void main() {
  if (uMode == 2 && vCut > 0.999) discard;
  vec3 n = normalize(vNormal);
  vec4 base = vColor;
  float ww = clamp(vWallWeight, 0.0, 1.0);
  if (uFrag == 1 && uMode != 1) {
    vec2 uv = (vWorld.xy - uOrigin) / (uCell * vec2(uSize));
    if (uMode == 0) {
      base = texture(uColor, uv);
      vec3 tn = (texture(uNormalTex, uv).rgb * 1023.0 - 512.0) / 511.0;
      n = normalize(mix(tn, n, ww));
    } else {
      base = uHasFloorColor == 1 ? texture(uFloorColor, uv) : texture(uColor, uv);
    }
  }
  vec4 colour = vWallWeight > 1e-4 ? mix(base, vWallColor / vWallWeight, ww) : base;
  float wall = clamp((length(n.xy) / max(abs(n.z), 1e-6) - 1.5) / 2.0, 0.0, 1.0);
  if (uMode == 0) {
    if (uCutThrough == 1 && vCut > 0.999) discard;
    if (uPlanePass != 0 && ((uPlanePass == 1) == (abs(vWorld.z - uPlaneZ) <= uCutEps))) discard;
    if (uHoleOn == 1 && uHole.x < vWorld.x && vWorld.x < uHole.z && uHole.y < vWorld.y &&
        vWorld.y < uHole.w)
      discard;
  }
  if (uUnlit == 1) {
    fragColor = vec4(colour.rgb, colour.a * uAlpha);
    return;
  }
  if (!gl_FrontFacing) n = -n;
  vec3 c = shaded(colour.rgb, n, vWorld, 1.0 - wall);
  if (uGray == 1) c = vec3(dot(c, vec3(0.299, 0.587, 0.114)));
  fragColor = vec4(c, colour.a * uAlpha);
}
)";

// The mesh program's fragment stage: the lit surface shader's lighting for plain meshes (no
// textures, walls or cuts). A software renderer runs every branch of a shader, uniform or not,
// so the surface shader's texture reads would be paid by every pixel of every mesh.
constexpr const char* kMeshFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
centroid in vec3 vWorld;
uniform float uAlpha;
uniform int uGray;
out vec4 fragColor;
SHADING
void main() {
  vec3 n = normalize(vNormal);
  float wall = clamp((length(n.xy) / max(abs(n.z), 1e-6) - 1.5) / 2.0, 0.0, 1.0);
  if (!gl_FrontFacing) n = -n;
  vec3 c = shaded(vColor.rgb, n, vWorld, 1.0 - wall);
  if (uGray == 1) c = vec3(dot(c, vec3(0.299, 0.587, 0.114)));
  fragColor = vec4(c, vColor.a * uAlpha);
}
)";

// Unlit meshes (the background's gradient, screen-space marks): the vertex colour as it is.
constexpr const char* kUnlitMeshFragment = R"(#version 330 core
in vec4 vColor;
uniform float uAlpha;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * uAlpha); }
)";

// In depth mode a texel is first mapped from 0..1 to near..far: 0.25 between 10 and 50 gives 20.
// Scale and offset follow. Cells are clamped to the field, so a border repeats its outermost
// heights. gradient weighs the eight neighbours s cells away; on an even slope the weights add up
// to 8 * cell * s, which the division removes. Slopes above 1.5 (about 56 degrees) use a fit over
// 7 x 7 samples instead, whose divisor is 7 * 28 = 196. This text declares uSize and uCell, so a
// source that takes it in must not declare them again.
constexpr const char* kHeightSampling = R"(uniform sampler2D uHeight;
uniform ivec2 uSize;
uniform float uCell;
uniform float uZScale;
uniform float uZOffset;
uniform int uDepthMode;
uniform float uDepthNear;
uniform float uDepthFar;
float heightAt(ivec2 c) {
  c = clamp(c, ivec2(0), uSize - 1);
  float v = texelFetch(uHeight, c, 0).r;
  if (uDepthMode == 1) v = uDepthNear + v * (uDepthFar - uDepthNear);
  return v * uZScale + uZOffset;
}
vec2 gradient(ivec2 c, int s) {
  float zl = heightAt(c + ivec2(-s, 0)), zr = heightAt(c + ivec2(s, 0));
  float zd = heightAt(c + ivec2(0, -s)), zu = heightAt(c + ivec2(0, s));
  float zdl = heightAt(c + ivec2(-s, -s)), zdr = heightAt(c + ivec2(s, -s));
  float zul = heightAt(c + ivec2(-s, s)), zur = heightAt(c + ivec2(s, s));
  return vec2((zr - zl) * 2.0 + (zur - zul) + (zdr - zdl),
              (zu - zd) * 2.0 + (zul - zdl) + (zur - zdr)) / (8.0 * uCell * float(s));
}
vec2 wideGradient(ivec2 c, int s) {
  vec2 g = vec2(0.0);
  for (int j = -3; j <= 3; ++j)
    for (int i = -3; i <= 3; ++i) g += heightAt(c + ivec2(i, j) * s) * vec2(i, j);
  return g / (196.0 * uCell * float(s));
}
vec3 surfaceNormal(ivec2 c, int s) {
  vec2 g = gradient(c, s);
  if (length(g) > 1.5) g = wideGradient(c, s);
  return normalize(vec3(-g.x, -g.y, 1.0));
}
)";

// Mode 0 draws the top, 1 the outer sides, 2 the underside. aInst holds the block's column and
// row, its neighbours' levels and the smooth flag. The levels take two bits each, for left, right,
// lower and upper: 9 means a step of 2 on the left and 4 on the right. Where a neighbour is
// coarser, edge vertices snap to its step (at 4, offset 1 goes to 0 and 3 to 4), so that no crack
// opens. The fan's centre and the edge tests use the fixed numbers 4 and 8, so uBlock must be 8.
constexpr const char* kBlocksVertex = R"(#version 330 core
HFHEIGHT
layout(location = 0) in uvec4 aInst;
uniform int uStep;
uniform int uGridW;
uniform int uFan;
uniform int uBlock;
uniform int uMode;
uniform int uCutThrough;
uniform ivec2 uEdgeStart;
uniform ivec2 uEdgeStep;
uniform int uEdgeFlip;
uniform vec3 uEdgeNormal;
uniform float uBottomZ;
uniform float uCutEps;
uniform mat4 uVP;
uniform vec2 uOrigin;
uniform int uUseSideColor;
uniform vec4 uSideColor;
uniform int uHasFloor;
uniform sampler2D uFloor;
uniform int uHasFloorColor;
uniform sampler2D uFloorColor;
uniform sampler2D uColor;
uniform int uWallFlat;
uniform int uFrag;
uniform sampler2D uNormalTex;
uniform int uDepthOnly;
out vec3 vNormal;
out vec4 vColor;
out vec4 vWallColor;
out float vWallWeight;
centroid out vec3 vWorld;
out float vCut;
ivec2 clampCell(ivec2 c) { return clamp(c, ivec2(0), uSize - 1); }
float floorAt(ivec2 c) {
  if (uHasFloor == 0) return uBottomZ;
  return texelFetch(uFloor, clampCell(c), 0).r;
}
bool holeAt(ivec2 c) { return heightAt(c) <= floorAt(c) + uCutEps; }
float holeZ(ivec2 c) {
  if (uHasFloor == 0) return uBottomZ;
  float z = max(uBottomZ, 0.5 * (max(heightAt(c), uBottomZ) + floorAt(c)));
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      if (i == 0 && j == 0) continue;
      ivec2 nb = clampCell(c + ivec2(i, j) * uStep);
      if (!holeAt(nb)) z = max(z, floorAt(nb));
    }
  return z;
}
vec2 floorGradient(ivec2 c, int s) {
  float zl = floorAt(c + ivec2(-s, 0)), zr = floorAt(c + ivec2(s, 0));
  float zd = floorAt(c + ivec2(0, -s)), zu = floorAt(c + ivec2(0, s));
  float zdl = floorAt(c + ivec2(-s, -s)), zdr = floorAt(c + ivec2(s, -s));
  float zul = floorAt(c + ivec2(-s, s)), zur = floorAt(c + ivec2(s, s));
  return vec2((zr - zl) * 2.0 + (zur - zul) + (zdr - zdl),
              (zu - zd) * 2.0 + (zul - zdl) + (zur - zdr)) / (8.0 * uCell * float(s));
}
int snapTo(int v, int ns) { return ((v + ns / 2) / ns) * ns; }
float steepness(vec3 n) { return length(n.xy) / max(abs(n.z), 1e-6); }
// Of the cells between a vertex and its neighbours uStep cells away across the face, the one
// beside the largest step between two neighbouring cells, on the vertex's side of the step: where
// a cliff lies under the vertex's triangles (of the top, or of the underside in mode 2).
ivec2 cliffCell(ivec2 c, ivec2 across) {
  float largest = -1.0;
  ivec2 cell = c;
  float z = uMode == 2 ? floorAt(c - across * uStep) : heightAt(c - across * uStep);
  for (int k = -uStep; k < uStep; ++k) {
    ivec2 q = c + across * (k + 1);
    float next = uMode == 2 ? floorAt(q) : heightAt(q);
    if (abs(next - z) > largest) {
      largest = abs(next - z);
      cell = c + across * (k < 0 ? k + 1 : k);
    }
    z = next;
  }
  return cell;
}
// The normal of a vertex uStep cells from its neighbours. The level's own slope spreads a cliff
// over uStep cells, so a wall would be lit as a slope, the flatter the coarser the level, and the
// fragments would take in the level top's and floor's normals along it. A wall is as steep as its
// cells are: the full-detail normal at the cliff under the vertex's triangles (from the texture
// of normals, when the surface has one) wins when it is a wall (a slope above 1.5) steeper than
// the level's. levelFloorGradient does the same for the underside.
vec3 levelNormal(ivec2 c) {
  vec3 n = surfaceNormal(c, uStep);
  ivec2 cell = cliffCell(c, abs(n.x) >= abs(n.y) ? ivec2(1, 0) : ivec2(0, 1));
  vec3 m = normalize(texelFetch(uNormalTex, clampCell(cell), 0).rgb * 1023.0 - vec3(512.0));
  return uFrag == 1 && steepness(m) > max(steepness(n), 1.5) ? m : n;
}
vec2 levelFloorGradient(ivec2 c) {
  vec2 g = floorGradient(c, uStep);
  vec2 h = floorGradient(cliffCell(c, abs(g.x) >= abs(g.y) ? ivec2(1, 0) : ivec2(0, 1)), 1);
  return length(h) > max(length(g), 1.5) ? h : g;
}
void main() {
  int id = gl_VertexID;
  int bx = int(aInst.x), by = int(aInst.y), edges = int(aInst.z);
  bool smoothBlock = aInst.w != 0u;
  vCut = 0.0;
  ivec2 c;
  float z;
  vec3 n;
  if (uMode == 1) {
    int k = id / 2;
    c = clampCell(uEdgeStart + uEdgeStep * (bx * uBlock + k * uStep));
    z = ((id % 2 == 1) != (uEdgeFlip == 1)) ? floorAt(c) : heightAt(c);
    n = uEdgeNormal;
  } else {
    ivec2 o;
    if (uFan == 1) {
      int per = uBlock / uStep;
      if (id == 0) {
        o = ivec2(4, 4);
      } else {
        int k = (id - 1) % (4 * per);
        int side = k / per, t = (k % per) * uStep;
        if (side == 0) o = ivec2(t, 0);
        else if (side == 1) o = ivec2(8, t);
        else if (side == 2) o = ivec2(8 - t, 8);
        else o = ivec2(0, 8 - t);
      }
    } else {
      o = ivec2(id % uGridW, id / uGridW) * uStep;
    }
    int el = 1 << (edges & 3), er = 1 << ((edges >> 2) & 3);
    int ed = 1 << ((edges >> 4) & 3), eu = 1 << ((edges >> 6) & 3);
    if (o.x == 0 && el > uStep) o.y = snapTo(o.y, el);
    else if (o.x == 8 && er > uStep) o.y = snapTo(o.y, er);
    if (o.y == 0 && ed > uStep) o.x = snapTo(o.x, ed);
    else if (o.y == 8 && eu > uStep) o.x = snapTo(o.x, eu);
    c = min(ivec2(bx, by) * uBlock + o, uSize - 1);
    z = heightAt(c);
    bool hole = z <= floorAt(c) + uCutEps;
    if (uMode == 2) {
      vCut = hole ? 1.0 : 0.0;
      z = hole ? holeZ(c) : floorAt(c);
      if (uHasFloor == 1 && uDepthOnly == 0) {
        vec2 g = levelFloorGradient(c);
        n = normalize(vec3(g.x, g.y, -1.0));
      } else {
        n = vec3(0.0, 0.0, -1.0);
      }
    } else {
      if (uCutThrough == 1 && hole) {
        vCut = 1.0;
        z = holeZ(c);
      }
#ifdef SMOOTH_BLOCKS
      n = vec3(0.0, 0.0, 1.0);
#else
      if (smoothBlock || uDepthOnly == 1) n = vec3(0.0, 0.0, 1.0);
      else if (uFrag == 1 && uStep == 1)
        n = normalize(texelFetch(uNormalTex, clampCell(c), 0).rgb * 1023.0 - vec3(512.0));
      else n = levelNormal(c);
#endif
    }
  }
  vec3 w = vec3(uOrigin + (vec2(c) + 0.5) * uCell, z);
  gl_Position = uVP * vec4(w, 1.0);
  vWorld = w;
  vNormal = n;
  ivec2 cc = clampCell(c);
  bool floorColouring = uMode == 2 && uHasFloorColor == 1;
  if ((uFrag == 1 && uMode != 1) || uDepthOnly == 1) vColor = vec4(0.0);
  else vColor = floorColouring ? texelFetch(uFloorColor, cc, 0) : texelFetch(uColor, cc, 0);
  vWallColor = vec4(0.0);
  vWallWeight = 0.0;
#ifndef SMOOTH_BLOCKS
  if (uMode != 1 && !smoothBlock && uDepthOnly == 0) {
    float slope = length(n.xy) / max(abs(n.z), 1e-6);
    float ww = clamp((slope - 1.5) / 2.0, 0.0, 1.0);
    if (ww > 0.0) {
      vec4 wc = uSideColor;
      if (uWallFlat == 0) {
        float best = 1e30;
        ivec2 deepest = cc;
        for (int j = -2; j <= 2; ++j)
          for (int i = -2; i <= 2; ++i) {
            ivec2 q = clampCell(cc + ivec2(i, j) * uStep);
            float d = uMode == 2 ? -floorAt(q) : heightAt(q);
            if (d < best) {
              best = d;
              deepest = q;
            }
          }
        wc = floorColouring ? texelFetch(uFloorColor, deepest, 0) : texelFetch(uColor, deepest, 0);
      }
      vWallColor = wc * ww;
      vWallWeight = ww;
    }
  }
#endif
  if (uMode == 1 && uUseSideColor == 1) vColor = uSideColor;
}
)";

// One triangle over the whole target, from the vertex index alone.
constexpr const char* kFullTargetVertex = R"(#version 330 core
void main() {
  int i = gl_VertexID;
  gl_Position = vec4(vec2((i << 1) & 2, i & 2) * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One texel per cell: the normal a vertex there gets at full detail, each component n stored as
// (floor(n * 511 + 0.5) + 512) / 1023, so that 0 is exactly 512 of 1023.
constexpr const char* kNormalFragment = R"(#version 330 core
HFHEIGHT
out vec4 fragColor;
void main() {
  vec3 n = surfaceNormal(ivec2(gl_FragCoord.xy), 1);
  fragColor = vec4((floor(n * 511.0 + 0.5) + 512.0) / 1023.0, 1.0);
}
)";

// One texel per block: the error codes of levels 1, 2 and 3 (how far the block's cells lie from
// the triangles of every 2nd, 4th and 8th cell centre) and whether the block mixes cells in and
// out of the class.
constexpr const char* kBlockErrorFragment = R"(#version 330 core
uniform sampler2D uHeight;
uniform ivec2 uSize;
uniform int uBlock;
uniform float uScale;
uniform float uClassLo;
uniform float uClassHi;
uniform int uClassFlat;
uniform float uErrUnit;
uniform sampler2D uFloor;
uniform int uHasFloor;
uniform float uFloorScale;
uniform float uFloorOffset;
uniform float uHoleEps;
out vec4 fragColor;
float texelAt(ivec2 c) { return texelFetch(uHeight, c, 0).r; }
float floorRaw(ivec2 c) { return texelFetch(uFloor, c, 0).r * uFloorScale + uFloorOffset; }
bool inClass(ivec2 c, float v) {
  if (uHasFloor == 1) return v <= floorRaw(c) + uHoleEps;
  return uClassLo <= v && v <= uClassHi;
}
float rawAt(ivec2 c, int f) {
  float v = texelAt(c);
  if (uClassFlat == 1 && inClass(c, v)) return uClassHi;
  return f == 0 ? v : floorRaw(c);
}
float errOf(ivec2 o, ivec2 lim, int s, int f) {
  float e = 0.0;
  for (int qy = 0; qy < uBlock; qy += s)
    for (int qx = 0; qx < uBlock; qx += s) {
      ivec2 p0 = min(o + ivec2(qx, qy), lim), p1 = min(o + ivec2(qx + s, qy + s), lim);
      if (p1 == p0) continue;
      ivec2 d = p1 - p0;
      float h00 = rawAt(p0, f), h10 = rawAt(ivec2(p1.x, p0.y), f);
      float h01 = rawAt(ivec2(p0.x, p1.y), f), h11 = rawAt(p1, f);
      for (int j = 0; j <= d.y; ++j)
        for (int i = 0; i <= d.x; ++i) {
          float u = d.x == 0 ? 0.0 : float(i) / float(d.x);
          float v = d.y == 0 ? 0.0 : float(j) / float(d.y);
          float hi = v >= u ? h00 + v * (h01 - h00) + u * (h11 - h01)
                            : h00 + u * (h10 - h00) + v * (h11 - h10);
          e = max(e, abs(rawAt(p0 + ivec2(i, j), f) - hi));
        }
    }
  return e;
}
float code(float e) {
  if (e <= 0.0) return 0.0;
  return clamp(ceil(8.0 * log2(e / uErrUnit)) + 1.0, 1.0, 254.0) / 255.0;
}
void main() {
  ivec2 o = ivec2(gl_FragCoord.xy) * uBlock;
  ivec2 lim = uSize - 1;
  bool some = false, every = true;
  for (int j = 0; j <= uBlock; ++j)
    for (int i = 0; i <= uBlock; ++i) {
      ivec2 c = min(o + ivec2(i, j), lim);
      bool k = inClass(c, texelAt(c));
      some = some || k;
      every = every && k;
    }
  vec3 err;
  for (int level = 1; level <= 3; ++level) {
    int s = 1 << level;
    float e = errOf(o, lim, s, 0);
    if (uHasFloor == 1) e = max(e, errOf(o, lim, s, 1));
    err[level - 1] = e * uScale;
  }
  fragColor = vec4(code(err.x), code(err.y), code(err.z), some && !every ? 1.0 : 0.0);
}
)";

constexpr const char* kFloorVertex = R"(#version 330 core
uniform mat4 uVP;
uniform vec2 uOrigin;
uniform float uCell;
uniform ivec2 uSize;
uniform float uBottomZ;
centroid out vec3 vWorld;
void main() {
  int i = gl_VertexID;
  vec2 q = vec2(0.0);
  if (i == 1) q = vec2(1.0, 0.0);
  else if (i == 5) q = vec2(0.0, 1.0);
  else if (i == 2 || i == 4) q = vec2(1.0, 1.0);
  vec2 lo = uOrigin + 0.5 * uCell, hi = uOrigin + (vec2(uSize) - 0.5) * uCell;
  vWorld = vec3(mix(lo, hi, q), uBottomZ);
  gl_Position = uVP * vec4(vWorld, 1.0);
}
)";

// Half a cell is taken off because heights belong to cell centres: 1.2 cells from the origin gives
// 0.7, so the fragment lies between cells 0 and 1. It is dropped only when all four surrounding
// cells are down to the bottom, within uCutEps, so the floor stays beneath partly cut squares.
// uFrontZ is the normal's z for front faces, and back faces get the opposite. The colour lookup,
// unlike the rectangle, is scaled to the full cell extent.
constexpr const char* kFloorFragment = R"(#version 330 core
HFHEIGHT
centroid in vec3 vWorld;
uniform vec2 uOrigin;
uniform float uBottomZ;
uniform float uCutEps;
uniform sampler2D uColor;
uniform sampler2D uFloorColor;
uniform int uHasFloorColor;
uniform float uAlpha;
uniform float uFrontZ;
out vec4 fragColor;
SHADING
void main() {
  vec2 u = (vWorld.xy - uOrigin) / uCell - 0.5;
  ivec2 c = ivec2(floor(u));
  float top = uBottomZ + uCutEps;
  if (heightAt(c) <= top && heightAt(c + ivec2(1, 0)) <= top && heightAt(c + ivec2(0, 1)) <= top &&
      heightAt(c + ivec2(1, 1)) <= top)
    discard;
  vec2 uv = (vWorld.xy - uOrigin) / (uCell * vec2(uSize));
  vec4 base = uHasFloorColor == 1 ? texture(uFloorColor, uv) : texture(uColor, uv);
  vec3 n = vec3(0.0, 0.0, gl_FrontFacing ? uFrontZ : -uFrontZ);
  fragColor = vec4(shaded(base.rgb, n, vWorld, 1.0), base.a * uAlpha);
}
)";

// Uses the same w-scaled depth bias as the line program, so equal values shift both by the same
// normalised depth.
constexpr const char* kTextureVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uVP;
uniform float uDepthBias;
out vec2 vUV;
void main() {
  vec4 c = uVP * vec4(aPos, 1.0);
  c.z -= uDepthBias * c.w;
  gl_Position = c;
  vUV = aUV;
}
)";

// uAlpha scales the texture's alpha and leaves its colour alone, so the blending has to expect
// colours not yet multiplied by alpha.
constexpr const char* kTextureFragment = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
uniform float uAlpha;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTex, vUV);
  fragColor = vec4(t.rgb, t.a * uAlpha);
}
)";

// The source with its line "SHADING" replaced by the shared lighting.
std::string withShading(std::string source) {
  // The newline belongs to the marker, so the whole line goes. The text put in ends with its own
  // newline and declares uLightDir and uEye, which the source must not declare too. The marker has
  // to stand above main, where shaded is called.
  const std::string marker = "SHADING\n";
  std::size_t at = source.find(marker);
  // A source without the marker comes back unchanged, and of several markers just the first would
  // be replaced.
  if (at != std::string::npos) source.replace(at, marker.size(), kShading);
  return source;
}

// The source with its line "HFHEIGHT" replaced by the height-sampling code.
std::string withHeightSampling(std::string source) {
  // Has to stand below the #version line, which GLSL wants first, and above the first use of
  // heightAt or surfaceNormal.
  const std::string marker = "HFHEIGHT\n";
  std::size_t at = source.find(marker);
  if (at != std::string::npos) source.replace(at, marker.size(), kHeightSampling);
  return source;
}

}  // namespace

// Has no #version line and no main, so it compiles only as part of another source.
std::string heightSamplingSource() { return kHeightSampling; }

ShaderSources lineProgramSources() { return {kLineVertex, kLineFragment}; }
// The lit and the unlit program share one vertex stage, so a change to its outputs has to suit
// both fragment stages.
ShaderSources meshProgramSources() { return {kMeshVertex, withShading(kMeshFragment)}; }
ShaderSources unlitMeshProgramSources() { return {kMeshVertex, kUnlitMeshFragment}; }
// A vertex over a hole sets vCut to 1, and the fragment stage drops values above 0.999, so only
// triangles whose corners are all holes vanish and the rim stays closed. uPlanePass splits the top
// in two: 1 drops the fragments within uCutEps of uPlaneZ, any other non-zero value keeps just
// those. Between them two such passes draw each fragment once. uHole leaves out the inside of a
// rectangle, given as least x and y, then greatest x and y.
ShaderSources blocksProgramSources() {
  // Wall colour starts at a slope of 1.5 and is full at 3.5; a slope of 2.5 gives a weight of 0.5.
  // The vertex stage sends the colour already multiplied by that weight and the fragment stage
  // divides by the interpolated weight. Otherwise the black of vertices without a wall would
  // darken the blend.
  return {withHeightSampling(kBlocksVertex), withShading(kLitSurfaceFragment)};
}

// The blocks program for blocks that are all smooth: their normal is straight up and they have
// no wall colour, so the work for either is left out (a software renderer runs every branch).
ShaderSources smoothBlocksProgramSources() {
  std::string vertex = withHeightSampling(kBlocksVertex);
  // Goes in after the first newline because #version must stay the first line, while the define
  // has to precede the #ifdef tests. It replaces the normal in mode 0 only; sides and undersides
  // still work out their own. The wall weight then stays 0, so the unchanged fragment stage uses
  // the plain surface colour.
  vertex.insert(vertex.find('\n') + 1, "#define SMOOTH_BLOCKS 1\n");
  return {std::move(vertex), withShading(kLitSurfaceFragment)};
}
// Needs a target of one pixel per cell, since the fragment's pixel position is taken as the cell.
// It is drawn as three vertices without attributes: indices 0, 1 and 2 land at (-1, -1), (3, -1)
// and (-1, 3), a triangle that covers the whole target. A component of -1 is stored as 1 / 1023
// and +1 as 1023 / 1023. The blocks and lit surface shaders undo exactly this, so the numbers must
// change in all of them together.
ShaderSources normalProgramSources() {
  return {kFullTargetVertex, withHeightSampling(kNormalFragment)};
}
// Needs a target of one pixel per block. An error equal to uErrUnit gets code 1 and twice that
// gets 9, so eight codes make a doubling. Codes are rounded up so as not to understate an error,
// up to the top code of 254. Code 0 is kept for blocks with no error at all, and smaller errors
// than the unit share code 1.
ShaderSources blockErrorProgramSources() { return {kFullTargetVertex, kBlockErrorFragment}; }
ShaderSources floorProgramSources() {
  // The order of the two replacements does not matter, as neither inserted text holds the other's
  // marker. uCell and uSize reach the fragment stage through the height code and must keep the
  // types they have in the vertex stage, or the program will not link.
  return {kFloorVertex, withShading(withHeightSampling(kFloorFragment))};
}
// newRenderer3D sets uTex by name, so renaming that sampler means changing it there too.
ShaderSources textureProgramSources() { return {kTextureVertex, kTextureFragment}; }

}  // namespace torlen
