/*
 * Replays a toolpath's cutting moves over a height grid and looks for stock standing higher than
 * the top of the flutes where the shank passes. The moves run in order: each straight piece is
 * first sampled, with rings of points around the tool axis probing the stock, and is then stamped
 * into the same grid, so the result depends on move order. A cheap depth test runs first and lets
 * shallow toolpaths skip the replay. The warning text is built later from the result stored on the
 * toolpath.
 */
#include "toolpaths/stock/shank_check.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/constants.h"
#include "base/errors.h"
#include "relief/height_sampling.h"
#include "toolpaths/standing_stock.h"
#include "toolpaths/stock/sample_walk.h"
#include "toolpaths/stock/stock_steps.h"
#include "toolpaths/toolpath_bounds.h"
#include "toolpaths/toolpath_grid.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// Material is only counted this far above the flute top, and flute tops only this far below the
// material top, mm.
constexpr double kShankMargin = 0.05;
// Radial spacing of the tool profile in mm; a cutter of radius 1 gets 201 entries.
constexpr double kShankProfileStep = 0.005;

// A flat block at top over home and every move's X and Y, grown by twice the wider of cutter
// and shank plus 1 mm, in at most about kMaxGridPoints cells.
HeightGridRef flatShankGrid(const Toolpath& tp, double top, double r, double R) {
  Rect box = includePoint(emptyRect(), {tp.homeX, tp.homeY});
  for (const Move& m : tp.moves) box = includePoint(box, {m.x, m.y});
  // Leaves room around the outermost moves for the shank rings, which reach past the cutter.
  const double grow = 2 * std::max(r, R) + 1;
  box = grownRect(box, grow);
  const double width = box.maxX - box.minX, height = box.maxY - box.minY;
  const double cell = coarsenedCell(std::clamp(0.25 * r, 0.1, 0.5), width, height);
  return newHeightGrid(static_cast<std::int64_t>(std::ceil(width / cell)) + 1,
                       static_cast<std::int64_t>(std::ceil(height / cell)) + 1,
                       {box.minX, box.minY}, cell, static_cast<float>(top));
}

}  // namespace

// The first ring stands off the cutter by 1.5 cells, at least 0.05, because the grid shows the
// edge of a cut only to about a cell. Further rings run out to the shank radius, at most six of
// them, so a wide shank gets wider gaps. Cutter radius 1, shank radius 1.5 and cell 0.1 give 1.15,
// 1.2375, 1.325, 1.4125 and 1.5.
ShankRings shankRings(double cutterRadius, double shankRadius, double cell) {
  const double q = 1.5 * cell;
  const double first = q >= 0.05 ? cutterRadius + q : cutterRadius + 0.05;
  const double spacing = q >= 0.05 ? std::max(cell, 0.1) : 0.1;
  ShankRings rings;
  rings.radii.push_back(first);
  if (shankRadius > first) {
    const double span = shankRadius - first;
    const double n = std::clamp(std::ceil(span / spacing), 1.0, 6.0);
    for (int i = 1; i <= static_cast<int>(n); ++i) rings.radii.push_back(first + i * span / n);
  }
  // The only ring then lies outside the shank itself, so a hit means a near touch and the warning
  // says "rubs" instead of "hits".
  rings.narrowShank = first > shankRadius;
  return rings;
}

bool cutsBelowReach(const Toolpath& tp, double top) {
  if (!tp.tool || isLaserToolpath(tp) || !shankRubsWalls(*tp.tool)) return false;
  // The same limit as the per-sample test in checkShankClearance: with top 0 and reach 10, only
  // tips below -10.05 count.
  const double floor = top - toolReach(*tp.tool) - kShankMargin;
  return std::any_of(tp.moves.begin(), tp.moves.end(),
                     [&](const Move& m) { return m.kind != mkRapid && m.z < floor; });
}

ShankCheck checkShankClearance(const Toolpath& tp, std::shared_ptr<const HeightGrid> stock,
                               double top, const Rect& material) {
  ShankCheck result;
  if (!cutsBelowReach(tp, top)) return result;
  // Tested after the depth gate, so a toolpath that never cuts below its reach returns the zero
  // result instead of throwing.
  if (!toolpathCoordinatesUsable(tp))
    throw ValueError("Shank check: toolpath \"" + tp.name +
                     "\" has a coordinate that is not a usable number");
  const Tool& tool = *tp.tool;
  const double r = toolRadius(tool), R = shankRadius(tool), reach = toolReach(tool);
  // Stamping lowers cells, so the caller's shared grid must be copied; an empty one is treated
  // like none.
  HeightGridRef grid = stock && stock->w > 0 && stock->h > 0 ? cloneHeightGrid(*stock)
                                                             : flatShankGrid(tp, top, r, R);
  const double cell = grid->cell;
  const ShankRings rings = shankRings(r, R, cell);
  result.narrowShank = rings.narrowShank;
  std::vector<Vec2> offsets;
  for (double radius : rings.radii)
    for (int k = 0; k < 16; ++k) offsets.push_back(pointOnCircle({0, 0}, radius, k * kPi / 8));
  const double widest = *std::max_element(rings.radii.begin(), rings.radii.end());

  // The step must be the one the profile was built with, since the model finds entries by distance
  // divided by step.
  StockModel model = newStockModel(grid, toolProfile(tool, kShankProfileStep), kShankProfileStep);
  const double spacing = r <= 1 ? std::max(r, cell) : std::max(cell, 1.0);
  const double chord = r <= 1 ? std::min(0.25 * spacing, 0.05) : 0.05;
  // The slack keeps rounding from dropping samples whose widest ring just touches the material.
  const Rect reachBox = grownRect(material, widest * (1 + 1e-9) + 1e-6);
  Vec3 p0 = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, chord)) {
    const Vec3 p1 = moveEnd(m);
    if (m.kind == mkRapid) {
      p0 = p1;
      continue;
    }
    // Height changes linearly along a piece, so if its lower end is shallow enough no sample on it
    // can count.
    if (top - kShankMargin > std::min(p0.z, p1.z) + reach) {
      SampleWalk walk = sampleWalk(p0, p1, spacing, reachBox);
      for (std::int64_t i = walk.first; i <= walk.last; ++i) {
        const Vec3 p = walk.at(i);
        const double flutesTop = p.z + reach;
        if (!(flutesTop < top - kShankMargin)) continue;
        bool rubs = false;
        for (Vec2 offset : offsets) {
          double v = standingStockHeight(grid.get(), material, top, Vec2{p.x, p.y} + offset);
          // With top 0, reach 10 and the tip at -12 the flutes end at -2; a wall at 0 exceeds
          // -1.95 and gives a depth of 2.
          if (!(v > flutesTop + kShankMargin)) continue;
          rubs = true;
          if (v - flutesTop > result.worstDepth) {
            result.worstDepth = v - flutesTop;
            result.x = p.x, result.y = p.y, result.z = p.z;
          }
        }
        // Adds at most one per sample, however many ring points hit.
        result.rubCount += rubs;
      }
    }
    // Later moves see the walls this one leaves.
    stampSegment(model, p0, p1);
    p0 = p1;
  }
  return result;
}

std::string shankWarningText(const Toolpath& tp, const LengthFormatter& format) {
  if (!tp.tool || tp.shankCheck.rubCount == 0) return {};
  const Tool& tool = *tp.tool;
  return "The " + format(2 * shankRadius(tool)) + " shank " +
         (tp.shankCheck.narrowShank ? "rubs" : "hits") + " the material: the tool reaches only " +
         format(toolReach(tool)) + " below its shank (flute length" +
         (tool.neckLength > 0 ? " and neck" : "") + ") and this toolpath cuts up to " +
         format(tp.shankCheck.worstDepth) +
         " deeper than that next to standing material. Clear the material around it first (a "
         "wider cut with a larger tool), cut shallower, or use a tool with longer flutes or a "
         "relieved neck.";
}

void analyseToolReach(const Toolpath& toolpath, std::shared_ptr<const HeightGrid> grid, double topZ,
                      const Rect& stockRect, ReachResult& result) {
  // Cleared first, so a throw from the check leaves zeros and not an earlier result.
  result = {};
  result = checkShankClearance(toolpath, std::move(grid), topZ, stockRect);
}

}  // namespace torlen
