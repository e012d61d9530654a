#pragma once

// The 3D scene renderer: the programs every 3D draw uses, the shared GPU objects, the
// height-field options and the orbiting camera with its view-projection matrix. It holds no
// scene. UI thread only (the thread that owns the GPU context).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "simulation/height_field_options.h"
#include "simulation/scene/camera.h"

namespace torlen {

struct Renderer3DObject {
  Renderer3DObject() = default;
  Renderer3DObject(const Renderer3DObject&) = delete;
  Renderer3DObject& operator=(const Renderer3DObject&) = delete;
  // Frees every mesh and target it owns.
  ~Renderer3DObject();

  std::uint8_t depthOnly = 0;
  GpuShader lineProgram;
  GpuShader surfaceLineProgram;
  GpuShader arrowProgram;
  GpuShader sweepProgram;
  GpuShader cutCompositeProgram;
  GpuShader wallProgram;
  GpuFramebuffer countTarget;
  std::array<GpuFramebuffer, 3> layerTargets;
  GpuFramebuffer wallTarget;
  std::uint8_t wallPassOn = 1;
  GpuMesh emptyMesh;
  GpuShader meshProgram;
  GpuShader unlitMeshProgram;  // meshProgram for unlit meshes
  GpuShader blocksProgram;
  GpuShader smoothBlocksProgram;  // blocksProgram for runs of smooth blocks
  GpuShader textureProgram;
  GpuMesh quadMesh;
  GpuShader normalProgram;
  GpuShader blockErrorProgram;
  GpuShader floorProgram;
  HeightFieldOptions hfOptions;
  // The light path for software renderers: no multisampling, the picture drawn at half size
  // while the camera moves, a coarser level of detail on the surfaces.
  std::uint8_t light = 0;
  OrbitCamera camera;
  Mat4 viewProj;
};
using Renderer3D = std::shared_ptr<Renderer3DObject>;

// Compiles the programs, reads TORLEN_HF and sets the camera defaults with an all-zero
// viewProj. A program that does not compile raises the GPU interface's error.
Renderer3D newRenderer3D();
void destroyRenderer3D(Renderer3D& renderer);
Renderer3D sinkRenderer3D(Renderer3D& renderer);
Renderer3D copyRenderer3D(const Renderer3D& renderer);

// The camera's viewport size; refreshes viewProj.
void setViewSize(Renderer3DObject& renderer, double width, double height);

// The programs' sources, for the renderer and for checks of the sources themselves.
struct ShaderSources {
  std::string vertex;
  std::string fragment;
};
ShaderSources lineProgramSources();
ShaderSources meshProgramSources();
ShaderSources unlitMeshProgramSources();
ShaderSources blocksProgramSources();
ShaderSources smoothBlocksProgramSources();
ShaderSources normalProgramSources();
ShaderSources blockErrorProgramSources();
ShaderSources floorProgramSources();
ShaderSources textureProgramSources();
// The height-sampling code put in place of the line "HFHEIGHT".
std::string heightSamplingSource();

}  // namespace torlen
