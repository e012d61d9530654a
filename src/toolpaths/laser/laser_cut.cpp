/*
 * Builds the moves of a laser cut by way of chains. The outlines become a temporary toolpath,
 * which is cut into flat chains; the edits split these and mark their segments, ordering arranges
 * them, and the result is written out once per pass with rapids between burns. Power goes onto the
 * segments before the edits, since tabs may replace it. Wobble comes last because it rewrites
 * finished moves.
 */
#include "toolpaths/laser/laser_cut.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolpaths/generators/generators.h"
#include "toolpaths/laser/laser_chains.h"
#include "toolpaths/laser/laser_edits.h"
#include "toolpaths/laser/laser_order.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/profile/profile.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

bool isArcMove(MoveKind kind) { return kind == mkArcCW || kind == mkArcCCW; }

// Only the outline of the result counts, as its heights are lost when chains are made of it.
// Offset sides go through the Profile operation with equal cut and pass depth, to get one level,
// and on a copy of the tool, so that the shared one keeps its kind.
ToolpathPtr lineToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                         const LaserCutParams& params, const CutSetup& setup,
                         const std::string& name, std::span<const std::int64_t> ids) {
  if (params.side == csOnLine) {
    ToolpathPtr lines = newToolpath(name, "Laser Cut", tool);
    for (const Path& path : paths) {
      if (segmentCount(path) < 1) continue;
      Path cut = params.direction == cdConventional ? reversePath(path) : path;
      Vec2 first = firstPoint(cut);
      addRapid(*lines, first.x, first.y, 0);
      emitPathAtZ(*lines, cut, 0, setup.tolerance);
    }
    return lines;
  }
  ToolPtr cutter = cloneTool(*tool);
  cutter->kind = tkEndMill;
  ProfileParams profile = defaultProfileParams();
  profile.startDepth = 0;
  profile.cutDepth = 0.001;
  profile.passDepth = 0.001;
  profile.side = params.side;
  profile.direction = params.direction;
  profile.allowance = 0;
  profile.tabs.enabled = false;
  profile.ramp.kind = rkNone;
  profile.lead.kind = lkNone;
  return profileToolpath(paths, cutter, profile, setup, name, ids);
}

}  // namespace

Vec2 pointAlongMove(Vec3 start, const Move& move, double t) {
  if (!isArcMove(move.kind))
    return {start.x + t * (move.x - start.x), start.y + t * (move.y - start.y)};
  Vec2 r{start.x - move.cx, start.y - move.cy};
  double angle = std::atan2(r.y, r.x) + t * arcSweep(start, move);
  return pointOnCircle({move.cx, move.cy}, length(r), angle);
}

std::vector<Move> wobbleMoves(std::span<const Move> moves, Vec3 start, double step, double size) {
  // Step 0.8 and size 0.4 give a spacing of 0.025, so a burn 1 long becomes 40 feeds.
  double spacing = (std::isnan(size) ? step : std::min(step, size)) / 16;
  double radius = size / 2;
  auto pieces = [&](double d) { return std::max(1.0, std::ceil(d / spacing)); };
  // The count first, in floating point, so that no stored setting sizes the result unchecked.
  double count = 0;
  Vec3 cur = start;
  for (const Move& m : moves) {
    count += m.kind == mkRapid || !(m.power > 0) ? 1 : pieces(moveLength(cur, m));
    cur = moveEnd(m);
  }
  checkLaserMoveCount(count, "the wobble step and size");
  std::vector<Move> out;
  out.reserve(static_cast<std::size_t>(count));
  cur = start;
  double along = 0;
  for (const Move& m : moves) {
    if (m.kind == mkRapid || !(m.power > 0)) {
      out.push_back(m);
      cur = moveEnd(m);
      along = 0;
      continue;
    }
    double d = moveLength(cur, m);
    auto n = static_cast<std::int64_t>(pieces(d));
    for (std::int64_t i = 1; i <= n; ++i) {
      double t = static_cast<double>(i) / static_cast<double>(n);
      Vec2 p = pointAlongMove(cur, m, t);
      // The angle follows the distance burnt since the beam was last off, so the circle does not
      // jump where two burns meet. With step 0.8, 0.2 of travel is a quarter turn.
      double theta = (t * d + along) * 2 * std::numbers::pi / step;
      Move w;
      w.kind = mkFeed;
      w.x = p.x + radius * std::cos(theta);
      w.y = p.y + radius * std::sin(theta);
      w.z = m.z;
      w.feed = m.feed;
      w.power = m.power;
      out.push_back(w);
    }
    // Continue from the unwobbled end; the last sample lies a radius off the path.
    cur = moveEnd(m);
    along += d;
  }
  return out;
}

ToolpathPtr laserCutToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                             const LaserCutParams& params, const CutSetup& setup,
                             const std::string& name, std::span<const std::int64_t> ids) {
  ToolpathPtr lines = lineToolpath(paths, tool, params, setup, name, ids);
  ToolpathPtr result = newOperationToolpath(name, "Laser Cut", tool, setup);

  double power = tool->power > 0 ? std::min(tool->power, 100.0) : 0;
  std::vector<LaserChain> chains = movesToChains(lines->moves);
  lines.reset();
  for (LaserChain& chain : chains)
    for (LaserSeg& seg : chain.segs) seg.power = power;

  // Overlaps go first: applyTabs passes over segments that are already off, so a powered tab
  // cannot relight a stretch switched off here.
  if (params.removeOverlaps && params.overlapDist > 0) removeOverlaps(chains, params.overlapDist);
  if (params.tabs) {
    std::vector<Vec2> points;
    if (params.manualTabs) points = manualTabPoints(paths, ids, params.tabPositions);
    // The manual points lie on the drawn path while the chains may be offset by half the beam,
    // hence a search radius wider than the tool's.
    applyTabs(chains, params, points, toolRadius(*tool) + 0.5);
  }
  if (params.perforate) perforateChains(chains, params.perfCut, params.perfSkip);
  chains = orderChains(chains, params, {setup.homeX, setup.homeY});

  double z = setup.topZ + tool->focalLength + params.zOffset;
  // An upper bound of one rapid per chain and one move per segment: a chain of 4 segments takes 5,
  // or 15 in three passes. It is checked as a double before the reserve.
  double perPass = 0;
  for (const LaserChain& chain : chains) perPass += 1 + static_cast<double>(chain.segs.size());
  double passes = static_cast<double>(std::max<std::int64_t>(1, params.passes));
  checkLaserMoveCount(perPass * passes, "passes");

  std::vector<Move>& moves = result->moves;
  moves.reserve(static_cast<std::size_t>(perPass * passes));
  for (std::int64_t pass = 0; pass < static_cast<std::int64_t>(passes); ++pass)
    for (const LaserChain& chain : chains) {
      travelTo(*result, chain.start, z);
      for (const LaserSeg& seg : chain.segs) {
        // An arc that is off is also crossed in a straight line, as only its end matters to the
        // next segment.
        if (seg.off) {
          travelTo(*result, seg.end, z);
          continue;
        }
        Move m;
        m.kind = seg.kind;
        m.x = seg.end.x;
        m.y = seg.end.y;
        m.z = z;
        if (isArcMove(seg.kind)) {
          m.cx = seg.centre.x;
          m.cy = seg.centre.y;
        }
        m.power = seg.power;
        moves.push_back(m);
      }
    }

  // Of several rapids in a row only the last target matters, as when a chain ends in a gap and the
  // next starts elsewhere.
  std::vector<Move> merged;
  merged.reserve(moves.size());
  for (const Move& m : moves) {
    if (m.kind == mkRapid && !merged.empty() && merged.back().kind == mkRapid)
      merged.back() = m;
    else
      merged.push_back(m);
  }
  moves = std::move(merged);

  if (params.wobble && params.wobbleStep > 0 && params.wobbleSize > 0)
    moves = wobbleMoves(moves, {setup.homeX, setup.homeY, z}, params.wobbleStep, params.wobbleSize);

  // With no simulation depth set, the burn reaches 0.01 past the bottom: top 0 and bottom -3 give
  // 3.01.
  result->burnDepth = params.simDepth > 0 ? params.simDepth : setup.topZ - setup.bottomZ + 0.01;
  updateToolpathSeconds(*result, kDefaultRapidRate);
  return result;
}

}  // namespace torlen
