/*
 * Builds the height field of a strip between two rails by stretching section profiles across it.
 * The rails are flattened and joined into a region, whose covered cells are then visited one by
 * one. Each cell's distances to the two rails give its place across the section, and with several
 * sections its place along the rails picks the two neighbours to blend. The rails must be brought
 * into the same direction before the region and the rail indexes are built.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "geometry/raster/raster.h"
#include "relief/builders/builders_steps.h"
#include "relief/new_component.h"
#include "relief/relief_json.h"

namespace torlen {

ComponentRef newSweepComponent(Relief& relief, const Path& rail1, const Path& rail2,
                               std::span<const Path> sections, const SweepOptions& options,
                               std::string name) {
  const double cell = relief.cell;
  const Path rails[2] = {rail1, rail2};
  nlohmann::ordered_json record = {{"scaleWithWidth", options.scaleWithWidth},
                                   {"sharpCorners", options.sharpCorners},
                                   {"baseHeight", options.baseHeight},
                                   {"rails", pathsToJson(rails)},
                                   {"section", pathsToJson(sections)}};
  // Moves name and record out, so it may run only once; each path through the function returns
  // straight from it.
  const auto finish = [&](HeightGridRef grid, std::vector<std::uint8_t> mask, std::int64_t x0,
                          std::int64_t y0) {
    return placeBuiltComponent(relief, std::move(name), "sweep", std::move(record), std::move(grid),
                               std::move(mask), x0, y0, options.baseHeight);
  };

  std::vector<SectionProfile> profiles;
  for (const Path& section : sections) {
    SectionProfile s = sectionProfile(section, 512);
    if (s.width > 1e-9) profiles.push_back(std::move(s));
  }
  const auto m = static_cast<std::int64_t>(profiles.size());
  Polyline p1 = flattenPath(rail1, 0.25 * cell);
  Polyline p2 = flattenPath(rail2, 0.25 * cell);
  if (p1.size() < 2 || p2.size() < 2 || m == 0) return finish(nullptr, {}, 0, 0);

  const bool bothClosed = rail1.closed && rail2.closed;
  PolygonSet region;
  if (bothClosed) {
    region = pathsToPolygons(rails, 0.25 * cell);
  } else {
    // Open rails drawn in opposite directions would make the ring cross itself. Rails (0, 0) to
    // (10, 0) and (10, 4) to (0, 4) give same about 21.5 and crossed 8, so p2 is reversed.
    const double same = length(p1.front() - p2.front()) + length(p1.back() - p2.back());
    const double crossed = length(p1.front() - p2.back()) + length(p1.back() - p2.front());
    if (same > crossed) std::reverse(p2.begin(), p2.end());
    Polyline ring = p1;
    ring.insert(ring.end(), p2.rbegin(), p2.rend());
    region = unionPolygons({ring}, frNonZero, kClipScale);
  }
  if (region.empty()) return finish(nullptr, {}, 0, 0);

  const Rect b = polylinesBounds(region);
  const CellWindow win = cellWindow(
      relief, {b.minX - 2 * cell, b.minY - 2 * cell, b.maxX + 2 * cell, b.maxY + 2 * cell});
  ByteGrid coverage = newByteGrid(win.w, win.h, win.origin + Vec2{0.5 * cell, 0.5 * cell}, cell);
  fillPolygonsInGrid(region, coverage, 1, false);

  // Only a blend of several sections needs a place along the rails, and between two closed rails
  // it is read from r1 alone.
  const bool lengths = m > 1;
  const RailIndex r1 = newRailIndex(p1, rail1.closed, options.sharpCorners, cell, lengths);
  const RailIndex r2 =
      newRailIndex(p2, rail2.closed, options.sharpCorners, cell, lengths && !bothClosed);
  // Between closed rails the last section blends back into the first: with 3 sections a = 0.9
  // gives t = 2.7, so k = 2, k2 = 0 and s = 0.7.
  const std::int64_t span = bothClosed ? m : m - 1;

  HeightGridRef grid = newHeightGrid(win.w, win.h, win.origin, cell, 0);
  std::vector<std::uint8_t> mask(coverage.cells.size(), 0);
  for (std::int64_t j = 0; j < win.h; ++j) {
    for (std::int64_t i = 0; i < win.w; ++i) {
      const auto at = static_cast<std::size_t>(i + j * win.w);
      if (coverage.cells[at] == 0) continue;
      const Vec2 q = win.origin + Vec2{(static_cast<double>(i) + 0.5) * cell,
                                       (static_cast<double>(j) + 0.5) * cell};
      const GridHit h1 = railNearest(r1, q);
      const GridHit h2 = railNearest(r2, q);
      const double d1 = railDistanceOf(r1, q, h1);
      const double d2 = railDistanceOf(r2, q, h2);
      const double u = d1 + d2;
      // Where the rails meet both distances vanish and f would divide by zero; such a cell stays
      // masked out.
      if (!(u > 1e-9)) continue;
      mask[at] = 1;
      const double f = d1 / u;
      const auto height = [&](const SectionProfile& s) {
        const double h = sampleProfile(s.samples, f);
        return options.scaleWithWidth ? h * u / s.width : h;
      };
      double h = 0;
      if (m == 1) {
        h = height(profiles[0]);
      } else {
        // The weights are crossed so that the nearer rail counts more: d1 = 1 and d2 = 3 take
        // three quarters from r1.
        const double a =
            bothClosed ? railParameterOf(r1, q, h1)
                       : (railParameterOf(r2, q, h2) * d1 + railParameterOf(r1, q, h1) * d2) / u;
        const double e = static_cast<double>(span);
        const double t = std::clamp(a * e, 0.0, e);
        // At t = e the floor would step past the last interval; the cap gives s = 1 there, the end
        // section in full.
        const std::int64_t k = std::min(span - 1, static_cast<std::int64_t>(std::floor(t)));
        const std::int64_t k2 = (k + 1) % m;
        const double s = t - static_cast<double>(k);
        h = (1 - s) * height(profiles[static_cast<std::size_t>(k)]) +
            s * height(profiles[static_cast<std::size_t>(k2)]);
      }
      grid->data[at] = static_cast<float>(h);
    }
  }
  return finish(std::move(grid), std::move(mask), win.x0, win.y0);
}

}  // namespace torlen
