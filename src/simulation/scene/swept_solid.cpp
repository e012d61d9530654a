/*
 * Turns the raw sweep of a tool profile into what the 3D view draws, and uploads such geometry as
 * a static mesh. sweptSolid reads the bounds and the index count per move out of the sweep while
 * it is whole, then splits it: vertices and indices go to the solid, the bookkeeping to playback.
 */
#include "simulation/scene/swept_solid.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "simulation/scene/batches.h"

namespace torlen {

SweptSolid sweptSolid(const ProfileSamples& profile, std::span<const ToolSegment> points,
                      const Toolpath& toolpath) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  SweptSolid solid;
  solid.min = {inf, inf, inf};
  solid.max = {-inf, -inf, -inf};
  UndercutSweep sweep =
      buildUndercutSweep(profile, points, static_cast<std::int64_t>(toolpath.moves.size()));
  // Even without triangles the sweep is handed on, so playback keeps flags such as tooLarge; the
  // bounds stay at their inverted infinities.
  if (sweep.indices.empty()) {
    solid.playback = std::move(sweep);
    solid.playback.vertices = {};
    solid.playback.indices = {};
    return solid;
  }
  // The cutter's front half lies about the origin until playback places it.
  for (const SweepVertex& v : sweep.vertices) {
    if (v.seg == kCutterStep) continue;
    solid.min = {std::min(solid.min.x, double{v.pos[0]}), std::min(solid.min.y, double{v.pos[1]}),
                 std::min(solid.min.z, double{v.pos[2]})};
    solid.max = {std::max(solid.max.x, double{v.pos[0]}), std::max(solid.max.y, double{v.pos[1]}),
                 std::max(solid.max.z, double{v.pos[2]})};
  }
  // A finished move shows every segment it holds, with the end cap where the path breaks.
  solid.indexEndPerMove.reserve(sweep.segmentsThroughMove.size());
  // The stored number counts segments, so the last one is at through - 1: with counts {0, 2, 2}
  // and capEnd {30, 60} the result is {0, 60, 60}.
  for (const std::int64_t through : sweep.segmentsThroughMove)
    solid.indexEndPerMove.push_back(
        through == 0 ? 0 : sweep.capEnd[static_cast<std::size_t>(through - 1)]);
  // Moves sweep piece by piece, so anything that reads it must come before this.
  solid.vertices = std::move(sweep.vertices);
  solid.indices = std::move(sweep.indices);
  solid.playback = std::move(sweep);
  solid.playback.vertices = {};
  solid.playback.indices = {};
  return solid;
}

StaticMesh uploadStaticMesh(std::span<const SweepVertex> vertices,
                            std::span<const std::uint32_t> indices, std::int64_t cutterFirst,
                            std::int64_t cutterCount) {
  const std::int64_t bytes =
      checkedByteCount(static_cast<std::int64_t>(vertices.size()), sizeof(SweepVertex));
  return newStaticMesh(std::as_bytes(vertices), bytes, indices,
                       static_cast<std::int64_t>(indices.size()), cutterFirst, cutterCount);
}

}  // namespace torlen
