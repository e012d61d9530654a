/*
 * Issues the draw calls for a height-field surface whose blocks are stored as runs of instances. A
 * pass checks that the index buffers live, makes sure the instances are prepared, sets the shared
 * uniforms to neutral values, switches on what it needs and then draws the runs. The underside and
 * the walls reuse the instances of an earlier prepare when there is one, usually the top's.
 * Sampler, blend and depth-write settings are shared between passes, so each pass puts back what
 * it changed. The top-down picture runs the top pass under a temporary camera.
 */
#include "simulation/heightfield/drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simulation/heightfield/lod.h"

namespace torlen {

namespace {

// Vertices along one side of a block at levels 0-3: 8 / step + 1, so step 4 gives 3.
constexpr std::int64_t kGridSide[4] = {9, 5, 3, 2};

// How one wall runs around the grid: its outward normal, the direction it walks and the border
// line it starts on.
struct Side {
  Vec3 normal;
  bool alongRows;  // walks a row (lower, upper) rather than a column
  bool far;        // the last row or column
  int flip;
};
// Lower, right, upper, left. The order must match sideRuns, which is indexed side * 4 + level.
constexpr Side kSides[4] = {
    {{0, -1, 0}, true, false, 0},
    {{1, 0, 0}, false, true, 0},
    {{0, 1, 0}, true, true, 1},
    {{-1, 0, 0}, false, false, 1},
};

// Returns a reference to one of its arguments, so both textures must outlive its use.
const GpuTexture& orOwn(const GpuTexture& given, const GpuTexture& own) {
  return given ? given : own;
}

// Units 1 and 5 carry the surface and underside colours. The setting outlasts a draw, so passes
// switch it off at their end.
void linearColours(bool on) {
  setLinearSampler(1, on);
  setLinearSampler(5, on);
}

// Side colour: walls of bare material (top and underside) or side strips of one colour.
void applySideColor(Renderer3DObject& r, const Rgba8& c, bool sides) {
  // Zero alpha means no side colour, which leaves the flags at the 0 that setBlockUniforms gave
  // them. Any other alpha is drawn as opaque, since the uniform's fourth component is fixed at 1.
  if (c[3] == 0) return;
  const GpuShader& p = r.blocksProgram;
  setUniformInt(p, sides ? "uUseSideColor" : "uWallFlat", 1);
  setUniformVec4(p, "uSideColor", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1);
}

bool hasIndices(const HeightFieldSurfaceObject& s) {
  return s.levelIndices[0].indices && gpuBufferAlive(s.levelIndices[0].indices);
}

void prepareOnce(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                 bool depthMode, double depthNear, double depthFar, double bottomZ, int level,
                 const GpuTexture& underside) {
  // buildBlockInstances stores the tile count in stats, so a nonzero count means instances already
  // exist and the pass draws with them, at the level they were prepared for.
  if (s.stats.tiles != 0) return;
  prepareSurface(r, s, heights, depthMode, depthNear, depthFar, true, bottomZ, true, level, false,
                 0, true, underside);
}

}  // namespace

// Uniforms keep their values between draws, so every optional feature is reset here. It must run
// before bindUndersideTextures, applySideColor and the pass's own settings, which it would
// otherwise undo. It reads fragShaded, so the prepare has to come earlier still.
void setBlockUniforms(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                      const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                      int step) {
  const GpuShader& p = r.blocksProgram;
  useShader(p);
  setUniformInt(p, "uStep", step);
  setUniformInt(p, "uBlock", 8);
  setUniformInt(p, "uFan", 0);
  setUniformInt(p, "uMode", 0);
  setUniformInt(p, "uCutThrough", 0);
  setUniformInt(p, "uPlanePass", 0);
  setUniformInt(p, "uHoleOn", 0);
  setUniformFloat(p, "uCutEps", 0.001);
  setUniformMat4(p, "uVP", r.viewProj);
  setUniformVec3(p, "uLightDir", r.camera.lightDirection);
  setUniformVec3(p, "uEye", cameraEye(r.camera));
  setUniformFloat(p, "uAlpha", 1);
  setUniformInt(p, "uUnlit", 0);
  setUniformInt(p, "uGray", 0);
  setUniformInt(p, "uHasFloor", 0);
  setUniformInt(p, "uHasFloorColor", 0);
  setUniformInt(p, "uUseSideColor", 0);
  setUniformInt(p, "uWallFlat", 0);
  setUniformInt(p, "uDepthOnly", r.depthOnly);
  setUniformVec2(p, "uOrigin", s.originX, s.originY);
  setUniformFloat(p, "uCell", s.cell);
  setUniformFloat(p, "uZScale", s.zScale);
  setUniformFloat(p, "uZOffset", s.zOffset);
  setUniformIVec2(p, "uSize", s.cols, s.rows);
  setUniformInt(p, "uDepthMode", depthMode ? 1 : 0);
  setUniformFloat(p, "uDepthNear", depthNear);
  setUniformFloat(p, "uDepthFar", depthFar);
  bindTexture(orOwn(heights, s.heightTex), 0);
  setUniformInt(p, "uHeight", 0);
  bindTexture(orOwn(colours, s.colorTex), 1);
  setUniformInt(p, "uColor", 1);
  // The underside samplers get their units even when no underside is bound; uHasFloor and
  // uHasFloorColor stay 0 until bindUndersideTextures raises them.
  setUniformInt(p, "uFloor", 4);
  setUniformInt(p, "uFloorColor", 5);
  setUniformInt(p, "uNormalTex", 6);
  setUniformInt(p, "uFrag", s.fragShaded);
  if (s.fragShaded) {
    bindTexture(s.normalTex, 6);
    linearColours(true);
  }
}

// Raises the flags but never lowers them, so it relies on setBlockUniforms having cleared them. A
// null texture leaves its flag at 0.
void bindUndersideTextures(Renderer3DObject& r, const GpuTexture& underside,
                           const GpuTexture& undersideColors) {
  const GpuShader& p = r.blocksProgram;
  if (underside) {
    bindTexture(underside, 4);
    setUniformInt(p, "uFloor", 4);
    setUniformInt(p, "uHasFloor", 1);
  }
  if (undersideColors) {
    bindTexture(undersideColors, 5);
    setUniformInt(p, "uFloorColor", 5);
    setUniformInt(p, "uHasFloorColor", 1);
  }
}

// Expects blocksProgram to be in use with all its uniforms set, and leaves it in use.
void drawBlockRuns(Renderer3DObject& r, HeightFieldSurfaceObject& s) {
  // Smooth blocks first, through the program that leaves out their normal and wall work, then
  // the rest; each program is given the same uniforms.
  auto draw = [&](const GpuShader& p, bool smooth) {
    // A uniform's location can differ from program to program, so the lookup is repeated for each
    // one.
    std::int32_t stepAt = uniformLocation(p, "uStep"), gridAt = uniformLocation(p, "uGridW");
    std::int32_t fanAt = uniformLocation(p, "uFan");
    auto part = [&](const BlockRun& run) {
      // A run keeps its smooth blocks in front: start 100, count 30, smooth 12 draws instances
      // 100-111 in the smooth part and 112-129 in the other.
      return smooth ? std::pair{run.start, run.smooth}
                    : std::pair{run.start + run.smooth, run.count - run.smooth};
    };
    setUniformIntAt(p, fanAt, 0);
    for (std::size_t level = 0; level < 4; ++level) {
      auto [first, count] = part(s.levelRuns[level]);
      if (count == 0) continue;
      setUniformIntAt(p, stepAt, std::int64_t{1} << level);
      setUniformIntAt(p, gridAt, kGridSide[level]);
      drawIndexedInstanced(s.instanceMesh, pkTriangleStrip, s.levelIndices[level].indices, count,
                           first);
    }
    for (std::size_t f = 0; f < 3; ++f) {
      auto [first, count] = part(s.fanRuns[f]);
      if (count == 0) continue;
      std::int64_t spacing = std::int64_t{1} << f;
      setUniformIntAt(p, fanAt, 1);
      setUniformIntAt(p, stepAt, spacing);
      // A fan has its centre, the points around the block's edge and the first of these again to
      // close it: spacing 1 gives 4 * 8 + 2 = 34 vertices, spacing 4 gives 10.
      drawMeshInstanced(s.instanceMesh, pkTriangleFan, 0, 4 * (8 / spacing) + 2, count, first);
    }
    // Back to grids, so a later draw with this program does not start in fan mode.
    setUniformIntAt(p, fanAt, 0);
  };
  // Counted up front so that a view without smooth blocks skips the program switch and the uniform
  // copy.
  std::int64_t smooth = 0;
  for (const BlockRun& run : s.levelRuns) smooth += run.smooth;
  for (const BlockRun& run : s.fanRuns) smooth += run.smooth;
  const GpuShader& p = r.blocksProgram;
  const GpuShader& q = r.smoothBlocksProgram;
  if (smooth > 0 && q) {
    useShader(q);
    // Copied at this point, after the pass has finished with p, so q sees the pass's final values.
    // Without a smooth program, p draws the smooth blocks too.
    copyShaderUniforms(p, q);
    draw(q, true);
    useShader(p);
  } else if (smooth > 0) {
    draw(p, true);
  }
  draw(p, false);
}

// With prepare false the instances of the last prepare are drawn again, whatever level and lodOn
// say. planePass 0 leaves the plane uniforms off.
void drawSurfaceTop(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                    int level, bool gray, bool cutThrough, double bottomZ,
                    const GpuTexture& underside, const GpuTexture& undersideColors,
                    const Rgba8& sideColor, bool lodOn, int planePass, double planeZ, double alpha,
                    bool prepare, const Rect& hole) {
  if (!hasIndices(s)) return;
  if (prepare)
    prepareSurface(r, s, heights, depthMode, depthNear, depthFar, cutThrough, bottomZ, lodOn, level,
                   planePass != 0, planeZ, true, underside);
  // After the prepare, because buildBlockInstances decides fragShaded and this call chooses
  // textures and sampling by it.
  setBlockUniforms(r, s, heights, colours, depthMode, depthNear, depthFar, 1);
  const GpuShader& p = r.blocksProgram;
  applySideColor(r, sideColor, false);
  if (gray) setUniformInt(p, "uGray", 1);
  if (cutThrough) {
    setUniformInt(p, "uCutThrough", 1);
    setUniformFloat(p, "uBottomZ", bottomZ);
    bindUndersideTextures(r, underside, undersideColors);
  }
  if (planePass != 0) {
    setUniformInt(p, "uPlanePass", planePass);
    setUniformFloat(p, "uPlaneZ", planeZ);
  }
  // The hole counts when neither axis is reversed; a rectangle shrunk to a point still counts.
  if (hole.minX <= hole.maxX && hole.minY <= hole.maxY) {
    setUniformInt(p, "uHoleOn", 1);
    setUniformVec4(p, "uHole", hole.minX, hole.minY, hole.maxX, hole.maxY);
  }
  setUniformFloat(p, "uAlpha", alpha);
  setDepthTest(true);
  setFaceCulling(false);
  // Depth writing stays on for a translucent top, unlike for the underside and the walls.
  if (alpha < 1) setBlendMode(bmAlpha);
  drawBlockRuns(r, s);
  if (alpha < 1) setBlendMode(bmOff);
  linearColours(false);
}

// Draws the same block runs as the top in mode 2, or hands over to drawFlatBottom.
void drawSurfaceBottom(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                       const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                       int level, double bottomZ, double alpha, const GpuTexture& underside,
                       const GpuTexture& undersideColors, const Rgba8& sideColor) {
  if (!hasIndices(s)) return;
  prepareOnce(r, s, heights, depthMode, depthNear, depthFar, bottomZ, level, underside);
  // Without an underside texture the bottom is flat at bottomZ, so one quad can replace the
  // blocks. The test comes after prepareOnce, which may set fragShaded.
  if (!underside && s.fragShaded) {
    drawFlatBottom(r, s, heights, colours, depthMode, depthNear, depthFar, bottomZ, alpha,
                   undersideColors);
    return;
  }
  setBlockUniforms(r, s, heights, colours, depthMode, depthNear, depthFar, 1);
  const GpuShader& p = r.blocksProgram;
  bindUndersideTextures(r, underside, undersideColors);
  applySideColor(r, sideColor, false);
  setUniformInt(p, "uMode", 2);
  setUniformFloat(p, "uBottomZ", bottomZ);
  setUniformFloat(p, "uAlpha", alpha);
  setDepthTest(true);
  setFaceCulling(false);
  if (alpha < 1) {
    setBlendMode(bmAlpha);
    // A translucent underside must not hide what is drawn behind it later. Writing is switched on
    // again below whatever alpha was.
    setDepthWrite(false);
  }
  drawBlockRuns(r, s);
  setDepthWrite(true);
  setBlendMode(bmOff);
  linearColours(false);
}

// Uses a program of its own, so nothing set by setBlockUniforms reaches it and the surface's
// placement, depth and light values are all given again. It draws no instances and needs no
// prepare.
void drawFlatBottom(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                    double bottomZ, double alpha, const GpuTexture& undersideColors) {
  const GpuShader& p = r.floorProgram;
  useShader(p);
  setUniformMat4(p, "uVP", r.viewProj);
  setUniformVec2(p, "uOrigin", s.originX, s.originY);
  setUniformFloat(p, "uCell", s.cell);
  setUniformIVec2(p, "uSize", s.cols, s.rows);
  setUniformFloat(p, "uBottomZ", bottomZ);
  setUniformFloat(p, "uCutEps", 0.001);
  setUniformFloat(p, "uZScale", s.zScale);
  setUniformFloat(p, "uZOffset", s.zOffset);
  setUniformInt(p, "uDepthMode", depthMode ? 1 : 0);
  setUniformFloat(p, "uDepthNear", depthNear);
  setUniformFloat(p, "uDepthFar", depthFar);
  setUniformVec3(p, "uLightDir", r.camera.lightDirection);
  setUniformVec3(p, "uEye", cameraEye(r.camera));
  setUniformFloat(p, "uAlpha", alpha);
  setUniformFloat(p, "uFrontZ", -1);
  bindTexture(orOwn(heights, s.heightTex), 0);
  setUniformInt(p, "uHeight", 0);
  bindTexture(orOwn(colours, s.colorTex), 1);
  setUniformInt(p, "uColor", 1);
  // Set directly here because setBlockUniforms, which does it for the other passes, is not called.
  setLinearSampler(1, true);
  setUniformInt(p, "uFloorColor", 5);
  if (undersideColors) {
    bindTexture(undersideColors, 5);
    setLinearSampler(5, true);
  }
  setUniformInt(p, "uHasFloorColor", undersideColors ? 1 : 0);
  setDepthTest(true);
  setFaceCulling(false);
  if (alpha < 1) {
    setBlendMode(bmAlpha);
    setDepthWrite(false);
  }
  // Six vertices make two triangles, one quad for the whole surface.
  drawMesh(r.emptyMesh, pkTriangles, 0, 6);
  setDepthWrite(true);
  setBlendMode(bmOff);
  linearColours(false);
}

// Draws the walls in mode 1, one side after another, from the side runs that collectInstances
// fills for blocks on the grid's border.
void drawSurfaceSides(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                      const GpuTexture& colours, bool depthMode, double depthNear, double depthFar,
                      int level, double bottomZ, double alpha, const Rgba8& sideColor,
                      const GpuTexture& underside, const GpuTexture& undersideColors) {
  if (!hasIndices(s)) return;
  prepareOnce(r, s, heights, depthMode, depthNear, depthFar, bottomZ, level, underside);
  setBlockUniforms(r, s, heights, colours, depthMode, depthNear, depthFar, 1);
  const GpuShader& p = r.blocksProgram;
  setUniformFloat(p, "uBottomZ", bottomZ);
  bindUndersideTextures(r, underside, undersideColors);
  applySideColor(r, sideColor, true);
  setUniformInt(p, "uMode", 1);
  setUniformFloat(p, "uAlpha", alpha);
  setDepthTest(true);
  setFaceCulling(false);
  if (alpha < 1) {
    setBlendMode(bmAlpha);
    setDepthWrite(false);
  }
  for (std::size_t side = 0; side < 4; ++side) {
    const Side& d = kSides[side];
    setUniformVec3(p, "uEdgeNormal", d.normal);
    if (d.alongRows) {
      setUniformIVec2(p, "uEdgeStep", 1, 0);
      // A far wall starts at the last vertex line: with 300 rows the upper wall lies on row 299,
      // the lower one on row 0.
      setUniformIVec2(p, "uEdgeStart", 0, d.far ? s.rows - 1 : 0);
    } else {
      setUniformIVec2(p, "uEdgeStep", 0, 1);
      setUniformIVec2(p, "uEdgeStart", d.far ? s.cols - 1 : 0, 0);
    }
    setUniformInt(p, "uEdgeFlip", d.flip);
    for (std::size_t level = 0; level < 4; ++level) {
      const BlockRun& run = s.sideRuns[side * 4 + level];
      if (run.count == 0) continue;
      setUniformInt(p, "uStep", std::int64_t{1} << level);
      // Two vertices per grid point along the block's edge: level 0 has 9 points, so 18 vertices
      // and 16 triangles.
      drawMeshInstanced(s.instanceMesh, pkTriangleStrip, 0, 2 * kGridSide[level], run.count,
                        run.start);
    }
  }
  setDepthWrite(true);
  setBlendMode(bmOff);
  linearColours(false);
}

void renderSurfaceTopDown(Renderer3DObject& r, HeightFieldSurfaceObject& s,
                          const GpuFramebuffer& target, bool gray) {
  // Copies, because the picture is drawn by overwriting the renderer's own camera and viewProj.
  OrbitCamera camera = r.camera;
  Mat4 viewProj = r.viewProj;
  GpuRect viewport = getViewport();
  RenderState state = saveRenderState();
  double w = static_cast<double>(s.cols) * s.cell, h = static_cast<double>(s.rows) * s.cell;
  r.camera.target = {s.originX + w / 2, s.originY + h / 2, 0};
  r.camera.yaw = 0;
  // The projection below does not come from this camera; the top pass reads it for the light
  // direction and the eye.
  r.camera.pitch = std::numbers::pi / 2 - 0.001;
  r.camera.distance = 4 * std::max(w, h) + 100;
  // Covers exactly cols by rows cells, so the surface fills the target edge to edge. Heights
  // beyond 100000 either way would be clipped.
  r.viewProj = orthoProjection(s.originX, s.originX + w, s.originY, s.originY + h, -100000, 100000);
  noScissor();
  setBlendMode(bmOff);
  setDepthWrite(true);
  try {
    renderTo(target, clearOp(0, 0, 0, 0, true));
    // lodOn false with level 0 gives every block its full grid. The prepare replaces the surface's
    // instances and stats, which stay those of this view until the next prepare.
    drawSurfaceTop(r, s, nullptr, nullptr, false, 0, 1, 0, gray, false, 0, nullptr, nullptr,
                   {0, 0, 0, 0}, false, 0, 0, 1, true, Rect{});
    endRenderTo(nullptr);
  } catch (...) {
    // The renderer outlives a failed draw, so its camera and matrix are put back before the
    // exception goes on.
    r.camera = camera;
    r.viewProj = viewProj;
    throw;
  }
  r.camera = camera;
  r.viewProj = viewProj;
  restoreRenderState(state);
  setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

}  // namespace torlen
