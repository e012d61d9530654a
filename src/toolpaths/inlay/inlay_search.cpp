/*
 * Searches for inlay settings that make the two halves fit, and measures how alike two outlines
 * are. searchInlaySettings takes starting values from suggestInlayParams and passes each setting
 * to tryInlaySetting, which overwrites the shared result; the fit recorded there steers the next
 * step. If the first candidate is a cone, only that tool is used and its gaps and depth are
 * adjusted round by round. Otherwise the candidates are tried in order over lists of side gaps.
 */
#include <algorithm>
#include <cmath>

#include "geometry/exact/medial_axis.h"
#include "geometry/polygon/polygon_ops.h"
#include "geometry/polygon/polyline.h"
#include "toolpaths/generators/islands.h"
#include "toolpaths/inlay/inlay.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {

// The largest inscribed circle is centred on the medial axis, so the greatest node radius is
// taken. Sample spacing follows the total outline length within limits: a length of 2000 gives
// 0.25.
double maxInscribedRadius(std::span<const Polyline> polygons) {
  if (polygons.empty()) return 0;
  double total = 0;
  for (const Polyline& p : polygons) total += polylineLength(p, true);
  const double spacing = std::clamp(total / 8000, 0.05, 0.5);
  const MedialGraph graph = medialAxis(polygons, spacing, 12.0, 3);
  double best = 0;
  for (const MedialNode& n : graph.nodes)
    if (n.radius > best) best = n.radius;  // NaN compares false
  return best;
}

InlayParams suggestInlayParams(std::span<const Polyline> polygons, const Tool& tool,
                               const InlayParams& base) {
  InlayParams p = base;
  if (isConeTool(&tool)) {
    const double t = std::tan(halfAngle(tool));
    // The negated tests here and below also catch NaN, which would slip through a plain <= 0.
    if (!(p.sideGap > 0)) p.sideGap = 0.1;
    if (!(p.bottomGap > 0)) p.bottomGap = 0.5;
    if (p.surfaceGap < 1) p.surfaceGap = 2;
    // Depth at which the cone fills the widest circle, plus the bottom gap: radius 5, zero tip,
    // tangent 1 and gap 0.5 give 5.5. The result is then held between 1 and 6, with NaN becoming
    // 6.
    double d = (maxInscribedRadius(polygons) - tool.tipDiameter / 2) / t + p.bottomGap;
    if (!(d < 6)) d = 6;
    if (d < 1) d = 1;
    double limit = coneDepthAtFullWidth(tool) + p.bottomGap - p.surfaceGap - 0.2;
    // If the cone is too short, the surface gap gives way first, down to 1, and only then the
    // depth, down to 0.5. With full-width depth 6, bottom gap 0.5, surface gap 2 and d 5.5, the
    // limit is 4.3; the gap drops to 1, the limit rises to 5.3 and d becomes 5.3.
    if (limit < d) {
      const double gap = p.surfaceGap - (d - limit);
      p.surfaceGap = std::isnan(gap) ? 1 : std::max(1.0, gap);
      limit = coneDepthAtFullWidth(tool) + p.bottomGap - p.surfaceGap - 0.2;
      d = (std::isnan(limit) || d <= limit) ? std::max(0.5, d) : std::max(0.5, limit);
    }
    p.depth = d;
    const double minStep = (p.surfaceGap + p.sideGap / t) * 2 * t + 2;
    if (!std::isnan(minStep)) p.stepWidth = std::max(p.stepWidth, minStep);
  } else {
    if (!(p.depth > 0)) p.depth = 4;
    if (!(p.bottomGap > 0)) p.bottomGap = 0.5;
    p.stepHeight = 0;
    p.stepWidth = std::max(p.stepWidth, tool.diameter + 2);
  }
  return p;
}

// Runs the check on the coarse cell first and repeats it with cell 0 only if that fits, so success
// needs both. The result is overwritten on failure too, because the search reads the failed fit.
bool tryInlaySetting(InlaySearchResult& result, std::int64_t candidateIndex,
                     const InlayParams& params, const InlaySearchJob& job) {
  ++result.tries;
  const std::shared_ptr<Tool>& tool = job.candidates[static_cast<std::size_t>(candidateIndex)];
  InlayFitResult fit;
  checkInlayFit(job.paths, tool, job.clearance, params, job.setup, job.coarseCell, fit);
  if (fit.valid && fit.fits)
    checkInlayFit(job.paths, tool, job.clearance, params, job.setup, 0, fit);
  result.fit = std::move(fit);
  result.candidateIndex = candidateIndex;
  result.params = params;
  result.found = result.fit.valid && result.fit.fits;
  return result.found;
}

void searchInlaySettings(std::span<const Path> paths,
                         std::span<const std::shared_ptr<Tool>> candidates,
                         const std::shared_ptr<Tool>& clearance, const InlayParams& base,
                         const CutSetup& setup, std::int64_t maxTries, InlaySearchResult& out) {
  resetInlaySearchResult(out);
  const PolygonSet polygons = closedPathsToPolygons(paths, setup.tolerance);
  if (polygons.empty() || candidates.empty() || !candidates[0]) return;
  InlaySearchJob job;
  job.paths.assign(paths.begin(), paths.end());
  job.candidates.assign(candidates.begin(), candidates.end());
  job.clearance = clearance;
  job.setup = setup;
  const Rect box = polylinesBounds(polygons);
  // The coarse cell scales with the longer side of the shape: 100 gives 0.25.
  job.coarseCell = std::clamp(std::max(box.maxX - box.minX, box.maxY - box.minY) / 400, 0.05, 0.6);

  const Tool& first = *job.candidates[0];
  if (isConeTool(&first)) {
    InlayParams p = suggestInlayParams(polygons, first, base);
    // Each round changes one value according to how the last try failed. On giving up, the result
    // holds that last failed try.
    for (std::int64_t round = 0; round < maxTries; ++round) {
      if (tryInlaySetting(out, 0, p, job)) return;
      const InlayFitResult& fit = out.fit;
      if (!fit.valid) return;
      if (!fit.restsOnWalls) {
        p.bottomGap += 0.3;
      } else if (fit.backing <= 0.2) {
        // The surface gap grows only while the deeper male cut stays within the cone's full-width
        // depth. After that the depth shrinks, and the 0.8 test keeps it above 0.5.
        if (inlayMaleDepth(&first, p) + 0.5 <= coneDepthAtFullWidth(first))
          p.surfaceGap += 0.5;
        else if (p.depth > 0.8)
          p.depth -= 0.3;
        else
          return;
      } else {
        if (p.sideGap >= 0.5) return;
        p.sideGap = std::min(0.5, p.sideGap + 0.05);
      }
    }
    return;
  }

  std::vector<bool> usable(job.candidates.size(), true);
  // One try of candidate c with the side gap; true when the search is over.
  auto attempt = [&](std::size_t c, double gap, bool& dropped) {
    // Reaching the try limit also returns true, so the caller stops with the last result.
    if (out.tries >= maxTries) return true;
    InlayParams p = suggestInlayParams(polygons, *job.candidates[c], base);
    p.sideGap = gap;
    if (tryInlaySetting(out, static_cast<std::int64_t>(c), p, job)) return true;
    // Low coverage rules the tool out for both passes, so no further gaps are spent on it.
    if (out.fit.valid && out.fit.coverage < 0.95) {
      usable[c] = false;
      dropped = true;
    }
    return false;
  };
  // NaN needs its own test because std::max would return it when it comes first.
  const double firstGap = std::isnan(base.sideGap) ? 0.1 : std::max(base.sideGap, 0.1);
  for (std::size_t c = 0; c < job.candidates.size(); ++c) {
    if (!job.candidates[c]) usable[c] = false;
    if (!usable[c]) continue;
    for (double gap : {firstGap, 0.2, 0.3}) {
      bool dropped = false;
      if (attempt(c, gap, dropped)) return;
      if (dropped) break;
    }
  }
  for (std::size_t c = 0; c < job.candidates.size(); ++c) {
    if (!usable[c]) continue;
    const double r = toolRadius(*job.candidates[c]);
    // The second pass scales the gaps by tool radius. Radius 0.5 gives 0.25, 0.25, 0.375 and 0.5;
    // the first two are skipped as not above 0.3, the largest fixed gap of the first pass.
    for (double gap : {0.3 * r + 0.1, 0.5 * r, 0.75 * r, r}) {
      if (gap <= 0.300000001) continue;
      bool dropped = false;
      if (attempt(c, gap, dropped)) return;
      if (dropped) break;
    }
  }
}

// Lines up the lower-left box corners and returns the area covered by just one shape, as a share
// of the female area. Zero means identical and values above 1 are possible. The female area must
// be positive, which compareInlayShapes checks first.
double shapeDifference(std::span<const Polyline> female, const Rect& femaleBox, double femaleArea,
                       std::span<const Polyline> male) {
  const Rect box = polylinesBounds(male);
  const PolygonSet moved =
      translatePolylines(male, femaleBox.minX - box.minX, femaleBox.minY - box.minY);
  const PolygonSet diff = xorPolygons(PolygonSet(female.begin(), female.end()), moved);
  return polygonsArea(diff) / femaleArea;
}

InlayShapeMatch compareInlayShapes(std::span<const Polyline> female, std::span<const Polyline> male,
                                   double tolerance) {
  InlayShapeMatch match;
  match.femaleArea = polygonsArea(PolygonSet(female.begin(), female.end()));
  if (female.empty() || male.empty() || !(match.femaleArea > 1e-9)) {
    match.areaDiff = 1.0;
    return match;
  }
  const Rect box = polylinesBounds(female);
  const double d1 = shapeDifference(female, box, match.femaleArea, male);
  const double d2 = shapeDifference(female, box, match.femaleArea, mirrorPolylines(male));
  // A tie counts as not mirrored, so a symmetric shape is reported unmirrored.
  match.maleMirrored = d2 < d1;
  match.areaDiff = match.maleMirrored ? d2 : d1;
  match.sameShape = match.areaDiff <= tolerance;
  return match;
}

}  // namespace torlen
