/*
 * Sweeps one cross section along a drive curve into a height field. The flattened drive is widened
 * by half the section's width into a region, with mitre wedges added for sharp corners, and the
 * region is rasterised at the cell centres. For a covered cell, the distance to the nearest rail
 * segment and the side it lies on select a height from the section's samples. A closed drive is
 * first turned anticlockwise, because its inside then serves as its left side.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "geometry/raster/raster.h"
#include "relief/builders/builders_steps.h"
#include "relief/new_component.h"
#include "relief/relief_json.h"

namespace torlen {

// A wedge is a quadrilateral: the corner, its offsets along the two outer normals, and the mitre
// tip between them. For a 90 degree turn cosHalf is 0.707, which puts the tip 1.414 times the
// distance away.
PolygonSet cornerWedges(const RailIndex& rail, double distance) {
  PolygonSet wedges;
  const auto n = static_cast<std::int64_t>(rail.points.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const RailCorner c = railCorner(rail, i);
    if (!c.corner) continue;
    const Vec2 v = rail.points[static_cast<std::size_t>(i)];
    // The outside of a left turn is on the right.
    const bool left = cross(c.in, c.out) > 0;
    const Vec2 nin = left ? rightNormal(c.in) : leftNormal(c.in);
    const Vec2 nout = left ? rightNormal(c.out) : leftNormal(c.out);
    const Vec2 sum = nin + nout;
    const double len = length(sum);
    const Vec2 bisector = len > 1e-9 ? sum / len : Vec2{};
    double cosHalf = dot(bisector, nin);
    // Keeps the division below finite. Corners turn by at most 150 degrees, where the cosine is
    // still about 0.26.
    if (!(cosHalf > 0.001)) cosHalf = 0.001;
    Polyline wedge = {v, v + distance * nin, v + (distance / cosHalf) * bisector,
                      v + distance * nout};
    // With one orientation for all wedges, overlapping ones add up under the non-zero rule instead
    // of cancelling.
    if (!isCounterClockwise(wedge)) std::reverse(wedge.begin(), wedge.end());
    wedges.push_back(std::move(wedge));
  }
  return wedges;
}

// A null grid asks for the empty field; the mask, cell offset and base height are then unused, but
// the record is stored all the same.
ComponentRef placeBuiltComponent(Relief& relief, std::string name, std::string kind,
                                 nlohmann::ordered_json record, HeightGridRef grid,
                                 std::vector<std::uint8_t> mask, std::int64_t x0, std::int64_t y0,
                                 double baseHeight) {
  ComponentRef c = newComponent(relief, std::move(name), std::move(kind));
  c->params.set(std::move(record));
  if (grid) {
    placeComponentGrid(*c, std::move(grid), std::move(mask), x0, y0, baseHeight);
  } else {
    placeEmptyField(*c, relief);
  }
  return c;
}

ComponentRef newExtrudeComponent(Relief& relief, const Path& drive, const Path& section,
                                 const ExtrudeOptions& options, std::string name) {
  const double cell = relief.cell;
  nlohmann::ordered_json record = {{"sharpCorners", options.sharpCorners},
                                   {"baseHeight", options.baseHeight},
                                   {"drive", shapePathToJson(drive)},
                                   {"section", shapePathToJson(section)}};
  // Moves the name and the record out, so it may run only once; each path through the function
  // returns its result directly.
  const auto finish = [&](HeightGridRef grid, std::vector<std::uint8_t> mask, std::int64_t x0,
                          std::int64_t y0) {
    return placeBuiltComponent(relief, std::move(name), "extrude", std::move(record),
                               std::move(grid), std::move(mask), x0, y0, options.baseHeight);
  };

  const SectionProfile s = sectionProfile(section, 512);
  const double half = s.width * 0.5;
  Polyline p = flattenPath(drive, 0.25 * cell);
  // The negated test also catches a NaN width, and it keeps the division by s.width further down
  // away from zero.
  if (p.size() < 2 || !(half > 1e-9)) return finish(nullptr, {}, 0, 0);

  PolygonSet region;
  if (drive.closed) {
    if (!isCounterClockwise(p)) std::reverse(p.begin(), p.end());
    const PolygonSet ring = {p};
    PolygonSet band = offsetPolygons(ring, half, 0.25 * cell, jkRound, {});
    for (Polyline inner : offsetPolygons(ring, -half, 0.25 * cell, jkRound, {})) {
      // Reversed, the inner outline winds against the outer one, so the two cancel to zero inside
      // it and the union leaves a hole. A drive too narrow for the inward offset gives no inner
      // outline and is filled.
      std::reverse(inner.begin(), inner.end());
      band.push_back(std::move(inner));
    }
    region = unionPolygons(band, frNonZero, kClipScale);
  } else {
    region = strokeOutline(p, half, 0.25 * cell);
  }
  // Built from the points after any reversal, so segment directions agree with the side test.
  // Lengths are not needed, as the height does not depend on the position along the drive.
  const RailIndex rail = newRailIndex(p, drive.closed, options.sharpCorners, cell, false);
  if (options.sharpCorners && !region.empty()) {
    region =
        unionPolygonSets(region, unionPolygons(cornerWedges(rail, half), frNonZero, kClipScale));
  }
  if (region.empty()) return finish(nullptr, {}, 0, 0);

  const Rect b = polylinesBounds(region);
  // Two spare cells on each side leave a border around the region.
  const CellWindow win = cellWindow(
      relief, {b.minX - 2 * cell, b.minY - 2 * cell, b.maxX + 2 * cell, b.maxY + 2 * cell});
  // The origin is moved by half a cell so that the samples fall on cell centres, the same points
  // as q below.
  ByteGrid coverage = newByteGrid(win.w, win.h, win.origin + Vec2{0.5 * cell, 0.5 * cell}, cell);
  fillPolygonsInGrid(region, coverage, 1, false);
  // The closed drive's inside at the same sample points: its left side, as it runs anticlockwise.
  ByteGrid insideDrive;
  if (drive.closed) {
    insideDrive = newByteGrid(win.w, win.h, coverage.origin, cell);
    fillPolygonsInGrid(std::span<const Polyline>(&p, 1), insideDrive, 1, false);
  }

  HeightGridRef grid = newHeightGrid(win.w, win.h, win.origin, cell, 0);
  std::vector<std::uint8_t> mask(coverage.cells.size(), 0);
  for (std::int64_t j = 0; j < win.h; ++j) {
    for (std::int64_t i = 0; i < win.w; ++i) {
      const auto at = static_cast<std::size_t>(i + j * win.w);
      if (coverage.cells[at] == 0) continue;
      const Vec2 q = win.origin + Vec2{(static_cast<double>(i) + 0.5) * cell,
                                       (static_cast<double>(j) + 0.5) * cell};
      const GridHit hit = railNearest(rail, q);
      if (hit.edge < 0) continue;
      const double d = railDistanceOf(rail, q, hit);
      // One cell of slack covers the difference between the polygon outline and the measured
      // distance; such cells take the section's edge height through the min below.
      if (d > cell + half) continue;
      mask[at] = 1;
      double side = 1;
      if (drive.closed) {
        if (insideDrive.cells[at] != 0) side = -1;
      } else {
        // A cross product of zero or more puts the point on the left of the segment. This relies
        // on railNearest naming a segment by its forward number, although an open rail is indexed
        // out and back.
        const auto [a, e] = gridSegment(rail.grid, hit.edge);
        if ((e.x - a.x) * (q.y - a.y) - (e.y - a.y) * (q.x - a.x) >= 0) side = -1;
      }
      // The left side falls below 0.5, towards low X: with width 10 and d = 2, a left cell reads
      // the section at 0.3 and a right one at 0.7. The base height is not added here but handed on
      // by finish.
      grid->data[at] =
          static_cast<float>(sampleProfile(s.samples, side * std::min(d, half) / s.width + 0.5));
    }
  }
  return finish(std::move(grid), std::move(mask), win.x0, win.y0);
}

}  // namespace torlen
