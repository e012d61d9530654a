#pragma once

// The closed mesh of the volume that the undercutting part of a tool sweeps along a toolpath,
// built in path order with per-step index counts so that playback draws only what has been cut.
// Plain CPU work; the owner uploads the result.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "tools/profile_samples.h"
#include "tools/tool_segments.h"

namespace torlen {

// A vertex of the closed half-profile: radius, height over the tip, unit outward normal in the
// (r, z) half-plane. Every edge has its own two vertices.
struct SweepOutlineVertex {
  double r = 0, z = 0, nr = 0, nz = 0;
};

struct SweepOutlineEdge {
  std::int64_t first = 0, second = 0;
};

struct SweepOutline {
  std::vector<SweepOutlineVertex> vertices;
  std::vector<SweepOutlineEdge> edges;  // edge k is {2k, 2k + 1}
  double maxRadius = 0;
  double bottomZ = 0, topZ = 0;  // where the undercutting part begins and ends
};

// The GPU vertex, 40 bytes. aSeg is the step at whose far end the vertex lies, -1 for one
// that never moves and kCutterStep for the cutter's front half.
struct SweepVertex {
  float pos[3];
  float normal[3];  // (0, 0, 0) on walls that close the volume but are never seen
  float local[3];   // relative to the cutter tip: across (left), along (forward), up
  float seg;
};
static_assert(sizeof(SweepVertex) == 40);
inline constexpr float kCutterStep = 1e9f;

struct UndercutSweep {
  std::vector<SweepVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<ToolSegment> segments;              // emptied when nothing was built
  std::vector<std::int64_t> bodyEnd;              // index count once a segment's strips are in
  std::vector<std::int64_t> capEnd;               // ... and its end cap (= bodyEnd without one)
  std::vector<bool> hasEndCap;                    // the path ends or breaks after the segment
  std::vector<std::int64_t> segmentsThroughMove;  // segments with move <= m, per move m
  std::int64_t cutterFirst = 0, cutterCount = 0;  // indices of the cutter's front half
  SweepOutline outline;
  // Nothing was built because the mesh would pass 2^32 - 1 vertices or the byte limit of one
  // buffer; the cavity cannot be shown.
  bool tooLarge = false;
};

// Where playback stands: indices 0 … indexLimit - 1 are drawn (and the cutter's range when
// showCutter); vertices of step cutStep and the cutter follow cutPos. cutStep is 1e12 when no
// step is under way.
struct SweepCut {
  std::int64_t indexLimit = 0;
  double cutStep = 1e12;
  Vec3 cutPos;
  Vec3 cutLeft;
  Vec3 cutFwd;
  bool showCutter = false;
};

// The byte limit of one GPU buffer that buildUndercutSweep keeps to unless told another.
inline constexpr std::int64_t kSweepBufferBytes = std::int64_t{1} << 31;

// The undercutting part's outline: empty when the profile does not undercut.
SweepOutline undercutOutline(const ProfileSamples& profile);
// The sweep of the outline along the segments (in path order); moveCount is the toolpath's
// number of moves. An empty sweep when there is nothing to sweep, and an empty one with
// tooLarge set when the vertex or index bytes would pass bufferBytes. ValueError for a
// negative moveCount.
UndercutSweep buildUndercutSweep(const ProfileSamples& profile,
                                 std::span<const ToolSegment> segments, std::int64_t moveCount,
                                 std::int64_t bufferBytes = kSweepBufferBytes);
// movesDone counts the moves started (the one in progress too); underWay says this toolpath
// is being cut now, with its tool tip at cutter.
SweepCut sweepCutAt(const UndercutSweep& sweep, std::int64_t movesDone, bool underWay,
                    const Vec3& cutter);
inline UndercutSweep copyUndercutSweep(const UndercutSweep& sweep) { return sweep; }

}  // namespace torlen
