/*
 * Reduces a toolpath to the cuts that still meet standing material. The path is split into
 * straight pieces, and each cutting piece is tested against a working copy of the stock by
 * sampling tool positions along it. One hit marks the whole original move as needed, and its
 * pieces are then stamped into the copy so that later tests see the lowered stock. The marks
 * finally decide whether the path stays as it is, is emptied, or is rebuilt with lifts and
 * re-entries around the gaps.
 */
#include "toolpaths/stock/rest_machining.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "relief/height_sampling.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/progress.h"
#include "toolpaths/standing_stock.h"
#include "toolpaths/stock/sample_walk.h"
#include "toolpaths/stock/stock_steps.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_grid.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// The radial step of the tool's profile, mm.
constexpr double kRestProfileStep = 0.005;
// Arcs become chords this close to the true arc for the tests and the stamps.
constexpr double kRestChordTolerance = 0.02;
constexpr std::int64_t kRestPiecesPerProgress = 4096;

bool hasCells(const HeightGrid* grid) { return grid && grid->w > 0 && grid->h > 0; }

// The widest ring: beyond it from the material rectangle a tool position touches nothing.
double ringReach(std::span<const ToolRing> rings) {
  // Takes the first point's distance as the ring's radius, which relies on the points of a ring
  // lying equally far from the tool axis.
  double reach = 0;
  for (const ToolRing& ring : rings) reach = std::max(reach, length(ring.points[0]));
  return reach;
}

// The moves marked needed, the others left out; the tool rises to safe Z where it skipped and
// comes down again where a kept cut resumes.
std::vector<Move> keptMoves(const Toolpath& tp, const std::vector<char>& needed) {
  std::vector<Move> out;
  out.reserve(tp.moves.size());
  const double safe = tp.safeZ;
  // cur is the end of the last move written out, while resume is the end of the last one skipped,
  // where the next kept cut has to start.
  Vec3 cur = toolpathHome(tp), resume;
  bool skipping = false;
  auto rapid = [&](double x, double y, double z) {
    out.push_back({mkRapid, x, y, z});
    cur = {x, y, z};
  };
  for (std::size_t i = 0; i < tp.moves.size(); ++i) {
    const Move& m = tp.moves[i];
    if (m.kind != mkRapid && !needed[i]) {
      skipping = true;
      resume = moveEnd(m);
      continue;
    }
    if (skipping) {
      // With safe Z 5, a tool left at A at Z -2 and a skipped cut ending at C at Z -2, this writes
      // a rapid up over A, a rapid across to C at 5 and a plunge to -2, then the kept cut. Before
      // a kept rapid only the lift is needed, as that move brings its own target.
      if (cur.z < safe - 1e-9) rapid(cur.x, cur.y, safe);
      if (m.kind != mkRapid) {
        if (std::abs(cur.x - resume.x) > 1e-9 || std::abs(cur.y - resume.y) > 1e-9)
          rapid(resume.x, resume.y, safe);
        if (resume.z < safe - 1e-9) out.push_back({mkPlunge, resume.x, resume.y, resume.z});
      }
    }
    out.push_back(m);
    cur = moveEnd(m);
    skipping = false;
  }
  // A path that ends in skipped cuts would otherwise leave the tool down at its last kept
  // position.
  if (skipping && cur.z < safe - 1e-9) rapid(cur.x, cur.y, safe);
  return out;
}

}  // namespace

double surfaceHeight(const StockSurface& s, Vec2 p) {
  return standingStockHeight(s.grid.get(), Rect{s.minX, s.minY, s.maxX, s.maxY}, s.top, p);
}

bool toolHitsStock(const StockSurface& surface, std::span<const ToolRing> rings, Vec3 p,
                   double tolerance) {
  if (p.z < surfaceHeight(surface, {p.x, p.y}) - tolerance) return true;
  for (const ToolRing& ring : rings) {
    const double z = p.z + ring.height;
    // The surface is nowhere higher than top, so a ring at this height cannot hit and its points
    // need no lookup.
    if (z >= surface.top - tolerance) continue;
    for (Vec2 q : ring.points)
      if (z < surfaceHeight(surface, Vec2{p.x, p.y} + q) - tolerance) return true;
  }
  return false;
}

bool segmentHitsStock(const StockSurface& surface, std::span<const ToolRing> rings, Vec3 a, Vec3 b,
                      double step, double tolerance) {
  const Rect material{surface.minX, surface.minY, surface.maxX, surface.maxY};
  const double reach = ringReach(rings);
  // With the centre outside the grown rectangle all ring points lie off the material, where the
  // height is -infinity and nothing can hit. The small margin keeps rounding from dropping samples
  // at the edge.
  SampleWalk walk = sampleWalk(a, b, step, grownRect(material, reach * (1 + 1e-9) + 1e-6));
  for (std::int64_t i = walk.first; i <= walk.last; ++i)
    if (toolHitsStock(surface, rings, walk.at(i), tolerance)) return true;
  return false;
}

bool restMachineToolpath(Toolpath& tp, const StockSurface& surface, double tolerance) {
  if (!tp.tool || tp.moves.empty() || isLaserToolpath(tp)) return false;
  if (!toolpathCoordinatesUsable(tp))
    throw ValueError("Rest machining: toolpath \"" + tp.name +
                     "\" has a coordinate that is not a usable number");
  const Tool& tool = *tp.tool;
  const bool withGrid = hasCells(surface.grid.get());
  const double cell = withGrid ? surface.grid->cell : 0;
  // Sampling distance along a piece: cells of 0.5 give 1, cells of 0.1 give the floor of 0.25.
  const double step = withGrid ? std::max(2 * cell, 0.25) : 1;
  const std::vector<ToolRing> rings = toolRings(tool);
  // The tests read the clone that the needed moves are stamped into, so they see what those
  // moves have already cut.
  StockSurface work = surface;
  StockModel model;
  if (withGrid) {
    // The model and work share this clone, so a stamp shows up in the next test while the caller's
    // grid keeps its heights.
    HeightGridRef clone = cloneHeightGrid(*surface.grid);
    work.grid = clone;
    model = newStockModel(clone, toolProfile(tool, kRestProfileStep), kRestProfileStep);
  }
  const double near = toolRadius(tool) + cell;
  const std::vector<IndexedMove> pieces = linearizedMovesIndexed(tp, kRestChordTolerance);
  std::vector<char> needed(tp.moves.size(), 0);
  Vec3 p0 = toolpathHome(tp);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Move& piece = pieces[k].move;
    const auto s = static_cast<std::size_t>(pieces[k].index);
    const Vec3 p1 = moveEnd(piece);
    if (piece.kind != mkRapid) {
      // Once one piece has marked the move, its remaining pieces skip the test but are still
      // stamped, because the move is kept whole.
      if (!needed[s]) {
        double highest = surface.top;
        if (withGrid) {
          double h =
              stockMaxInRect(model, {std::min(p0.x, p1.x) - near, std::min(p0.y, p1.y) - near},
                             {std::max(p0.x, p1.x) + near, std::max(p0.y, p1.y) + near});
          if (!std::isnan(h)) highest = std::min(highest, h);
        }
        // A cheap bound before the sampling: with tolerance 0.05 and nothing near the piece above
        // -3, a piece running at -3 gives -3.05 > -3, which is false, so it cannot hit.
        if (highest - tolerance > std::min(p0.z, p1.z) &&
            segmentHitsStock(work, rings, p0, p1, step, tolerance))
          needed[s] = 1;
      }
      if (needed[s] && withGrid) stampSegment(model, p0, p1);
    }
    // The moves of tp are replaced only after this loop, so a stop thrown here leaves the toolpath
    // unchanged.
    if ((k + 1) % kRestPiecesPerProgress == 0)
      checkOpStop(static_cast<double>(s) / static_cast<double>(tp.moves.size()));
    p0 = p1;
  }

  std::int64_t cutting = 0, kept = 0;
  bool below = false;
  for (std::size_t i = 0; i < tp.moves.size(); ++i) {
    if (tp.moves[i].kind == mkRapid) continue;
    ++cutting;
    kept += needed[i];
    if (tp.moves[i].z < surface.top - tolerance) below = true;
  }
  // Also true for a path of rapids alone, where both counts are 0.
  if (kept == cutting) return false;
  if (kept == 0) {
    // No cut hits anything, but a path that does not go below the top by more than the tolerance
    // is left alone instead of being emptied.
    if (!below) return false;
    tp.moves.clear();
    tp.restEmptied = true;
    tp.seconds = 0;
    return true;
  }
  tp.moves = keptMoves(tp, needed);
  // Runs after the new list is in place, as does the time, which has to count the added lifts and
  // plunges.
  touchToolpathMoves(tp);
  updateToolpathSeconds(tp, kDefaultRapidRate);
  return true;
}

}  // namespace torlen
