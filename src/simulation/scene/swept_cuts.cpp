/*
 * Draws the inside of swept volumes that lie behind the visible surface, as if the surface were
 * cut open there. Three rounds peel the view ray: faces behind the current depth are counted, the
 * nearest back wall is kept where the counts show the ray to be inside a sweep, and that wall may
 * then be marched on to the stock's height field. The depth of one round's layer is the starting
 * surface of the next. At the end the deepest layer found at a pixel is blended over the scene.
 * The targets are kept in the renderer and remade when the viewport size changes, and the passes
 * rely on uniforms and blend state left by the pass before, so their order matters.
 */
#include "simulation/scene/swept_cuts.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace torlen {

namespace {

constexpr const char* kSweepVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aLocal;
layout(location = 3) in float aSeg;
uniform mat4 uVP;
uniform vec3 uEye;
uniform int uMode;
uniform float uCutSeg;
uniform vec3 uCutPos;
uniform vec3 uCutLeft;
uniform vec3 uCutFwd;
uniform float uPixelConst;
uniform float uPixelPerDist;
uniform float uBiasMin;
uniform float uFloorBias;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vBehind;
void main() {
  vec3 p = aPos;
  vec3 n = aNormal;
  if (aSeg >= uCutSeg - 0.5) {
    p = uCutPos + uCutLeft * aLocal.x + uCutFwd * aLocal.y + vec3(0.0, 0.0, aLocal.z);
    if (aSeg > 1e8) n = uCutFwd * aNormal.x + uCutLeft * aNormal.y + vec3(0.0, 0.0, aNormal.z);
  }
  vWorld = p;
  vNormal = n;
  float dist = length(uEye - p);
  float bias = max(uBiasMin, 1.5 * (uPixelConst + uPixelPerDist * dist));
  if (n.z < -0.99) bias *= uFloorBias;
  else if (n.z > 0.99) bias *= 0.1;
  vec4 behind = uVP * vec4(p + (uEye - p) / max(dist, 1e-6) * bias, 1.0);
  vBehind = behind.zw;
  gl_Position = uVP * vec4(p, 1.0);
  if (uMode == 1 && dot(aNormal, aNormal) < 0.25) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
}
)";

// The lighting of the lit surface shader with the view direction -dir.
constexpr const char* kSweepLighting = R"(
float steepness(vec3 n) { return clamp((length(n.xy) / max(abs(n.z), 1e-6) - 1.5) / 2.0, 0.0, 1.0); }
vec3 litColour(vec3 base, vec3 n, vec3 dir) {
  vec3 l = normalize(uLightDir);
  float diff = max(dot(n, l), 0.0);
  float diff2 = 0.35 * max(dot(n, normalize(vec3(-0.4, -0.3, 0.6))), 0.0);
  float spec = pow(max(dot(n, normalize(l - dir)), 0.0), 32.0) * 0.18 * (1.0 - steepness(n));
  return base * (0.30 + 0.62 * diff + diff2) + vec3(spec);
}
)";

// Mode 0 adds 1/255 to green for a front face and to red for a back face. Mode 1 keeps a wall only
// where the two sums differ: two back faces and one front face leave a difference of 1/255, above
// the half-step limit, so the ray starts inside a sweep. A negative uCutColor.x selects the
// stock's colour texture instead. Alpha is not opacity here but a fade flag for the composite
// pass: 0 for level faces, 1 for the others.
constexpr const char* kSweepFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vBehind;
uniform int uMode;
uniform sampler2D uBehind;
uniform sampler2D uCount;
uniform sampler2D uColor;
uniform vec2 uSize;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec2 uOrigin;
uniform float uCell;
uniform vec3 uCutColor;
out vec4 fragColor;
LIGHTING
void main() {
  vec2 uv = gl_FragCoord.xy / uSize;
  if (!(vBehind.x / vBehind.y * 0.5 + 0.5 > texture(uBehind, uv).r)) discard;
  if (uMode == 0) {
    fragColor = gl_FrontFacing ? vec4(0.0, 1.0 / 255.0, 0.0, 0.0) : vec4(1.0 / 255.0, 0.0, 0.0, 0.0);
    return;
  }
  vec4 count = texture(uCount, uv);
  if (abs(count.r - count.g) < 0.5 / 255.0) discard;
  vec3 dir = normalize(vWorld - uEye);
  vec3 n = normalize(vNormal);
  if (dot(n, dir) > 0.0) n = -n;
  vec3 base = uCutColor.x >= 0.0
                  ? uCutColor
                  : texture(uColor, (vWorld.xy - uOrigin) / (uCell * vec2(textureSize(uColor, 0)))).rgb;
  fragColor = vec4(litColour(base, n, dir), abs(n.z) > 0.99 ? 0.0 : 1.0);
}
)";

// Vertex numbers 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole
// view, so no vertex buffer is read.
constexpr const char* kFullScreenVertex = R"(#version 330 core
void main() {
  int i = gl_VertexID;
  gl_Position = vec4(vec2((i << 1) & 2, i & 2) * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A wall point at or under the stock's surface, or within half a cell of going under it, is kept
// as it is. Otherwise the sweep has left the wall in open air, and the ray goes on until it dips
// below the surface. Steps start at one cell and grow, reaching three cells at k = 100; across is
// held at 0.2 or more so that a steep view cannot make them endless. Six halvings then narrow the
// hit to 1/64 of the last step, with t1 staying on the under side. Misses and hits at the stock's
// bottom keep the wall. Depth is capped just below 1 because 1 means an empty pixel.
constexpr const char* kWallFragment = R"(#version 330 core
HFHEIGHT
uniform sampler2D uWall;
uniform sampler2D uWallDepth;
uniform sampler2D uColor;
uniform mat4 uVP;
uniform mat4 uInvVP;
uniform vec3 uLightDir;
uniform vec2 uOrigin;
uniform float uBottom;
uniform vec4 uSideColor;
out vec4 fragColor;
LIGHTING
vec3 worldAt(vec2 uv, float d) {
  vec4 q = uInvVP * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
  return q.xyz / q.w;
}
// Bilinear between cell centres, as the stock's mesh is drawn.
float surfaceAt(vec2 xy) {
  vec2 g = (xy - uOrigin) / uCell - 0.5;
  ivec2 c = ivec2(floor(g));
  vec2 f = g - vec2(c);
  float a = mix(heightAt(c), heightAt(c + ivec2(1, 0)), f.x);
  float b = mix(heightAt(c + ivec2(0, 1)), heightAt(c + ivec2(1, 1)), f.x);
  return mix(a, b, f.y);
}
bool belowSurface(vec3 q, float tol) { return q.z <= surfaceAt(q.xy) + tol; }
void main() {
  vec2 uv = gl_FragCoord.xy / vec2(textureSize(uWallDepth, 0));
  float d = texture(uWallDepth, uv).r;
  if (d >= 1.0) discard;
  fragColor = textureLod(uWall, uv, 0.0);
  gl_FragDepth = d;
  vec3 w = worldAt(uv, d);
  vec3 dir = normalize(w - worldAt(uv, 0.0));
  float tol = 0.05 * uCell;
  if (belowSurface(w, tol) || belowSurface(w + dir * 0.5 * uCell, tol)) return;
  vec2 lo = uOrigin, hi = uOrigin + vec2(uSize) * uCell;
  float across = max(length(dir.xy), 0.2);
  float t0 = 0.0, t1 = 0.0;
  bool hit = false;
  for (int k = 0; k < 256; ++k) {
    t0 = t1;
    t1 += uCell * max(1.0, 0.03 * float(k)) / across;
    vec3 q = w + dir * t1;
    if (any(lessThan(q.xy, lo)) || any(greaterThan(q.xy, hi))) break;
    if (q.z > uDepthFar + tol && dir.z >= 0.0) break;
    if (belowSurface(q, 0.0)) {
      hit = true;
      break;
    }
  }
  if (!hit) return;
  for (int k = 0; k < 6; ++k) {
    float tm = 0.5 * (t0 + t1);
    if (belowSurface(w + dir * tm, 0.0)) t1 = tm;
    else t0 = tm;
  }
  vec3 p = w + dir * t1;
  if (p.z <= uBottom + tol) return;
  ivec2 cc = clamp(ivec2(floor((p.xy - uOrigin) / uCell)), ivec2(0), uSize - 1);
  vec3 n = surfaceNormal(cc, 1);
  vec3 base = textureLod(uColor, (p.xy - uOrigin) / (uCell * vec2(textureSize(uColor, 0))), 0.0).rgb;
  float wall = steepness(n);
  if (wall > 0.0) {
    vec3 wc = uSideColor.rgb;
    if (uSideColor.a <= 0.0) {
      ivec2 deepest = cc;
      float least = 1e30;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
          float z = heightAt(cc + ivec2(i, j));
          if (z < least) {
            least = z;
            deepest = clamp(cc + ivec2(i, j), ivec2(0), uSize - 1);
          }
        }
      wc = texelFetch(uColor, deepest, 0).rgb;
    }
    base = mix(base, wc, wall);
  }
  if (dot(n, dir) > 0.0) n = -n;
  fragColor = vec4(litColour(base, n, dir), 1.0);
  vec4 clip = uVP * vec4(p, 1.0);
  gl_FragDepth = clamp(clip.z / clip.w * 0.5 + 0.5, 0.0, 0.9999999);
}
)";

// Layers are tried from 2 down to 0, and a depth of 1 marks an empty one. Where the fade flag is
// set, opacity rises with the distance between the cut point and the scene's surface: with uFade =
// 2 it is zero up to 0.5 and full from 2. This softens the rim where a wall meets the surface,
// while unflagged points stay at full strength.
constexpr const char* kCompositeFragment = R"(#version 330 core
uniform sampler2D uExit0;
uniform sampler2D uExit1;
uniform sampler2D uExit2;
uniform sampler2D uDepth0;
uniform sampler2D uDepth1;
uniform sampler2D uDepth2;
uniform sampler2D uSceneDepth;
uniform mat4 uInvVP;
uniform float uFade;
uniform float uAlpha;
out vec4 fragColor;
vec3 worldAt(vec2 uv, float d) {
  vec4 q = uInvVP * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
  return q.xyz / q.w;
}
void main() {
  vec2 uv = gl_FragCoord.xy / vec2(textureSize(uSceneDepth, 0));
  vec4 c;
  float d = texture(uDepth2, uv).r;
  if (d < 1.0) {
    c = texture(uExit2, uv);
  } else {
    d = texture(uDepth1, uv).r;
    if (d < 1.0) {
      c = texture(uExit1, uv);
    } else {
      d = texture(uDepth0, uv).r;
      if (!(d < 1.0)) discard;
      c = texture(uExit0, uv);
    }
  }
  float e = distance(worldAt(uv, d), worldAt(uv, texture(uSceneDepth, uv).r));
  float a = mix(1.0, smoothstep(0.25 * uFade, uFade, e), c.a);
  if (a <= 0.0) discard;
  fragColor = vec4(c.rgb, a * uAlpha);
  gl_FragDepth = d;
}
)";

// Replaces the first occurrence of each marker line; a source without the marker passes through
// unchanged. LIGHTING has to stand after the declaration of uLightDir, which the inserted code
// reads.
std::string withSweepCode(std::string source) {
  auto put = [&](const std::string& marker, const std::string& code) {
    std::size_t at = source.find(marker);
    if (at != std::string::npos) source.replace(at, marker.size(), code);
  };
  put("HFHEIGHT\n", heightSamplingSource());
  put("LIGHTING\n", kSweepLighting);
  return source;
}

// The depth texture is required as well as the colour, since the next round and the composite pass
// both sample it.
bool usableLayer(const GpuFramebuffer& f) {
  return f && framebufferComplete(f) && framebufferHasDepth(f) &&
         gpuTextureAlive(framebufferDepthTexture(f));
}

// Makes or keeps the targets; false when the pass cannot draw.
bool readySweepTargets(Renderer3DObject& r, std::int64_t w, std::int64_t h) {
  // Only the count target's size is compared, because the layers are always remade together with
  // it. The wall target is dropped here too and made again by drawSweptCuts when needed.
  const bool fits = r.countTarget && r.countTarget->width == w && r.countTarget->height == h;
  if (!fits) {
    if (r.countTarget) freeGpuFramebuffer(r.countTarget);
    r.countTarget = nullptr;
    for (GpuFramebuffer& f : r.layerTargets) {
      if (f) freeGpuFramebuffer(f);
      f = nullptr;
    }
    if (r.wallTarget) freeGpuFramebuffer(r.wallTarget);
    r.wallTarget = nullptr;
    r.countTarget = newGpuFramebuffer(w, h, false, 0, tfRGBA8, false);
    for (GpuFramebuffer& f : r.layerTargets) f = newGpuFramebuffer(w, h, true, 0, tfRGBA8, true);
  }
  if (!framebufferComplete(r.countTarget)) return false;
  return std::all_of(r.layerTargets.begin(), r.layerTargets.end(), usableLayer);
}

// Expects the sweep program to be in use already. With withColour false the cut colour is left
// unset, as the counting mode returns before reading it.
void drawSweepItems(const Renderer3DObject& r, const SweepItem* items, std::int64_t count,
                    bool withColour) {
  const GpuShader& p = r.sweepProgram;
  for (std::int64_t i = 0; i < count; ++i) {
    const SweepItem& item = items[i];
    // A mesh whose GPU part was released is passed over.
    if (!item.mesh || !item.mesh->mesh) continue;
    setUniformFloat(p, "uCutSeg", item.cutStep);
    setUniformVec3(p, "uCutPos", item.cutPos);
    setUniformVec3(p, "uCutLeft", item.cutLeft);
    setUniformVec3(p, "uCutFwd", item.cutFwd);
    if (withColour) setUniformVec3(p, "uCutColor", item.cutColor);
    // indexLimit shortens the sweep to the part wanted and is capped by what the mesh holds: a
    // limit of 900 on 600 indices draws 600. At zero or less the sweep is left out, but the
    // cutter's own index range can still be drawn.
    const std::int64_t n = std::min(item.indexLimit, item.mesh->indexCount);
    if (n > 0) drawMeshIndexed(item.mesh->mesh, pkTriangles, 0, n);
    if (item.showCutter != 0 && item.mesh->cutterIndexCount > 0)
      drawMeshIndexed(item.mesh->mesh, pkTriangles, item.mesh->cutterFirstIndex,
                      item.mesh->cutterIndexCount);
  }
}

// What every pass of the swept-cut drawing reads: the sweeps, the scene's and the stock's
// textures, and the camera's pixel size and eye.
struct SweptCutInputs {
  // The members down to sideColor are filled by position in drawSweptCuts, so their order must
  // match the list there. The references point at that function's arguments, so the struct must
  // not outlive the call.
  const SweepItem* items = nullptr;
  std::int64_t itemCount = 0;
  const GpuTexture& sceneDepth;
  const GpuTexture& stockColors;
  const Vec2& stockOrigin;
  double cellSize = 0;
  const GpuTexture& stockHeights;
  double bottomZ = 0, topZ = 0;
  const Rgba8& sideColor;
  std::int64_t w = 1, h = 1;
  bool march = false;
  // A pixel's world size is pixelConst + pixelPerDist * distance; one of the two is zero,
  // depending on the projection.
  double pixelConst = 0, pixelPerDist = 0;
  Vec3 eye{};
  Mat4 invVP{};
};

// Faces of each facing behind the surface, counted.
void countSweptFaces(Renderer3DObject& r, const SweptCutInputs& in, const GpuTexture& behind,
                     int j) {
  // Also sets the sweep program's uniforms for the whole round; findSweptWalls changes little more
  // than the mode and depends on the rest.
  const GpuShader& sp = r.sweepProgram;
  const OrbitCamera& cam = r.camera;
  renderTo(r.countTarget, clearOp(0, 0, 0, 0, false));
  // Without a depth test, overlapping faces all reach the additive blend; with one, hidden faces
  // would be missing from the count.
  setDepthTest(false);
  setDepthWrite(false);
  setBlendEnabled(true);
  setBlendMode(bmAdd);
  setFaceCulling(false);
  useShader(sp);
  setUniformMat4(sp, "uVP", r.viewProj);
  setUniformVec3(sp, "uEye", in.eye);
  setUniformVec2(sp, "uSize", static_cast<double>(in.w), static_cast<double>(in.h));
  setUniformFloat(sp, "uPixelConst", in.pixelConst);
  setUniformFloat(sp, "uPixelPerDist", in.pixelPerDist);
  setUniformFloat(sp, "uBiasMin", 0.2 * in.cellSize);
  // Scales the shift of downward-facing faces. With a bias of 0.2 the first round moves them 0.02
  // away from the eye, so one lying on the scene's surface counts as behind it. Later rounds move
  // them 0.02 towards the eye, so a face lying on the previous layer is not found again.
  setUniformFloat(sp, "uFloorBias", j == 0 ? -0.1 : 0.1);
  setUniformVec3(sp, "uLightDir", cam.lightDirection);
  setUniformVec2(sp, "uOrigin", in.stockOrigin.x, in.stockOrigin.y);
  setUniformFloat(sp, "uCell", in.cellSize);
  setUniformInt(sp, "uBehind", 0);
  setUniformInt(sp, "uCount", 1);
  setUniformInt(sp, "uColor", 2);
  setUniformInt(sp, "uMode", 0);
  bindTexture(behind, 0);
  // The colour texture only fills the uCount unit, which mode 0 does not read. The count target
  // itself is being drawn to and must not be sampled in the same pass.
  bindTexture(in.stockColors, 1);
  bindTexture(in.stockColors, 2);
  drawSweepItems(r, in.items, in.itemCount, false);
  endRenderTo(nullptr);
}

// The nearest wall facing away behind the surface, where the count says inside.
void findSweptWalls(Renderer3DObject& r, const SweptCutInputs& in, const GpuTexture& behind,
                    int j) {
  const GpuShader& sp = r.sweepProgram;
  // With marching on, the wall is an intermediate result and marchSweptWalls fills the layer;
  // otherwise it is the layer.
  const GpuFramebuffer& wallOut = in.march ? r.wallTarget : r.layerTargets[j];
  renderTo(wallOut, clearOp(0, 0, 0, 0, true));
  setDepthTest(true);
  setDepthFunc(dfLess);
  setDepthWrite(true);
  // Blending has to be off so that the alpha flag is stored as written.
  setBlendEnabled(false);
  setBlendMode(bmOff);
  // Culling front faces leaves the walls where the ray leaves a sweep, and the less-than depth
  // test keeps the nearest of them.
  setFaceCulling(true);
  setCullFront(true);
  useShader(sp);
  setUniformInt(sp, "uMode", 1);
  bindTexture(behind, 0);
  bindTexture(framebufferTexture(r.countTarget), 1);
  bindTexture(in.stockColors, 2);
  drawSweepItems(r, in.items, in.itemCount, true);
  setCullFront(false);
  setFaceCulling(false);
  endRenderTo(nullptr);
}

// The walls found marched against the stock's heights into layer j.
void marchSweptWalls(Renderer3DObject& r, const SweptCutInputs& in, int j) {
  // Blending is not set here: it is still off from findSweptWalls, which must run first to fill
  // the wall target.
  const GpuShader& wp = r.wallProgram;
  const OrbitCamera& cam = r.camera;
  const Rgba8& sideColor = in.sideColor;
  renderTo(r.layerTargets[j], clearOp(0, 0, 0, 0, true));
  setDepthTest(true);
  // The test stays enabled because OpenGL writes no depth without it; the always function lets the
  // depth given by the shader through.
  setDepthFunc(dfAlways);
  setDepthWrite(true);
  setFaceCulling(false);
  useShader(wp);
  setUniformInt(wp, "uWall", 0);
  setUniformInt(wp, "uWallDepth", 1);
  setUniformInt(wp, "uColor", 2);
  setUniformInt(wp, "uHeight", 3);
  setUniformMat4(wp, "uVP", r.viewProj);
  setUniformMat4(wp, "uInvVP", in.invVP);
  setUniformVec3(wp, "uLightDir", cam.lightDirection);
  setUniformVec2(wp, "uOrigin", in.stockOrigin.x, in.stockOrigin.y);
  setUniformFloat(wp, "uCell", in.cellSize);
  setUniformIVec2(wp, "uSize", in.stockHeights->width, in.stockHeights->height);
  // The scale of 1 and offset of 0 mean that heights are taken from the texture unchanged.
  setUniformFloat(wp, "uZScale", 1);
  setUniformFloat(wp, "uZOffset", 0);
  setUniformInt(wp, "uDepthMode", 1);
  setUniformFloat(wp, "uDepthNear", in.bottomZ);
  setUniformFloat(wp, "uDepthFar", in.topZ);
  setUniformFloat(wp, "uBottom", in.bottomZ);
  // The last component is a switch, not an opacity: with 0, steep spots take the colour of the
  // lowest cell in the 5 by 5 cells around the hit.
  setUniformVec4(wp, "uSideColor", sideColor[0] / 255.0, sideColor[1] / 255.0, sideColor[2] / 255.0,
                 sideColor[3] != 0 ? 1 : 0);
  bindTexture(framebufferTexture(r.wallTarget), 0);
  bindTexture(framebufferDepthTexture(r.wallTarget), 1);
  bindTexture(in.stockColors, 2);
  bindTexture(in.stockHeights, 3);
  drawMesh(r.emptyMesh, pkTriangles, 0, 3);
  setDepthFunc(dfLess);
  endRenderTo(nullptr);
}

// The deepest layer found, over the scene.
void compositeSweptCuts(Renderer3DObject& r, const SweptCutInputs& in, double alpha) {
  // Each layer takes two texture units, colour on 2k and depth on 2k + 1, so layer 2 uses 4 and 5
  // and the scene's depth goes to 6.
  const GpuShader& cp = r.cutCompositeProgram;
  setBlendEnabled(true);
  setBlendMode(bmAlpha);
  setFaceCulling(false);
  useShader(cp);
  for (int k = 0; k < 3; ++k) {
    const std::string layer = std::to_string(k);
    bindTexture(framebufferTexture(r.layerTargets[k]), 2 * k);
    setLinearSampler(2 * k, false);
    bindTexture(framebufferDepthTexture(r.layerTargets[k]), 2 * k + 1);
    setUniformInt(cp, "uExit" + layer, 2 * k);
    setUniformInt(cp, "uDepth" + layer, 2 * k + 1);
  }
  bindTexture(in.sceneDepth, 6);
  setUniformInt(cp, "uSceneDepth", 6);
  setUniformMat4(cp, "uInvVP", in.invVP);
  setUniformFloat(cp, "uFade", 2 * in.cellSize);
  setUniformFloat(cp, "uAlpha", alpha);
  setDepthTest(true);
  // Cut points lie behind the scene's surface, so an ordinary depth test would reject them.
  setDepthFunc(dfAlways);
  // A translucent cut leaves the stored depth alone; an opaque one replaces it, so that later
  // drawing is tested against the cut.
  setDepthWrite(alpha >= 1);
  drawMesh(r.emptyMesh, pkTriangles, 0, 3);
  setDepthFunc(dfLess);
  setDepthWrite(true);
  setBlendEnabled(false);
  // The layers become render targets again at the next call and must not stay bound for sampling.
  for (int unit = 0; unit <= 6; ++unit) unbindTexture(unit, false);
  noShader();
}

}  // namespace

ShaderSources sweepProgramSources() { return {kSweepVertex, withSweepCode(kSweepFragment)}; }
ShaderSources cutCompositeProgramSources() { return {kFullScreenVertex, kCompositeFragment}; }
ShaderSources wallProgramSources() { return {kFullScreenVertex, withSweepCode(kWallFragment)}; }

// Draws nothing for an empty list or when the count or layer targets are unusable. Without usable
// stock heights or a wall target it still draws, but shows the walls unmarched.
void drawSweptCuts(Renderer3DObject& r, const SweepItem* items, std::int64_t itemCount,
                   const GpuTexture& sceneDepth, const GpuTexture& stockColors,
                   const Vec2& stockOrigin, double cellSize, double alpha,
                   const GpuTexture& stockHeights, double bottomZ, double topZ,
                   const Rgba8& sideColor) {
  if (itemCount <= 0 || items == nullptr) return;
  const GpuRect view = getViewport();
  // A viewport of zero size still gives targets of at least 1 by 1.
  const std::int64_t w = std::max<std::int64_t>(view.width, 1);
  const std::int64_t h = std::max<std::int64_t>(view.height, 1);
  if (!readySweepTargets(r, w, h)) return;
  bool march = stockHeights && gpuTextureAlive(stockHeights) && r.wallPassOn != 0;
  if (march) {
    if (!r.wallTarget) r.wallTarget = newGpuFramebuffer(w, h, true, 0, tfRGBA8, true);
    march = usableLayer(r.wallTarget);
  }

  const OrbitCamera& cam = r.camera;
  // World size of one pixel at distance 1. A 90 degree view 1000 pixels high gives 2 * 1 / 1000 =
  // 0.002, so at distance 500 a pixel covers one unit. An orthographic camera has one size
  // everywhere, taken at cam.distance.
  const double k = 2 * std::tan(cam.fieldOfView / 2) / std::max(cam.height, 1.0);
  SweptCutInputs in{items,    itemCount,    sceneDepth, stockColors, stockOrigin,
                    cellSize, stockHeights, bottomZ,    topZ,        sideColor};
  in.w = w;
  in.h = h;
  in.march = march;
  in.pixelConst = cam.orthographic != 0 ? cam.distance * k : 0;
  in.pixelPerDist = cam.orthographic != 0 ? 0 : k;
  in.eye = cameraEye(cam);
  in.invVP = invertMatrix(r.viewProj);

  for (int j = 0; j < 3; ++j) {
    // Round 0 starts from the visible scene and later rounds from the layer just found. A pixel
    // left empty keeps depth 1, which no later face can lie behind, so its search ends there.
    const GpuTexture behind = j == 0 ? sceneDepth : framebufferDepthTexture(r.layerTargets[j - 1]);
    countSweptFaces(r, in, behind, j);
    findSweptWalls(r, in, behind, j);
    if (march) marchSweptWalls(r, in, j);
  }
  compositeSweptCuts(r, in, alpha);
}

}  // namespace torlen
