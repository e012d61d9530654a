/*
 * Turns rows of samples into closed rings by marching squares. A cell whose corners differ yields
 * one or two directed segments, and a segment stores its start point alone, because its end is the
 * start of the segment it links to. addCell chooses the edges, and addSegment links to the
 * neighbours already seen, on the left and below. Rows must therefore be traced in order from 0 to
 * h before finish walks the links and builds the polygons.
 */
#include "geometry/fit/contour_trace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"

namespace torlen {

namespace {

// A ring point within this squared distance of the last one is the same point.
constexpr double kSamePointSq = 1e-24;

// Marks a segment whose point a ring has taken.
constexpr std::int64_t kUsed = -2;

}  // namespace

void checkContourGridSize(std::int64_t w, std::int64_t h) {
  if (w > kMaxContourSide || h > kMaxContourSide)
    throw ValueError("contour grid too large: " + std::to_string(w) + " x " + std::to_string(h) +
                     " samples");
}

// With f = 0, g = 2 and threshold 0.5 the fraction is 0.25. A NaN value fails the first test and
// infinities of opposite sign give a NaN fraction, so both end at the midpoint.
Vec2 edgeCrossing(Vec2 a, Vec2 b, double f, double g, double threshold) {
  if (std::abs(g - f) >= 1e-12) {
    double t = (threshold - f) / (g - f);
    if (!std::isnan(t)) return a + std::clamp(t, 0.0, 1.0) * (b - a);
  }
  return (a + b) * 0.5;
}

// Both sample rows start as border with clear bits, so the first cell row sees only outside
// samples beneath it.
ContourChains::ContourChains(std::int64_t w, std::int64_t h, Vec2 origin, double cellSize,
                             double threshold)
    : w_(w),
      h_(h),
      origin_(origin),
      cellSize_(cellSize),
      threshold_(threshold),
      below_(static_cast<std::size_t>(w + 2), threshold - 1),
      above_(static_cast<std::size_t>(w + 2), threshold - 1),
      // One spare word past the last sample, read as the next word's bit 0.
      belowBits_(static_cast<std::size_t>((w + 2) / 64 + 2), 0),
      aboveBits_(belowBits_.size(), 0),
      belowFrom_(static_cast<std::size_t>(w + 1), -1),
      belowTo_(static_cast<std::size_t>(w + 1), -1),
      aboveFrom_(static_cast<std::size_t>(w + 1), -1),
      aboveTo_(static_cast<std::size_t>(w + 1), -1) {}

// Bits are only set here, so aboveBits_ must be clear on entry; scanRow clears it after swapping
// the rows. For t = h none are set, and the closing border row counts as outside.
void ContourChains::traceRow(std::int64_t t) {
  if (t + 1 <= h_) {
    for (std::int64_t i = 1; i <= w_; ++i)
      if (isInsideValue(above_[i], threshold_)) aboveBits_[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  scanRow(t, [this](std::int64_t i, double corners[4]) {
    corners[0] = below_[i];
    corners[1] = below_[i + 1];
    corners[2] = above_[i + 1];
    corners[3] = above_[i];
  });
}

// A link needs both segments to exist, so whichever cell comes second makes it. If the neighbour's
// segment ends on the shared edge, its next becomes s; if it starts there, s takes it as its own
// next.
void ContourChains::addSegment(std::int64_t i, Edge from, Edge to, const Vec2 crossings[4]) {
  const std::int64_t s = std::ssize(segments_);
  segments_.push_back({crossings[from], -1});
  switch (from) {
    case kLeft:
      if (leftTo_ >= 0) segments_[leftTo_].next = s;
      break;
    case kBottom:
      if (belowTo_[i] >= 0) segments_[belowTo_[i]].next = s;
      break;
    case kRight:
      rightFrom_ = s;
      break;
    case kTop:
      aboveFrom_[i] = s;
      break;
  }
  switch (to) {
    case kLeft:
      segments_[s].next = leftFrom_;
      break;
    case kBottom:
      segments_[s].next = belowFrom_[i];
      break;
    case kRight:
      rightTo_ = s;
      break;
    case kTop:
      aboveTo_[i] = s;
      break;
  }
}

void ContourChains::addCell(std::int64_t i, int caseIndex, const double v[4]) {
  // The right edge of the cell before is this cell's left edge; a cell
  // without segments in between crosses neither.
  bool adjacent = lastCell_ == i - 1;
  // scanRow resets lastCell_ to -2, not -1, so that cell 0 does not take the right edge of an
  // earlier row as its left.
  leftFrom_ = adjacent ? rightFrom_ : -1;
  leftTo_ = adjacent ? rightTo_ : -1;
  rightFrom_ = rightTo_ = -1;
  lastCell_ = i;

  const std::int64_t t = row_;
  Vec2 bl = cornerPoint(origin_, cellSize_, i, t), br = cornerPoint(origin_, cellSize_, i + 1, t);
  Vec2 tr = cornerPoint(origin_, cellSize_, i + 1, t + 1);
  Vec2 tl = cornerPoint(origin_, cellSize_, i, t + 1);
  Vec2 crossings[4];
  // Each edge is given left to right or bottom to top, the same way round in both cells that share
  // it, so they interpolate the same point.
  crossings[kBottom] = edgeCrossing(bl, br, v[0], v[1], threshold_);
  crossings[kRight] = edgeCrossing(br, tr, v[1], v[2], threshold_);
  crossings[kTop] = edgeCrossing(tl, tr, v[3], v[2], threshold_);
  crossings[kLeft] = edgeCrossing(bl, tl, v[0], v[3], threshold_);

  // Every segment has the inside on its right (x growing with i, y with t).
  // Saddles join their two inside corners when the cell's mean is inside.
  auto add = [&](Edge from, Edge to) { addSegment(i, from, to, crossings); };
  auto centreInside = [&] { return isInsideValue(0.25 * (v[0] + v[1] + v[2] + v[3]), threshold_); };
  switch (caseIndex) {
    case 1:
      add(kLeft, kBottom);
      break;
    case 2:
      add(kBottom, kRight);
      break;
    case 3:
      add(kLeft, kRight);
      break;
    case 4:
      add(kRight, kTop);
      break;
    case 5:
      if (centreInside()) {
        add(kLeft, kTop);
        add(kRight, kBottom);
      } else {
        add(kLeft, kBottom);
        add(kRight, kTop);
      }
      break;
    case 6:
      add(kBottom, kTop);
      break;
    case 7:
      add(kLeft, kTop);
      break;
    case 8:
      add(kTop, kLeft);
      break;
    case 9:
      add(kTop, kBottom);
      break;
    case 10:
      if (centreInside()) {
        add(kTop, kRight);
        add(kBottom, kLeft);
      } else {
        add(kTop, kLeft);
        add(kBottom, kRight);
      }
      break;
    case 11:
      add(kTop, kRight);
      break;
    case 12:
      add(kRight, kLeft);
      break;
    case 13:
      add(kRight, kBottom);
      break;
    case 14:
      add(kBottom, kLeft);
      break;
    default:
      break;
  }
}

PolygonSet ContourChains::finish(double simplifyTol, bool unionRings) {
  PolygonSet out;
  Polyline ring;
  for (std::size_t start = 0; start < segments_.size(); ++start) {
    if (segments_[start].next == kUsed) continue;
    ring.clear();
    for (std::int64_t s = static_cast<std::int64_t>(start); s >= 0;) {
      Segment& seg = segments_[s];
      if (seg.next == kUsed) break;
      // The link has to be read before the mark overwrites it. Coming back to the start segment,
      // already marked, ends the walk.
      std::int64_t next = seg.next;
      seg.next = kUsed;
      if (unionRings || ring.empty() || lengthSquared(seg.from - ring.back()) > kSamePointSq)
        ring.push_back(seg.from);
      s = next;
    }
    if (!unionRings) {
      while (ring.size() >= 2 && lengthSquared(ring.back() - ring.front()) <= kSamePointSq)
        ring.pop_back();
      // Segments keep the inside on their right, which runs outer rings clockwise; reversing makes
      // them anticlockwise and the holes clockwise.
      std::reverse(ring.begin(), ring.end());
    }
    if (ring.size() <= 2) continue;
    if (simplifyTol > 0) ring = simplifyPolyline(ring, simplifyTol);
    if (ring.size() > 2) out.push_back(ring);
  }
  segments_ = {};
  if (unionRings) out = unionPolygons(out, frNonZero, kClipScale);
  return out;
}

}  // namespace torlen
