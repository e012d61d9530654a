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

namespace torlen {

struct SweptSolid {
  std::vector<SweepVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<std::int64_t> indexEndPerMove;
  Vec3 min, max;
};

// The solid of the profile along the points; empty when it has no triangles.
SweptSolid sweptSolid(const ProfileSamples& profile, std::span<const Vec3> points,
                      const Toolpath& toolpath);
// A mesh uploaded once from the vertices and indices.
StaticMesh uploadStaticMesh(std::span<const SweepVertex> vertices,
                            std::span<const std::uint32_t> indices);

}  // namespace torlen
