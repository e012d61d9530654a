/*
 * Thins out runs of feed moves by reducing their points in 3D. mergeStraightRuns puts the position
 * before a run in front of its end points, simplifyPolyline3 marks the points to keep, and only
 * the moves ending at those are copied. A move holds just its end, so dropping one makes the next
 * kept move run straight from the last kept point.
 */
#include "toolpaths/cutorder/straight_runs.h"

#include <utility>

#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kMergeTolerance = 0.002;

double distToSegment3(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 d = b - a;
  double len2 = dot(d, d);
  // A stretch whose ends coincide has no direction; the distance to that point is used and a
  // division by zero avoided.
  if (len2 <= 1e-18) return length(p - a);
  double t = clampValue(dot(p - a, d) / len2, 0, 1);
  return length(p - (a + d * t));
}

bool turnsBack(Vec3 before, Vec3 at, Vec3 after) {
  Vec3 in = at - before;
  Vec3 out = after - at;
  // A step of no length has no direction and never counts as a turn.
  return dot(in, in) > 1e-18 && dot(out, out) > 1e-18 && dot(in, out) < 0;
}

bool continuesRun(const Move& first, const Move& move) {
  // Feed and power must match exactly, since the surviving move stands for the whole run.
  return move.kind == mkFeed && move.feed == first.feed && move.power == first.power &&
         move.dwell == 0;
}

}  // namespace

std::vector<bool> simplifyPolyline3(std::span<const Vec3> points, double tolerance,
                                    bool keepReversals) {
  std::size_t n = points.size();
  std::vector<bool> keep(n, false);
  if (n == 0) return keep;
  keep[0] = true;
  keep[n - 1] = true;
  if (keepReversals && n > 2) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (turnsBack(points[i - 1], points[i], points[i + 1])) keep[i] = true;
    }
  }
  // Points kept so far, the reversals among them, split the line into stretches that are reduced
  // independently. An explicit stack replaces recursion, so long runs do not deepen the call
  // stack.
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  std::size_t start = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (keep[i]) {
      stack.emplace_back(start, i);
      start = i;
    }
  }
  while (!stack.empty()) {
    auto [g, e] = stack.back();
    stack.pop_back();
    if (e <= g + 1) continue;
    double worst = -1;
    std::size_t worstAt = g;
    for (std::size_t i = g + 1; i < e; ++i) {
      double d = distToSegment3(points[i], points[g], points[e]);
      if (d > worst) {
        worst = d;
        worstAt = i;
      }
    }
    // At a tolerance of 0.002, a point 0.001 off the chord goes, with all others of its stretch;
    // one 0.003 off stays and splits the stretch in two.
    if (worst > tolerance) {
      keep[worstAt] = true;
      stack.emplace_back(g, worstAt);
      stack.emplace_back(worstAt, e);
    }
  }
  return keep;
}

std::vector<Vec3> simplifyPolyline3d(std::span<const Vec3> points, double tolerance) {
  std::vector<bool> keep = simplifyPolyline3(points, tolerance, false);
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

void mergeStraightRuns(Toolpath& toolpath) {
  const std::vector<Move>& moves = toolpath.moves;
  std::vector<Move> out;
  out.reserve(moves.size());
  std::vector<Vec3> points;
  Vec3 previous = toolpathHome(toolpath);
  std::size_t i = 0;
  while (i < moves.size()) {
    const Move& first = moves[i];
    if (first.kind != mkFeed || first.dwell != 0) {
      out.push_back(first);
      previous = moveEnd(first);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < moves.size() && continuesRun(first, moves[end])) ++end;
    if (end - i < 2) {
      out.push_back(first);
    } else {
      points.assign(1, previous);
      for (std::size_t k = i; k < end; ++k) points.push_back(moveEnd(moves[k]));
      std::vector<bool> keep = simplifyPolyline3(points, kMergeTolerance, toolpath.keepReversals);
      for (std::size_t k = i; k < end; ++k) {
        // points[0] is the position before the run, so the end of move k is found at k - i + 1.
        if (keep[k - i + 1]) out.push_back(moves[k]);
      }
    }
    previous = moveEnd(moves[end - 1]);
    i = end;
  }
  toolpath.moves = std::move(out);
}

}  // namespace torlen
