/*
 * Builds the renderer by compiling its programs and setting its defaults, and frees its meshes and
 * render targets when the last shared handle goes. A GPU context must be current for both. The
 * view-projection matrix stays all zero until setViewSize is called, so that has to come before
 * the first draw.
 */
#include "simulation/scene/renderer.h"

#include <utility>

#include "simulation/scene/batches.h"
#include "simulation/scene/static_mesh.h"
#include "simulation/scene/swept_cuts.h"

namespace torlen {

namespace {

GpuShader compile(const ShaderSources& s) { return newGpuShader(s.vertex, s.fragment, 0); }

}  // namespace

Renderer3DObject::~Renderer3DObject() {
  for (const GpuMesh& mesh : {emptyMesh, quadMesh})
    if (mesh) freeGpuMesh(mesh);
  for (const GpuFramebuffer& target :
       {countTarget, layerTargets[0], layerTargets[1], layerTargets[2], wallTarget})
    if (target) freeGpuFramebuffer(target);
}

Renderer3D newRenderer3D() {
  auto r = std::make_shared<Renderer3DObject>();
  r->lineProgram = compile(lineProgramSources());
  r->surfaceLineProgram = compile(surfaceLineProgramSources());
  r->arrowProgram = compile(arrowProgramSources());
  r->sweepProgram = compile(sweepProgramSources());
  r->cutCompositeProgram = compile(cutCompositeProgramSources());
  r->wallProgram = compile(wallProgramSources());
  r->wallPassOn = 1;
  r->emptyMesh = newGpuMesh(0, {}, 0, {}, false);
  r->meshProgram = compile(meshProgramSources());
  r->unlitMeshProgram = compile(unlitMeshProgramSources());
  r->blocksProgram = compile(blocksProgramSources());
  r->smoothBlocksProgram = compile(smoothBlocksProgramSources());
  r->normalProgram = compile(normalProgramSources());
  r->blockErrorProgram = compile(blockErrorProgramSources());
  r->floorProgram = compile(floorProgramSources());
  r->hfOptions = readHeightFieldOptions();
  r->textureProgram = compile(textureProgramSources());
  // A uniform is set on the program in use and keeps its value there, so texture unit 0 needs
  // choosing just once.
  useShader(r->textureProgram);
  setUniformInt(r->textureProgram, "uTex", 0);
  noShader();
  r->camera = OrbitCamera{};
  r->viewProj = Mat4{};
  return r;
}

void destroyRenderer3D(Renderer3D& renderer) { renderer.reset(); }
// Moving leaves the caller's handle empty, while copyRenderer3D shares the same object.
Renderer3D sinkRenderer3D(Renderer3D& renderer) { return std::move(renderer); }
Renderer3D copyRenderer3D(const Renderer3D& renderer) { return renderer; }

void setViewSize(Renderer3DObject& renderer, double width, double height) {
  setViewSize(renderer.camera, renderer.viewProj, width, height);
}

}  // namespace torlen
