#pragma once

// Every GLSL 330 pair the program carries, read from the functions that make them, and the three
// copy shaders of the Vulkan back end's copies.

#include <string>
#include <vector>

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

inline constexpr const char* kCopyVertex =
    "#version 330 core\nvoid main() {\n  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID "
    "== 2 ? 3.0 : -1.0);\n  gl_Position = vec4(p, 1.0, 1.0);\n}\n";
inline constexpr const char* kColourCopyFragment =
    "#version 330 core\nuniform sampler2D uSrc;\nuniform ivec2 uFrom;     // the texel that goes "
    "to "
    "the viewport's corner\nuniform ivec2 uStep;     // 1, or -1 where the copy is "
    "mirrored\nuniform ivec2 uCorner;\nout vec4 fragColor;\nvoid main() {\n  fragColor = "
    "texelFetch(uSrc, uFrom + (ivec2(gl_FragCoord.xy) - uCorner) * uStep, 0);\n}\n";
inline constexpr const char* kDepthCopyFragment =
    "#version 330 core\nuniform sampler2D uSrc;\nuniform ivec2 uFrom;\nuniform ivec2 "
    "uStep;\nuniform ivec2 uCorner;\nvoid main() {\n  gl_FragDepth = texelFetch(uSrc, uFrom + "
    "(ivec2(gl_FragCoord.xy) - uCorner) * uStep, 0).r;\n}\n";
inline constexpr const char* kMultisampledDepthCopyFragment =
    "#version 330 core\nuniform sampler2DMS uSrc;\nuniform ivec2 uFrom;\nuniform ivec2 "
    "uCorner;\nvoid main() {\n  gl_FragDepth = texelFetch(uSrc, uFrom + (ivec2(gl_FragCoord.xy) - "
    "uCorner), 0).r;\n}\n";

inline std::vector<ShaderPair> programShaders() {
  std::vector<ShaderPair> table = {
      {"renderer 2D", renderer2DVertexSource(), renderer2DFragmentSource()},
  };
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
  table.push_back({"colour copy", kCopyVertex, kColourCopyFragment});
  table.push_back({"depth copy", kCopyVertex, kDepthCopyFragment});
  table.push_back({"multisampled depth copy", kCopyVertex, kMultisampledDepthCopyFragment});
  return table;
}

}  // namespace torlen::test
