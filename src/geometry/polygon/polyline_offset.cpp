#include "geometry/polygon/polyline_offset.h"
#include "geometry/polygon/polyline_offset_steps.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "geometry/polygon/polygon_offset_steps.h"
#include "geometry/polygon/polyline.h"
#include "geometry/polygon/polyline_cleanup.h"

namespace torlen {
namespace {

// The raw offset is cut into at most this many pieces for the distance tests;
// beyond it the pieces grow longer instead.
constexpr double kMaxOffsetSamples = 1 << 22;

// The raw offset with, for each point, the source corner whose join leads into it (the segment
// from the point before is part of that corner's join), or none.
struct RawOffset {
  Polyline points;
  std::vector<std::optional<Vec2>> joinCorner;
};

RawOffset rawOffset(const Polyline& p, double distance, double tolerance, JoinKind kind,
                    std::span<const CornerJoin> overrides) {
  RawOffset raw;
  Polyline& out = raw.points;
  out.reserve(p.size() * 2);
  auto tagUpTo = [&](std::optional<Vec2> corner) { raw.joinCorner.resize(out.size(), corner); };
  for (std::size_t j = 0; j + 1 < p.size(); ++j) {
    Vec2 P = p[j];
    Vec2 W = p[j + 1];
    Vec2 w = unitDirection(P, W);
    Vec2 S = distance * rightNormal(w);
    if (j == 0) {
      out.push_back(P + S);
    } else {
      Vec2 u = unitDirection(p[j - 1], P);
      double lp = length(P - p[j - 1]);
      double lc = length(W - P);
      Vec2 F = P + distance * rightNormal(u);
      double c = cross(u, w);
      double d = dot(u, w);
      bool reversal = std::abs(c) < 1e-9 && d < 0;
      if (distance * c > 1e-12 || reversal) {
        tagUpTo(std::nullopt);
        const std::size_t first = out.size();
        addJoin(P, F, P + S, u, w, distance, c, reversal, tolerance,
                cornerJoinKind(P, kind, overrides), out);
        // The join's first point continues the last segment. A reversal's straight join runs
        // through the corner itself: it is measured as any other point.
        tagUpTo(std::nullopt);
        if (!reversal)
          std::fill(raw.joinCorner.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                    raw.joinCorner.end(), P);
      } else if (d > 0) {
        // Inner corner: where the two offset lines meet, when that lies
        // within half of each segment.
        double t = std::abs(c) * std::abs(distance) / (1 + d);
        if (t <= lp / 2 && t <= lc / 2) {
          out.back() = P + (distance / (1 + d)) * rightNormal(u + w);
        } else {
          out.push_back(F);
          out.push_back(P + S);
        }
      } else {
        out.push_back(F);
        out.push_back(P + S);
      }
    }
    tagUpTo(std::nullopt);
    out.push_back(W + S);
  }
  tagUpTo(std::nullopt);
  return raw;
}

// The crossing of the lines through a-b and c-d, when they are not parallel.
std::optional<Vec2> lineCrossing(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  Vec2 e1 = b - a;
  Vec2 e2 = d - c;
  double den = cross(e1, e2);
  if (!(std::abs(den) > 1e-12)) return std::nullopt;
  return a + (cross(c - a, e2) / den) * e1;
}

// The raw offset cut into pieces of at most step, each point with the join corner of the
// segment it lies on.
RawOffset densifyRaw(const RawOffset& raw, double step) {
  RawOffset dense;
  const Polyline& p = raw.points;
  if (p.empty()) return dense;
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const double ratio = length(p[i + 1] - p[i]) / step;
    double pieces = 1;
    if (std::isfinite(ratio) && ratio > 0) pieces = std::min(std::ceil(ratio), kMaxDensifyPieces);
    const auto count = static_cast<std::int64_t>(pieces);
    for (std::int64_t j = 0; j < count; ++j) {
      dense.points.push_back(p[i] + (static_cast<double>(j) / pieces) * (p[i + 1] - p[i]));
      // The segment's start point closes the segment before it.
      dense.joinCorner.push_back(j == 0 ? raw.joinCorner[i] : raw.joinCorner[i + 1]);
    }
  }
  dense.points.push_back(p.back());
  dense.joinCorner.push_back(raw.joinCorner.back());
  return dense;
}

// A straight (bevel) join comes nearer to its corner than the distance: a point of a join keeps
// its distance when no part of the source is nearer than the corner.
bool keepsDistance(Vec2 p, std::optional<Vec2> corner, const OffsetSource& src, double tolerance) {
  if (!corner) return farFromPolyline(p, src);
  const double need = 0.999 * length(p - *corner) - tolerance;
  if (need >= src.minDist) return farFromPolyline(p, src);
  if (!(need > 0)) return true;
  if (src.grid.segStart.size() + 1 != src.points.size()) {
    for (std::size_t i = 1; i < src.points.size(); ++i)
      if (!(distToSegment(src.points[i - 1], src.points[i], p) >= need)) return false;
    return true;
  }
  return gridDistance(src.grid, p, need * (1 + 1e-9)) >= need;
}

// The runs of points that keep their distance from the source, edges'
// midpoints included.
std::vector<Polyline> piecesFarFrom(const RawOffset& dense, const OffsetSource& src,
                                    double tolerance) {
  std::vector<Polyline> pieces;
  Polyline current;
  for (std::size_t i = 0; i < dense.points.size(); ++i) {
    const Vec2 p = dense.points[i];
    const std::optional<Vec2> corner = dense.joinCorner[i];
    if (!keepsDistance(p, corner, src, tolerance)) {
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (!current.empty() && !keepsDistance((current.back() + p) * 0.5, corner, src, tolerance)) {
      pieces.push_back(std::move(current));
      current.clear();
    }
    current.push_back(p);
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// The corner point G that closes the gap from the end of last to the start of
// piece (each of at least 2 points) within reach, keeping the distance d from
// the source; none when the gap is wider or no such point is found.
std::optional<Vec2> gapCorner(const Polyline& last, const Polyline& piece, const OffsetSource& src,
                              double d, double tolerance, double reach) {
  Vec2 ac = last[last.size() - 2];
  Vec2 ad = last.back();
  Vec2 X = piece[0];
  Vec2 Y = piece[1];
  if (!(length(ad - X) <= reach)) return std::nullopt;
  Vec2 mid = (ad + X) * 0.5;
  Vec2 G = mid;
  std::optional<Vec2> at = lineCrossing(ac, ad, X, Y);
  if (at && length(*at - mid) <= reach) G = *at;
  Vec2 N = closestOnPolyline(G, src);
  double gn = length(G - N);
  if (gn > 1e-12 && (gn < src.minDist || gn > d + tolerance / 2)) {
    G = N + (G - N) * (d / gn);
  }
  bool keeps = farFromPolyline(G, src) && length(G - ad) <= reach && length(G - X) <= reach &&
               distToPolyline((ad + G) * 0.5, src) >= src.minDist - tolerance &&
               distToPolyline((G + X) * 0.5, src) >= src.minDist - tolerance &&
               !crossesPolyline(ad, G, src) && !crossesPolyline(G, X, src);
  if (!keeps) return std::nullopt;
  return G;
}

// The pieces in order, each joined to the one before across a short gap
// through the corner point of gapCorner where there is one.
std::vector<Polyline> joinAcrossGaps(std::vector<Polyline> pieces, const OffsetSource& src,
                                     double d, double tolerance, double reach) {
  std::vector<Polyline> joined;
  for (Polyline& piece : pieces) {
    std::optional<Vec2> G;
    if (!joined.empty() && joined.back().size() >= 2 && piece.size() >= 2)
      G = gapCorner(joined.back(), piece, src, d, tolerance, reach);
    if (G) {
      Polyline& last = joined.back();
      last.back() = *G;
      last.insert(last.end(), piece.begin() + 1, piece.end());
    } else {
      joined.push_back(std::move(piece));
    }
  }
  return joined;
}

}  // namespace

OffsetSource newOffsetSource(std::span<const Vec2> polyline, double distance, double tolerance) {
  OffsetSource s;
  s.points = dropDuplicatePoints(polyline, 1e-9, false);
  s.minDist = 0.999 * std::abs(distance) - tolerance;
  s.grid = buildSegmentGridOpen(s.points, std::max(s.minDist, 0.0));
  return s;
}

bool farFromPolyline(Vec2 p, const OffsetSource& source) {
  // Every segment nearer than minDist lies strictly within the slightly
  // larger radius; the nearest one found decides with the same distance.
  const double radius = source.minDist * (1 + 1e-9);
  if (source.grid.segStart.size() + 1 != source.points.size() || !(radius > 0)) {
    // No grid of these points: measure every segment.
    for (std::size_t i = 1; i < source.points.size(); ++i) {
      if (!(distToSegment(source.points[i - 1], source.points[i], p) >= source.minDist)) {
        return false;
      }
    }
    return true;
  }
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return source.points.size() < 2;
  double nearest = gridDistance(source.grid, p, radius);
  return nearest >= source.minDist;
}

Vec2 closestOnPolyline(Vec2 p, const OffsetSource& source) {
  const Polyline& s = source.points;
  if (s.size() == 1) return s[0];
  Vec2 best{};
  double bestDist = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < s.size(); ++i) {
    Vec2 q = closestOnSegment(s[i - 1], s[i], p).point;
    double d = length(p - q);
    if (d < bestDist) {
      bestDist = d;
      best = q;
    }
  }
  return best;
}

double distToPolyline(Vec2 p, const OffsetSource& source) {
  if (source.points.empty()) return std::numeric_limits<double>::infinity();
  return length(p - closestOnPolyline(p, source));
}

bool crossesPolyline(Vec2 a, Vec2 b, const OffsetSource& source) {
  const Polyline& s = source.points;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (segmentsCross(a, b, s[i - 1], s[i]).found) return true;
  }
  return false;
}

std::vector<Polyline> offsetPolyline(std::span<const Vec2> polyline, double distance,
                                     double tolerance, JoinKind kind,
                                     std::span<const CornerJoin> overrides) {
  OffsetSource src = newOffsetSource(polyline, distance, tolerance);
  if (src.points.size() < 2 || !(std::abs(distance) >= 1e-12)) return {src.points};
  const double d = std::abs(distance);

  const RawOffset raw = rawOffset(src.points, distance, tolerance, kind, overrides);
  double step = std::max(4 * tolerance, d / 4);
  step = std::max(step, polylineLength(raw.points, false) / kMaxOffsetSamples);
  const RawOffset dense = densifyRaw(raw, step);

  // Pieces that keep their distance, short gaps between them closed again.
  const std::vector<Polyline> joined =
      joinAcrossGaps(piecesFarFrom(dense, src, tolerance), src, d, tolerance, 3 * step);

  std::vector<Polyline> result;
  for (const Polyline& piece : joined) {
    if (piece.size() >= 2) result.push_back(simplifyPolyline(piece, tolerance / 2));
  }
  return result;
}

}  // namespace torlen
