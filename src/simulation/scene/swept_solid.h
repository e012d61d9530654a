#pragma once

// The solid a tool's profile sweeps along a toolpath, for the 3D view: its vertices and
// indices with the index count reached after each move, and its bounds. UI thread only for the
// upload.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "simulation/scene/static_mesh.h"
#include "simulation/sweep/sweep.h"
#include "toolpaths/toolpath.h"
#include "tools/profile_samples.h"
#include "tools/tool_segments.h"

namespace torlen {

struct SweptSolid {
  std::vector<SweepVertex> vertices;
  std::vector<std::uint32_t> indices;
  // Indices drawn once moves 0 … m are done, per move m; the cutter's range is not counted.
  std::vector<std::int64_t> indexEndPerMove;
  Vec3 min, max;  // of the swept body; min > max when there is none
  // The sweep without its vertices and indices: what playback reads (sweepCutAt).
  UndercutSweep playback;
};

// The solid of the profile along the points (the toolpath's segments below the stock top, in
// path order); empty when it has no triangles. An empty solid with playback.tooLarge set when it
// would pass one buffer's limit.
SweptSolid sweptSolid(const ProfileSamples& profile, std::span<const ToolSegment> points,
                      const Toolpath& toolpath);
// A mesh uploaded once from the vertices and indices, with the cutter's index range. Raises the
// GPU interface's overflow error for byte counts past its range.
StaticMesh uploadStaticMesh(std::span<const SweepVertex> vertices,
                            std::span<const std::uint32_t> indices, std::int64_t cutterFirst = 0,
                            std::int64_t cutterCount = 0);

}  // namespace torlen
