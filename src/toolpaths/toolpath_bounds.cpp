/*
 * Measures where a toolpath's non-rapid moves reach and lifts the moves that dip under a floor. A
 * move holds only its end point, so the walks carry the previous end along, beginning at home, and
 * update it on rapids too, because the next cut starts there. recordLowestCut stores a lowest Z
 * beside the state it was computed from, and depthBelowFloor uses it only while that state still
 * matches.
 */
#include "toolpaths/toolpath_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2;

void growBox(Box3& box, Vec3 p) {
  box.minX = minSkipNaN(box.minX, p.x);
  box.minY = minSkipNaN(box.minY, p.y);
  box.minZ = minSkipNaN(box.minZ, p.z);
  box.maxX = maxSkipNaN(box.maxX, p.x);
  box.maxY = maxSkipNaN(box.maxY, p.y);
  box.maxZ = maxSkipNaN(box.maxZ, p.z);
}

// The points of the arc from start at whole quarter turns strictly inside its sweep: where it
// reaches furthest along X or Y. Z lies between the ends, which the box holds already.
void growByArcExtremes(Box3& box, Vec3 start, const Move& move) {
  double sweep = arcSweep(start, move);
  double radius = length(Vec2{start.x - move.cx, start.y - move.cy});
  double a0 = std::atan2(start.y - move.cy, start.x - move.cx);
  if (!std::isfinite(sweep) || !std::isfinite(radius) || !std::isfinite(a0)) return;
  // A clockwise sweep is negative, so the ends are put in order first. For an arc from 45 to 135
  // degrees the loop starts at k = 1, adds the point at 90 degrees and stops at 180.
  double lo = std::min(a0, a0 + sweep);
  double hi = std::max(a0, a0 + sweep);
  // |sweep| <= 2 pi, so at most five quarter turns lie between lo and hi.
  for (double k = std::floor(lo / kQuarterTurn) + 1; k * kQuarterTurn < hi; k += 1) {
    double angle = k * kQuarterTurn;
    growBox(box, {move.cx + radius * std::cos(angle), move.cy + radius * std::sin(angle), start.z});
  }
}

}  // namespace

Box3 toolpathCutBounds(const Toolpath& toolpath) {
  Box3 box = emptyBox3();
  Vec3 previous = toolpathHome(toolpath);
  for (const Move& move : toolpath.moves) {
    if (move.kind != mkRapid) {
      growBox(box, previous);
      growBox(box, moveEnd(move));
      if (move.kind == mkArcCW || move.kind == mkArcCCW) growByArcExtremes(box, previous, move);
    }
    previous = moveEnd(move);
  }
  return box;
}

bool clampToolpathFloor(Toolpath& toolpath, double floorZ) {
  if (isLaserToolpath(toolpath)) return false;
  bool changed = false;
  for (Move& move : toolpath.moves) {
    // The slack leaves alone a height that differs from floorZ only by rounding, so no change is
    // reported for it.
    if (move.z < floorZ - 1e-9) {
      move.z = floorZ;
      changed = true;
    }
  }
  if (changed) touchToolpathMoves(toolpath);
  return changed;
}

double lowestCutZ(const Toolpath& toolpath) {
  double lowest = std::numeric_limits<double>::infinity();
  double previousZ = toolpath.homeZ;
  for (const Move& move : toolpath.moves) {
    if (move.kind != mkRapid) {
      // Both ends count: a rapid down to -2 followed by a feed up to 0 gives -2.
      lowest = minSkipNaN(lowest, move.z);
      lowest = minSkipNaN(lowest, previousZ);
    }
    previousZ = move.z;
  }
  return lowest;
}

void recordLowestCut(Toolpath& toolpath) {
  toolpath.lowestCut = {toolpath.movesRevision, toolpath.moves.size(), toolpath.homeZ,
                        lowestCutZ(toolpath)};
}

double depthBelowFloor(const Toolpath& toolpath, double floorZ) {
  if (isLaserToolpath(toolpath)) return 0;
  const Toolpath::LowestCut& kept = toolpath.lowestCut;
  // Revision 0 counts as no record. Home's height is compared too because the first cut may start
  // there, and two NaN heights are taken as equal since == would reject them.
  const bool current =
      kept.movesRevision != 0 && kept.movesRevision == toolpath.movesRevision &&
      kept.moveCount == toolpath.moves.size() &&
      (kept.homeZ == toolpath.homeZ || (std::isnan(kept.homeZ) && std::isnan(toolpath.homeZ)));
  const double lowest = current ? kept.z : lowestCutZ(toolpath);
  // The lowest Z is infinite when nothing cuts, which gives 0 here.
  if (std::isfinite(lowest) && floorZ - lowest >= 1e-6) return floorZ - lowest;
  return 0;
}

bool isLaserToolpath(const Toolpath& toolpath) {
  return toolpath.tool && toolpath.tool->kind == tkLaser;
}

bool isProjectedOrRested(const Toolpath& toolpath) { return toolpath.projected || toolpath.rested; }

}  // namespace torlen
