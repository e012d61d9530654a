#pragma once

// How a post-processor text is fed to the post reader and writer, by its fuzz target and by the
// test that reads every file under tests/fixtures/post/: parsed, and when it builds, writing a
// small program of a cut and a burn with a tool change, a manual pause and probing.

#include <cstdint>
#include <span>
#include <string_view>

#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen::fuzz {

inline void readPost(std::span<const std::uint8_t> data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  PostPtr post = buildPostFromText(text, "fuzz.pp", {});
  ToolPtr mill = newTool("mill (6)", tkEndMill, 6);
  ToolPtr beam = newTool("beam", tkLaser, 0.2);
  beam->toolNumber = 2;
  beam->power = 50;
  ToolpathPtr cut = newToolpath("cut", "Profile", mill);
  addRapid(*cut, 1, 1, 5);
  addPlunge(*cut, 1, 1, -1, 0);
  addFeed(*cut, 5, 1, -1, 0);
  addArc(*cut, {5, 5, -1}, {5, 3}, 0, 0);
  cut->moves.back().dwell = 0.5;
  ToolpathPtr burn = newToolpath("burn", "Laser", beam);
  addRapid(*burn, 2, 2, 0);
  addFeed(*burn, 4, 2, 0, 0);
  addArc(*burn, {4, 2, 0}, {3, 2}, 1, 0);
  OutputOptions options;
  options.toolChangeMode = tcmManualPause;
  options.toolChangePark = true;
  options.probe.probeAtStart = options.probe.probeAtChanges = options.probe.probeZ = true;
  generateMapped(post, {cut, burn}, OutputJob{}, "out.nc", options);
}

}  // namespace torlen::fuzz
