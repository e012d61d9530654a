#pragma once

// What the views draw of each toolpath: its lines (rapids in translucent red, cuts 0.03 mm
// above them in the toolpath's colour) and, in 3D, the solid its tool sweeps. Built on the UI
// thread and kept in one list that the views' cache refresh renews.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/core/core.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/static_mesh.h"
#include "simulation/sweep/sweep.h"
#include "toolpaths/segment_index.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// The swept solid as the 3D view draws it: the mesh, the index count after each move, bounds.
struct SweptToolMesh {
  StaticMesh mesh;
  std::vector<std::int64_t> indexEndPerMove;
  Vec3 min, max;
  UndercutSweep playback;  // segments and index counts for sweepCutAt, without the geometry
};
using SweptToolMeshRef = std::shared_ptr<SweptToolMesh>;

// One toolpath's drawing resources, released with the entry (on the UI thread).
struct ToolpathPreview {
  ToolpathPtr toolpath;
  std::uint64_t movesRevision = 0;
  std::int64_t moveCount = 0;
  std::array<float, 3> colour{};
  bool colourSet = false;
  LineBatch lines;
  SweptToolMeshRef sweep;
  bool sweepBuilt = false;    // sweep holds sweptToolMesh's answer, none included
  SegmentIndexPtr moveIndex;  // built on first use
};

// The rapid colour: red 230, green 60, blue 60, alpha 120.
inline constexpr std::uint32_t kRapidLineColour = 230u | 60u << 8 | 60u << 16 | 120u << 24;
// Cuts are drawn this far above the rapids that share their path, mm.
inline constexpr double kCutLineLift = 0.03;

// The toolpath's moves linearised at 0.02 mm as segments from its home position.
LineBatch toolpathLines(const Toolpath& toolpath);
// The solid the toolpath's tool sweeps, or none (a laser, a tool without radius, nothing swept).
SweptToolMeshRef sweptToolMesh(AppState& app, const Toolpath& toolpath);

// The module's list, one entry per toolpath of the last refresh.
struct ToolpathPreviews {
  std::vector<ToolpathPreview> list;
};
std::vector<ToolpathPreview>& toolpathPreviews(AppState& app);
// Empties the list, freeing its GPU meshes: on the UI thread while the graphics still exist.
void releaseToolpathPreviews(AppState& app);
// An entry is kept while its toolpath is the same object with the same moves revision, move
// count and colour (bitwise) and its lines exist; otherwise it is built anew. Entries of
// toolpaths no longer listed are released. withSweeps builds the 3D solids too.
void refreshToolpathPreviews(AppState& app, const std::vector<ToolpathPtr>& toolpaths,
                             bool withSweeps);

}  // namespace torlen
