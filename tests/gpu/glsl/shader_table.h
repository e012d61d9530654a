#pragma once

// Every GLSL 330 pair the program carries, read from the functions that make them, and the three
// copy shaders of the Vulkan back end's copies.

#include <string>
#include <vector>

#include "gpu/vulkan/vulkan_steps.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/renderer.h"
#include "simulation/scene/static_mesh.h"
#include "simulation/scene/swept_cuts.h"
#include "simulation/stock/stock_steps.h"
#include "ui/render/render_steps.h"

namespace torlen::test {

struct ShaderPair {
  std::string name;
  std::string vertex;
  std::string fragment;
};

// The depth declaration that a Vulkan back end puts in place of the cut shader's DEPTHLAYOUT
// line.
inline constexpr const char* kVulkanDepthLayout = "layout(depth_greater) out float gl_FragDepth;";

inline std::vector<ShaderPair> programShaders() {
  std::vector<ShaderPair> table = {
      {"renderer 2D", renderer2DVertexSource(), renderer2DFragmentSource()},
      {"renderer 2D world outlines", renderer2DWorldVertexSource(), renderer2DFragmentSource()},
  };
  for (std::uint32_t groups = 0; groups < 4; ++groups)
    table.push_back({"renderer 2D of groups " + std::to_string(groups), renderer2DVertexSource(),
                     renderer2DFragmentSource(groups)});
  auto scene = [&](const char* name, const ShaderSources& s) {
    table.push_back({name, s.vertex, s.fragment});
  };
  scene("line", lineProgramSources());
  scene("surface line", surfaceLineProgramSources());
  scene("arrow", arrowProgramSources());
  scene("sweep", sweepProgramSources());
  scene("cut composite", cutCompositeProgramSources());
  scene("wall", wallProgramSources());
  scene("mesh", meshProgramSources());
  scene("unlit mesh", unlitMeshProgramSources());
  scene("blocks", blocksProgramSources());
  scene("smooth blocks", smoothBlocksProgramSources());
  scene("normal", normalProgramSources());
  scene("block error", blockErrorProgramSources());
  scene("floor", floorProgramSources());
  scene("texture", textureProgramSources());
  for (int kind = kCutGeneral; kind <= 5; ++kind) {
    std::string name = kind == kCutGeneral ? "cut general" : "cut kind " + std::to_string(kind);
    table.push_back({name, cutVertexSource(), cutFragmentSource("", kind)});
    table.push_back(
        {name + " depth layout", cutVertexSource(), cutFragmentSource(kVulkanDepthLayout, kind)});
  }
  table.push_back({"skin", skinVertexSource(), skinFragmentSource()});
  // The Vulkan back end's copies, as it carries them.
  table.push_back({"colour copy", vk::copyVertexSource(), vk::copyShaderSource(0)});
  table.push_back({"depth copy", vk::copyVertexSource(), vk::copyShaderSource(1)});
  table.push_back({"multisampled depth copy", vk::copyVertexSource(), vk::copyShaderSource(2)});
  return table;
}

}  // namespace torlen::test
