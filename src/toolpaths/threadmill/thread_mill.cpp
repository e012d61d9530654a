/*
 * Plans the helical arcs that mill threads in holes or on studs. threadHoles turns paths into
 * centres and diameters, threadLevels splits the height into helices, and calcThreadMill combines
 * them, checking the move count before it adds any cutting move. Each hole is finished radius by
 * radius, and each radius level by level, every move continuing from the end of the one before.
 * The tool goes up to safe Z again only when the hole is done.
 */
#include "toolpaths/threadmill/thread_mill.h"

#include <algorithm>
#include <cmath>

#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/threadmill/thread_form.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr const char* kThreadMill = "Thread Mill";

// The unit points j quarter turns anticlockwise from +X, exact.
constexpr Vec2 kQuarterTurns[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// The moves of one radial pass through the levels: getting to each level, its lead-in, four
// arcs a turn and its lead-out.
double threadPassMoves(const std::vector<ThreadLevel>& levels) {
  // Counted in double so that a huge number of turns cannot overflow before the limit is checked.
  // One level of 10 turns gives 43.
  double n = 0;
  for (const ThreadLevel& l : levels) n += 4 * static_cast<double>(l.turns) + 3;
  return n;
}

}  // namespace

std::vector<ThreadHole> threadHoles(std::span<const Path> paths, const ThreadMillParams& params) {
  std::vector<ThreadHole> holes;
  for (const Path& path : paths) {
    if (path.verts.empty()) continue;
    Vec2 c = firstPoint(path);
    if (path.closed) {
      Rect r = pathBounds(path);
      c = {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2};
    } else if (params.useVectorSize) {
      continue;
    }
    double d = params.useVectorSize ? pathDiameter(path) : params.diameter;
    // A NaN diameter fails this comparison too, so it adds no hole.
    if (d > 0) holes.push_back({c.x, c.y, d});
  }
  return holes;
}

std::vector<ThreadLevel> threadLevels(const ThreadMillParams& params, const Tool& tool, double zb,
                                      double zt) {
  // Compared before it becomes an integer: a tiny pitch asks for more turns than any thread has.
  double n = std::max(std::ceil((zt - zb) / params.pitch - 1e-6), 1.0);
  checkOperationMoves(4 * n, kThreadMill, "Pitch");
  auto turns = static_cast<std::int64_t>(n);
  std::int64_t teeth = threadMillTeeth(tool);
  if (teeth <= 1) return {{zb, turns}};
  std::vector<ThreadLevel> levels;
  for (std::int64_t i = 0; teeth * i < turns; ++i) {
    // With 7 turns and 3 teeth the steps are 0, 3 and 4: the last is pulled down from 6 so that
    // the teeth end at turn 7. The inner max keeps a tool with more teeth than turns from starting
    // below zb.
    std::int64_t step = std::min(teeth * i, std::max<std::int64_t>(turns - teeth, 0));
    levels.push_back({zb + static_cast<double>(step) * params.pitch, 1});
  }
  return levels;
}

ToolpathPtr calcThreadMill(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                           const ThreadMillParams& params, const CutSetup& setup,
                           const std::string& name) {
  checkSafeZAboveMaterial(setup);
  ToolpathPtr tp = newOperationToolpath(name, kThreadMill, tool, setup);
  if (!tool || !std::isfinite(params.pitch) || !std::isfinite(params.startDepth) ||
      !std::isfinite(params.cutDepth) || params.pitch <= 1e-6)
    return tp;
  std::vector<ThreadHole> holes = threadHoles(paths, params);
  const double zt = setup.topZ - params.startDepth, zb = setup.topZ - params.cutDepth;
  // A cut depth above the start depth makes the height negative and ends here as well.
  if (holes.empty() || zt - zb < 1e-6) return tp;

  const bool anticlockwise = (params.side != tsInternal) == (params.direction != cdClimb);
  const bool rising = threadCutsBottomUp(params);
  const int sense = anticlockwise ? 1 : 0;
  const bool internal = params.side == tsInternal;
  // Leads of an external thread turn against the helix to meet it tangentially from outside.
  const int leadSense = internal ? sense : 1 - sense;
  std::vector<ThreadLevel> levels = threadLevels(params, *tool, zb, zt);
  // threadLevels lists the levels from the bottom up, so a falling thread has to take them from
  // the top.
  if (!rising) std::reverse(levels.begin(), levels.end());

  // At least one pass, as the pass radii are divided by k.
  const std::int64_t k = std::max<std::int64_t>(params.passes, 1);
  const double radiiPerHole = static_cast<double>(k) + (params.springPass ? 1 : 0);
  const double perPass = threadPassMoves(levels);
  // One pass is tested alone first, so the message blames the pitch when no number of passes would
  // fit. The product below then allows one more move per radius for the step across, and 3 per
  // hole for its approach and retract.
  checkOperationMoves(perPass + 3, kThreadMill, "Pitch");
  checkOperationMoves((radiiPerHole * (perPass + 1) + 3) * static_cast<double>(holes.size()),
                      kThreadMill, "Passes");

  const double toolR = toolRadius(*tool);
  const double t = threadDepthOf(params);
  // Used by external threads only. At A the cutter's edge is 2 lead from the pass radius, and lead
  // is at least t, so even at full depth the tool stands clear of the stud.
  const double lead = std::max({t, toolR / 2, 0.5});
  const double feedRate = feedRateMmMin(*tool);
  std::vector<Vec2> centres;
  centres.reserve(holes.size());
  for (const ThreadHole& h : holes) centres.push_back({h.x, h.y});
  for (int index : nearestOrder(centres, {setup.homeX, setup.homeY})) {
    const ThreadHole& hole = holes[index];
    // The tool goes down the prepared hole, of the thread's minor radius: a larger one would cut
    // away the crests over the whole thread.
    if (internal && !toolFitsThread(*tool, params, hole.diameter)) continue;
    const ThreadRadii radii = threadRadii(params, hole.diameter);
    std::vector<double> passRadii;
    // Starts at 1 because the start radius itself removes nothing; the last pass lands on the full
    // radius. An internal 6 mm thread of pitch 1 in two passes gets 2.72935 and 3.
    for (std::int64_t i = 1; i <= k; ++i)
      passRadii.push_back(radii.start + static_cast<double>(i) * (radii.full - radii.start) /
                                            static_cast<double>(k));
    if (params.springPass) passRadii.push_back(radii.full);
    bool entered = false;
    for (double R : passRadii) {
      const double rho = internal ? R - toolR : R + toolR;
      // Negated so that a NaN radius is skipped along with one too small for a helix.
      if (!(rho >= 1e-4)) continue;
      // The helix starts and ends at S, on the +X side. M is halfway between A and S, which makes
      // each lead a half circle that is tangent to the helix at S.
      const Vec2 S{hole.x + rho, hole.y};
      const Vec2 A = internal ? Vec2{hole.x, hole.y} : Vec2{hole.x + rho + 2 * lead, hole.y};
      const Vec2 M = internal ? Vec2{hole.x + rho / 2, hole.y} : Vec2{hole.x + rho + lead, hole.y};
      // The tool's centre runs on rho while its edge cuts on R. With R 3 and a tool radius of 2,
      // an internal pass runs at a third of the feed and an external one at five thirds.
      const double feed = feedRate * rho / R;
      for (const ThreadLevel& level : levels) {
        const double top = level.z + static_cast<double>(level.turns) * params.pitch;
        const double zs = rising ? level.z : top, ze = rising ? top : level.z;
        if (!entered) {
          travelAtSafeZ(*tp, A.x, A.y);
          addPlunge(*tp, A.x, A.y, zs, 0);
          entered = true;
        } else {
          Vec3 at = lastToolpathPoint(*tp);
          // An external thread's next radial pass starts nearer the stud: across beside it first.
          if (std::abs(at.x - A.x) > 1e-9 || std::abs(at.y - A.y) > 1e-9)
            addFeed(*tp, A.x, A.y, at.z, 0);
          // Height changes happen at A, away from the thread. Between passes a rising thread
          // plunges back to the bottom and a falling one rapids up to the top; the 1e-9 margin
          // avoids moves of no length.
          if (zs > at.z + 1e-9)
            addRapid(*tp, A.x, A.y, zs);
          else if (zs < at.z - 1e-9)
            addPlunge(*tp, A.x, A.y, zs, 0);
        }
        addArc(*tp, {S.x, S.y, zs}, M, leadSense, feed);
        const std::int64_t quarters = 4 * level.turns;
        for (std::int64_t j = 1; j <= quarters; ++j) {
          Vec2 q = kQuarterTurns[j % 4];
          // Mirroring Y makes the same table run clockwise.
          if (sense == 0) q.y = -q.y;
          // Z changes evenly over the arcs, a quarter of the pitch each. The last j is a multiple
          // of 4, so the helix ends exactly above or below S.
          double z = zs + static_cast<double>(j) * (ze - zs) / static_cast<double>(quarters);
          addArc(*tp, {hole.x + rho * q.x, hole.y + rho * q.y, z}, {hole.x, hole.y}, sense, feed);
        }
        // The other half of the lead circle brings the tool back to A, where the next change of
        // height or radius can begin.
        addArc(*tp, {A.x, A.y, ze}, M, leadSense, feed);
      }
    }
    // A hole whose radii were all skipped was never entered, so it needs no retract.
    if (entered) {
      Vec3 at = lastToolpathPoint(*tp);
      addRapid(*tp, at.x, at.y, setup.safeZ);
    }
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
