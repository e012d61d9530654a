/*
 * Carves a picture as grooves whose depth follows its darkness along a pattern of lines. The
 * region, its row index, the tone grid and the depth table are prepared first, since the groove
 * walk reads them at its samples. The number of lines is checked before they are made, and the
 * sampling step is widened when the estimated samples are too many. The walk then cuts the lines
 * into grooves of 3D points, which are finally joined by plunges, feeds and rapids.
 */
#include "toolpaths/photovcarve/photo_vcarve.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/cutorder/straight_runs.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/photovcarve/photo_depths.h"
#include "toolpaths/photovcarve/photo_lines.h"
#include "toolpaths/photovcarve/photo_region.h"
#include "toolpaths/photovcarve/tone_map.h"
#include "toolpaths/pocket/ring_start.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kPhotoSampleCap = 2e7;
constexpr double kLightDepth = 0.02;  // shallower than this lifts out with liftLight
constexpr std::size_t kSimplifyStretch = 16384;

[[noreturn]] void photoFail(const std::string& text) { throw ValueError("Photo V-Carve: " + text); }

bool finitePlacement(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

PolygonSet photoRegion(const PhotoSource& source, std::span<const Path> paths,
                       const PhotoVCarveParams& params, double tol) {
  Vec2 o = source.origin, s = source.size;
  PolygonSet rect = {{o, {o.x + s.x, o.y}, o + s, {o.x, o.y + s.y}}};
  // Selected vectors are the lines to carve, so they do not also bound the region.
  if (!params.useBoundary || params.lines == plSelectedVectors) return rect;
  std::vector<Path> closed;
  for (const Path& p : paths)
    if (p.closed) closed.push_back(p);
  // Without a closed path the whole picture is carved; closed paths that miss the picture leave
  // the region empty instead.
  if (closed.empty()) return rect;
  return intersectPolygons(rect, pathsToPolygons(closed, tol));
}

// The lines the pattern lays over the bounds (grown by the wave's swing), before they are made:
// ValueError naming the setting past kMaxPhotoLines.
void checkPhotoLineCount(const Rect& bounds, const PhotoVCarveParams& params, double spacing) {
  // Estimates from the diagonal, so the count holds for any angle: h = 50 and spacing 1 give 101
  // rows.
  auto lineCount = [&](double grow) {
    double h = 0.5 * std::hypot(bounds.maxX - bounds.minX + 2 * grow,
                                bounds.maxY - bounds.minY + 2 * grow);
    switch (params.lines) {
      case plRaster:
      case plWave:
        return 2 * h / spacing + 1;
      case plHatch:
        return 2 * (2 * h / spacing + 1);
      case plCircles:
        return (h + spacing / 2) / spacing;
      case plSpiral:
        return (h + spacing) / spacing;  // its turns
      default:
        return 1.0;
    }
  };
  double grow = params.lines == plWave ? std::abs(params.waveAmplitude) : 0;
  // Negated so that a count that is not a number fails too.
  if (lineCount(grow) <= kMaxPhotoLines) return;
  // The wave is blamed only when the same rows would fit without its swing.
  bool byWave = grow > 0 && lineCount(0) <= kMaxPhotoLines;
  photoFail(std::string(byWave ? "Wave amplitude" : "Spacing") + " asks for more than " +
            std::to_string(static_cast<std::int64_t>(kMaxPhotoLines)) + " lines");
}

// The grooves along the lines: the inside stretches, each end moved onto the boundary; with
// lifting, also cut where the depth falls below kLightDepth.
class GrooveWalk {
 public:
  // The index, tones and table are held by reference and must outlive the walk.
  GrooveWalk(const RowIndex& index, const ToneGrid& tones, const DepthTable& table, double z0,
             bool lifting, double tol)
      : index_(index), tones_(tones), table_(table), z0_(z0), lifting_(lifting), tol_(tol) {}

  void walk(const Polyline& line) {
    bool prevInside = false;
    Vec2 prev;
    for (std::size_t j = 0; j < line.size(); ++j) {
      Vec2 p = line[j];
      bool inside = rowIndexContains(index_, p);
      if (inside) {
        // The inside point goes first: here that is p, on leaving it is prev. A line that starts
        // inside has no earlier point and needs no crossing.
        if (!prevInside && j > 0) addUnlessLight(boundaryCrossing(index_, p, prev));
        double d = depthAt(p);
        // A light sample ends the groove but still counts as inside, so the next dark one starts a
        // new groove without a boundary point.
        if (lifting_ && d < kLightDepth)
          endGroove();
        else
          groove_.push_back({p.x, p.y, z0_ - d});
      } else if (prevInside) {
        addUnlessLight(boundaryCrossing(index_, prev, p));
        endGroove();
      }
      prev = p;
      prevInside = inside;
    }
    endGroove();
  }

  std::vector<std::vector<Vec3>>& grooves() { return grooves_; }

 private:
  double depthAt(Vec2 p) const { return depthFromTable(table_, sampleTone(tones_, p)); }

  // Boundary points obey the same light limit as samples, so a groove does not start or end on one
  // too shallow to carve.
  void addUnlessLight(Vec2 p) {
    double d = depthAt(p);
    if (!(lifting_ && d < kLightDepth)) groove_.push_back({p.x, p.y, z0_ - d});
  }

  // Douglas-Peucker splits a groove that winds round many turns (a spiral's) about one turn at a
  // time, which costs the points times the turns; stretches of kSimplifyStretch points, whose
  // ends are kept, bound that cost and keep every point within the tolerance all the same.
  void endGroove() {
    // A lone point is no cut and is dropped, such as a boundary point followed at once by a light
    // sample. Stored grooves therefore have a front and a back.
    if (groove_.size() > 1) {
      std::vector<Vec3> out;
      std::span<const Vec3> all = groove_;
      for (std::size_t from = 0; from + 1 < all.size(); from += kSimplifyStretch) {
        // Neighbouring stretches share one point: 20000 points are taken as 0 .. 16384 and 16384
        // .. 19999, and the second copy of the shared point is skipped on joining.
        std::size_t count = std::min(kSimplifyStretch + 1, all.size() - from);
        std::vector<Vec3> part = simplifyPolyline3d(all.subspan(from, count), tol_);
        out.insert(out.end(), part.begin() + (out.empty() ? 0 : 1), part.end());
      }
      grooves_.push_back(std::move(out));
    }
    groove_.clear();
  }

  const RowIndex& index_;
  const ToneGrid& tones_;
  const DepthTable& table_;
  double z0_;
  bool lifting_;
  double tol_;
  std::vector<Vec3> groove_;  // reused: its storage outlives each groove
  std::vector<std::vector<Vec3>> grooves_;
};

// Nearest first from home, each groove reversed when its far end is the nearer.
void orderGroovesNearest(std::vector<std::vector<Vec3>>& grooves, Vec2 home) {
  std::vector<std::vector<Vec3>> out;
  out.reserve(grooves.size());
  std::vector<bool> taken(grooves.size(), false);
  Vec2 at = home;
  auto dist2 = [&](const Vec3& p) {
    return (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
  };
  for (std::size_t n = 0; n < grooves.size(); ++n) {
    std::size_t best = 0;
    bool found = false, reverse = false;
    double bestD = 0;
    for (std::size_t i = 0; i < grooves.size(); ++i) {
      if (taken[i]) continue;
      double a = dist2(grooves[i].front()), b = dist2(grooves[i].back());
      // found admits the first candidate, which could not beat a bestD of 0. Strict comparisons
      // keep the earlier groove and its own direction on a tie.
      if (!found || a < bestD) best = i, bestD = a, reverse = false, found = true;
      if (b < bestD) best = i, bestD = b, reverse = true;
    }
    taken[best] = true;
    std::vector<Vec3>& g = grooves[best];
    if (reverse) std::reverse(g.begin(), g.end());
    // Read after the reversal, when back() is the end the cut finishes at, and before the groove
    // is moved away.
    at = {g.back().x, g.back().y};
    out.push_back(std::move(g));
  }
  grooves = std::move(out);
}

}  // namespace

ToolpathPtr generatePhotoVCarve(const PhotoSource& source, std::span<const Path> paths,
                                const std::shared_ptr<Tool>& tool, const PhotoVCarveParams& params,
                                const CutSetup& setup, const std::string& name) {
  ToolpathPtr tp = newOperationToolpath(name, "Photo V-Carve", tool, setup);
  // A placement that is not finite has no size to carve, as one of 0 has none.
  if (!(source.size.x > 0 && source.size.y > 0) || source.width <= 0 || source.height <= 0 ||
      !finitePlacement(source.origin) || !finitePlacement(source.size))
    return tp;
  checkPicturePixels(source, "Photo V-Carve");
  // Tested ahead of the line count, where a NaN swing would fail the limit and be reported as the
  // spacing.
  if (params.lines == plWave && !std::isfinite(params.waveAmplitude))
    photoFail("Wave amplitude is not a number");
  // A NaN tolerance fails the comparison and becomes 0.001 as well.
  double tol = setup.tolerance >= 0.001 ? setup.tolerance : 0.001;

  PolygonSet region = photoRegion(source, paths, params, tol);
  if (region.empty()) return tp;
  tp->linkRegion = region;
  RowIndex index = buildRowIndex(region);
  Rect bounds = polylinesBounds(region);

  ToneGrid tones = photoToneMap(source, params);
  DepthTable table = buildDepthTable(*tool, params);
  double spacing = photoLineSpacing(*tool, params);
  checkPhotoLineCount(bounds, params, spacing);

  double pixel = std::min(source.size.y / static_cast<double>(source.height),
                          source.size.x / static_cast<double>(source.width));
  // One sample a pixel, held between an eighth and a half of the spacing: pixels of 0.05 mm at
  // spacing 0.8 are sampled every 0.1 mm.
  double q = std::clamp(pixel, spacing / 8, spacing / 2);
  double grow = params.lines == plWave ? std::abs(params.waveAmplitude) : 0;
  double area = (bounds.maxX - bounds.minX + 2 * grow) * (bounds.maxY - bounds.minY + 2 * grow);
  // Rings and the spiral cover the circle about the bounds, out past their half diagonal.
  if (params.lines == plCircles || params.lines == plSpiral) {
    double reach = 0.5 * std::hypot(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY) + spacing;
    area = std::numbers::pi * reach * reach;
  }
  // Area over spacing is roughly the total length of the lines, and hatching lays it twice.
  double samples = area / spacing * (params.lines == plHatch ? 2 : 1) / q;
  // May take q past half the spacing: 1000 x 1000 mm at spacing 0.1 and q 0.0125 asks for 8e8
  // samples, so q grows 40 times to 0.5 mm.
  if (samples > kPhotoSampleCap) q *= samples / kPhotoSampleCap;
  double step = std::max(q, 0.01);

  std::vector<Polyline> lines;
  PhotoWave noWave;
  switch (params.lines) {
    case plRaster:
      parallelLines(bounds, params.angle, spacing, step, noWave, 0, params.bidirectional, lines);
      break;
    case plHatch: {
      std::int64_t made = parallelLines(bounds, params.angle, spacing, step, noWave, 0,
                                        params.bidirectional, lines);
      // Starting from made continues the alternation of the first set.
      parallelLines(bounds, params.angle + 90, spacing, step, noWave, made, params.bidirectional,
                    lines);
      break;
    }
    case plWave:
      parallelLines(bounds, params.angle, spacing, step, {params.waveAmplitude, params.waveLength},
                    0, params.bidirectional, lines);
      break;
    case plCircles:
      ringLines(bounds, spacing, step, lines);
      break;
    case plSpiral:
      spiralLine(bounds, spacing, step, lines);
      break;
    case plSelectedVectors:
      vectorLines(paths, step, tol, lines);
      break;
  }

  // Depths count down from this carved surface, not from the material top.
  double z0 = setup.topZ - params.startDepth;
  // The low travel height is used only if it does not exceed the safe Z. It can lie inside the
  // material: topZ 0, startDepth 2 and retract 1 travel at -1, hence the region test before each
  // link.
  double travel =
      params.retract > 0 && (setup.safeZ >= z0 + params.retract || std::isnan(setup.safeZ))
          ? z0 + params.retract
          : setup.safeZ;
  // When even the shallow depth reaches kLightDepth, no sample can be too light and the test is
  // switched off.
  bool lifting = params.liftLight && photoDepthRange(params).first < kLightDepth;

  GrooveWalk walk(index, tones, table, z0, lifting, tol);
  for (const Polyline& line : lines) walk.walk(line);
  // Frees the sampled points, which can run to millions, before the moves are built.
  lines = {};
  std::vector<std::vector<Vec3>>& grooves = walk.grooves();
  // The other patterns keep the order in which their lines were laid.
  if (params.lines == plSelectedVectors && grooves.size() > 1)
    orderGroovesNearest(grooves, {setup.homeX, setup.homeY});

  // end holds no position until a groove has been cut, so the first approach goes over at the safe
  // Z.
  bool first = true;
  Vec2 end;
  for (const std::vector<Vec3>& g : grooves) {
    Vec3 p0 = g.front();
    // Below the material top a straight travel is clear only inside the carved region.
    if (first || !(travel >= setup.topZ || segmentInsideRegion(region, end, {p0.x, p0.y})))
      travelAtSafeZ(*tp, p0.x, p0.y);
    else
      addRapid(*tp, p0.x, p0.y, travel);
    first = false;
    addPlunge(*tp, p0, 0);
    for (std::size_t i = 1; i < g.size(); ++i) addFeed(*tp, g[i], 0);
    // Rises straight up over the groove's end, so the next link starts at the travel height.
    addRapid(*tp, g.back().x, g.back().y, travel);
    end = {g.back().x, g.back().y};
  }
  // The last groove leaves the tool at the travel height, which may be below the material top.
  if (!tp->moves.empty()) addRapid(*tp, end.x, end.y, setup.safeZ);
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
