/*
 * Cuts overlay lines to the renderer's clip before drawing them, so a line reaching far outside
 * the view costs little. Dashed polylines pass a DashWalk from segment to segment; it holds
 * whether the pattern is in a dash or a gap and how far into it, and it is advanced over the
 * hidden parts too. Lines under a view mapping are first sampled into runs of visible projected
 * points, which then go through the same clipped or dashed drawing. Marks along a cut path are
 * spaced in world units derived from the zoom.
 */
#include "views/view2d/overlay_lines.h"

#include <algorithm>
#include <cmath>

#include "commands/tools/overlay/overlay.h"
#include "geometry/polygon/polyline.h"
#include "ui/render/primitives.h"
#include "ui/render/render_steps.h"

namespace torlen {
namespace {

constexpr double kDashOn = 6, kDashOff = 4;
// A dash or gap ends when its running length reaches these, so rounding never leaves a sliver.
constexpr double kDashOnEnd = 5.999999999, kDashOffEnd = 3.999999999;

UiRect grownRect(const UiRect& r, double m) { return {r.x - m, r.y - m, r.w + 2 * m, r.h + 2 * m}; }

Vec2 along(Vec2 a, Vec2 u, double s) { return {a.x + u.x * s, a.y + u.y * s}; }

// Advances the pattern by len without drawing; whole periods are skipped at once, so the cost
// does not grow with the length cut off.
void advanceDashes(DashWalk& walk, double len) {
  // The negated test also turns away NaN. An infinite length has no position in the pattern, so it
  // leaves the walk unchanged as well.
  if (!(len > 0)) return;
  if (!std::isfinite(len)) return;
  const double limit = walk.drawing ? kDashOn : kDashOff;
  if (walk.run + len < (walk.drawing ? kDashOnEnd : kDashOffEnd)) {
    walk.run += len;
    return;
  }
  // Finish the current dash or gap, then drop whole 10 px periods. With a dash at run 4 and len
  // 25, 2 px end the dash, 23 remain, fmod leaves 3, and the walk ends 3 px into a gap.
  len -= std::max(0.0, limit - walk.run);
  walk.drawing = !walk.drawing;
  walk.run = 0;
  len = std::fmod(len, kDashOn + kDashOff);
  while (len > 1e-9) {
    const double room = (walk.drawing ? kDashOn : kDashOff) - walk.run;
    const double step = std::min(room, len);
    walk.run += step;
    len -= step;
    if (walk.run >= (walk.drawing ? kDashOnEnd : kDashOffEnd)) {
      walk.drawing = !walk.drawing;
      walk.run = 0;
    }
  }
}

}  // namespace

void drawClippedLine(Renderer2D& r, Vec2 a, Vec2 b, double width, Color color) {
  // Half the width plus 1 px keeps a line whose centre lies just outside the clip but whose edge
  // still shows: a width of 3 gives a margin of 2.5.
  const double margin = (std::isfinite(width) ? std::abs(width) / 2 : 0) + 1;
  const auto seen = segmentSpanInRect(a, b, grownRect(currentClip(r), margin));
  if (!seen) return;
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // Too short to have a usable direction, so it is drawn uncut instead of being divided by its
  // length.
  if (!(len > 1e-12)) {
    drawLine(r, a, b, width, color);
    return;
  }
  const Vec2 u{(b.x - a.x) / len, (b.y - a.y) / len};
  // An end that was not cut keeps its exact coordinates, so neighbouring segments still meet at
  // the same point.
  drawLine(r, seen->from <= 0 ? a : along(a, u, seen->from),
           seen->to >= len ? b : along(a, u, seen->to), width, color);
}

// Draws one segment of a dashed polyline and leaves walk where the next one has to continue. The
// segment splits into a hidden start, a visible middle and a hidden end; only the middle is
// stepped dash by dash, but all three advance the pattern, so panning does not make the dashes
// slide.
void walkDashedSegment(Renderer2D& r, Vec2 a, Vec2 b, double width, Color color, DashWalk& walk) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // A segment without a usable length leaves the walk as it was.
  if (!(len > 1e-9) || !std::isfinite(len)) return;
  const Vec2 u{(b.x - a.x) / len, (b.y - a.y) / len};
  const auto seen = segmentSpanInRect(a, b, grownRect(currentClip(r), kDashOn + kDashOff));
  if (!seen) {
    advanceDashes(walk, len);
    return;
  }
  // The clamps keep 0 <= from <= to <= len, so the three parts add up to exactly the segment's
  // length.
  const double from = std::clamp(seen->from, 0.0, len), to = std::clamp(seen->to, from, len);
  advanceDashes(walk, from);
  double s = from;
  while (to - s > 1e-9) {
    const double room = (walk.drawing ? kDashOn : kDashOff) - walk.run;
    const double step = std::min(room, to - s);
    if (walk.drawing) drawLine(r, along(a, u, s), along(a, u, s + step), width, color);
    s += step;
    walk.run += step;
    if (walk.run >= (walk.drawing ? kDashOnEnd : kDashOffEnd)) {
      walk.drawing = !walk.drawing;
      walk.run = 0;
    }
  }
  advanceDashes(walk, len - to);
}

void drawDashedScreenLine(Vec2 from, Vec2 to, Renderer2D& r, Color color) {
  const double d = std::hypot(to.x - from.x, to.y - from.y);
  if (!(d >= 1e-6) || !std::isfinite(d)) return;
  constexpr double kPeriod = 9, kDash = 5;
  const auto seen = segmentSpanInRect(from, to, grownRect(currentClip(r), kPeriod));
  if (!seen) return;
  const Vec2 delta{to.x - from.x, to.y - from.y};
  const auto at = [&](double s) {
    return Vec2{from.x + s / d * delta.x, from.y + s / d * delta.y};
  };
  // The first dash that reaches the visible part starts on the same multiple of the period as
  // in a walk from the start.
  double s = std::max(0.0, std::floor(seen->from / kPeriod) * kPeriod);
  // With the visible part starting at 31, s starts at 27, whose dash covers 27 to 32. The last
  // dash is cut at the line's end.
  for (; s < d && s <= seen->to; s += kPeriod)
    drawLine(r, at(s), at(std::min(s + kDash, d)), 1, color);
}

std::vector<std::vector<Vec2>> mappedSegmentRuns(Vec2 a, Vec2 b, const FadeTiltContext& ctx) {
  std::vector<std::vector<Vec2>> runs;
  std::vector<Vec2> run;
  // A straight mapping needs just the two ends; otherwise 33 points make 32 equal pieces that
  // follow the curve.
  const int samples = ctx.straight ? 2 : 33;
  for (int i = 0; i < samples; ++i) {
    const double t = ctx.straight ? i : i / 32.0;
    const Vec2 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    if (isPointVisible(ctx.mapping, p)) {
      run.push_back(ctx.mapping.project(p));
    } else {
      // A hidden sample ends the run, so no line bridges the gap. Runs of one point can be stored
      // here, and both callers draw nothing for them.
      if (!run.empty()) runs.push_back(std::move(run));
      // Puts the moved-from vector back into a known empty state before it is filled again.
      run.clear();
    }
  }
  if (run.size() >= 2) runs.push_back(std::move(run));
  return runs;
}

void drawDashedMappedSegment(Vec2 a, Vec2 b, double width, Color color,
                             const FadeTiltContext& ctx) {
  for (const std::vector<Vec2>& run : mappedSegmentRuns(a, b, ctx)) {
    if (run.size() < 2) continue;
    // The pattern carries on across the pieces of a run and starts anew in the next run.
    DashWalk walk;
    for (std::size_t i = 0; i + 1 < run.size(); ++i)
      walkDashedSegment(*ctx.renderer, run[i], run[i + 1], width, color, walk);
  }
}

void drawSolidMappedSegment(Vec2 a, Vec2 b, double width, Color color, const FadeTiltContext& ctx) {
  for (const std::vector<Vec2>& run : mappedSegmentRuns(a, b, ctx))
    for (std::size_t i = 0; i + 1 < run.size(); ++i)
      drawClippedLine(*ctx.renderer, run[i], run[i + 1], width, color);
}

void drawMappedSegments(std::span<const Vec2> points, double width, Color color,
                        const OverlayTarget& target) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    drawMappedLine(*target.renderer, target.mapping, points[i], points[i + 1], width, color);
}

void drawCutSideMarks(std::span<const Vec2> polyline, bool closed, bool rightSide,
                      const OverlayContext& ctx) {
  if (polyline.empty()) return;
  const double length = polylineLength(polyline, closed);
  const double ppu = ctx.mapping.pixelsPerUnit;
  // Marks stand 60 px apart on screen, but never closer than a 300th of the path. For a length of
  // 900, ppu 2 gives m = 30 and 30 marks; ppu 100 would give 0.6, so 3 is used and 300 marks
  // result. The fixed 6e10 is what 60 / ppu reaches at 1e-9.
  const double m = std::max(ppu < 1e-9 ? 6e10 : 60 / ppu, length / 300);
  if (!(length > m / 2)) return;
  const bool arrowAtPath = ctx.params.slope != 0;
  Renderer2D& r = *ctx.renderer;
  // Starting half a spacing in keeps the first mark off the path's start; a path no longer than
  // that gets none.
  for (double s = m / 2; s < length; s += m) {
    const PolylinePos at = pointAtLength(polyline, s, closed);
    const Vec2 d = at.dir;
    // With y up, a path heading (1, 0) has its right at (0, -1) and its left at (0, 1).
    const Vec2 n = rightSide ? Vec2{d.y, -d.x} : Vec2{-d.y, d.x};
    const Vec2 p = at.point, q{p.x + ctx.offset * n.x, p.y + ctx.offset * n.y};
    const MappedSegment tick = mapSegment(ctx.mapping, p, q);
    if (!tick.visible) continue;
    drawClippedLine(r, tick.a, tick.b, 1.5, ctx.color);
    const Vec2 tip = arrowAtPath ? tick.a : tick.b, tail = arrowAtPath ? tick.b : tick.a;
    const double screenLength = std::hypot(tip.x - tail.x, tip.y - tail.y);
    // A mark of 3 px or less gets no arrowhead, which also keeps the division below away from
    // zero.
    if (!(screenLength > 3) || !isPointVisible(ctx.mapping, arrowAtPath ? q : p)) continue;
    const Vec2 u{(tip.x - tail.x) / screenLength, (tip.y - tail.y) / screenLength}, v{-u.y, u.x};
    drawClippedLine(r, {tip.x - 7 * u.x + 4 * v.x, tip.y - 7 * u.y + 4 * v.y}, tip, 1.5, ctx.color);
    drawClippedLine(r, {tip.x - 7 * u.x - 4 * v.x, tip.y - 7 * u.y - 4 * v.y}, tip, 1.5, ctx.color);
  }
}

}  // namespace torlen
