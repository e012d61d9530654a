/*
 * Writes paths as toolpath moves at one height and chooses where a closed loop begins. emitPathAtZ
 * goes through the segments in order, each move starting where the one before ended.
 * alignLoopStart picks the segment and fraction nearest to the source's start, and rotateLoopAt
 * rebuilds the loop from there.
 */
#include "toolpaths/generators/path_emission.h"

#include <cmath>

#include "geometry/polygon/polygon.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kMaxArcSweep = 4.71238898038469;  // 3 pi / 2
constexpr double kEmitMaxArcRadius = 5000;

void feedAlong(Toolpath& toolpath, const Polyline& points, double z) {
  for (Vec2 p : points) addFeed(toolpath, p.x, p.y, z, 0);
}

}  // namespace

void emitPathAtZ(Toolpath& toolpath, const Path& path, double z, double tolerance) {
  int segments = segmentCount(path);
  Polyline chords;
  for (int i = 0; i < segments; ++i) {
    const Vertex& v = path.verts[i];
    Vec2 a = v.p;
    Vec2 b = nextVertexPoint(path, i);
    // An arc with almost no bulge falls through to the straight feed, as its radius would be close
    // to infinite.
    if (v.kind == skArc && std::abs(v.bulge) >= 1e-12) {
      ArcInfo arc = arcFromBulge(a, b, v.bulge);
      if (std::abs(arc.sweep) > kMaxArcSweep || arc.radius > kEmitMaxArcRadius) {
        // One buffer serves all segments, so it must be emptied before each use or earlier chords
        // would be fed again.
        chords.clear();
        flattenArc(a, b, v.bulge, tolerance, chords, false);
        feedAlong(toolpath, chords, z);
      } else {
        addArc(toolpath, {b.x, b.y, z}, arc.center, v.bulge > 0 ? 1 : 0, 0);
      }
    } else if (v.kind == skBezier) {
      chords.clear();
      flattenBezier(a, v.c1, v.c2, b, tolerance, chords, false);
      feedAlong(toolpath, chords, z);
    } else {
      addFeed(toolpath, b.x, b.y, z, 0);
    }
  }
}

Polyline rotateLoopAt(const Polyline& loop, int a, double t) {
  int n = static_cast<int>(loop.size());
  if (n == 0) return {};
  int b = (a + 1) % n;
  Vec2 p = loop[a] + t * (loop[b] - loop[a]);
  Polyline out;
  out.reserve(n + 1);
  auto from = [&](int first) {
    for (int i = 0; i < n; ++i) out.push_back(loop[(first + i) % n]);
  };
  // Starting on an existing point avoids a tiny first segment.
  if (length(p - loop[a]) <= 1e-6) {
    from(a);
  } else if (length(p - loop[b]) <= 1e-6) {
    from(b);
  } else {
    // The new point comes before b and loop[a] ends up last, so closing the loop restores the rest
    // of the split segment. A square split at a = 0, t = 0.5 gives the midpoint, then points 1, 2,
    // 3, 0.
    out.push_back(p);
    from(b);
  }
  return out;
}

Polyline alignLoopStart(const Polyline& loop, const Polyline& source, double tolerance) {
  if (loop.size() < 3 || source.size() < 3) return loop;
  Vec2 m = source.front();
  int n = static_cast<int>(loop.size());
  std::vector<SegmentParam> nearest(n);
  std::vector<double> dist(n);
  double dmin = INFINITY;
  for (int i = 0; i < n; ++i) {
    nearest[i] = closestOnSegment(loop[i], loop[(i + 1) % n], m);
    dist[i] = length(nearest[i].point - m);
    dmin = std::min(dmin, dist[i]);
  }
  Vec2 v;
  if (equalWithin(source.back(), m, 1e-9))
    v = -unitDirection(m, source[1]);
  else
    v = unitDirection(source.back(), m) - unitDirection(m, source[1]);
  int chosen = -1;
  double vl = length(v);
  // The difference of two unit directions is as long as the corner is sharp: 1.41 for a right
  // angle, about 0.05 for a turn of 3 degrees. Below that there is no usable bisector and the
  // nearest point is taken.
  if (vl > 0.05) {
    Vec2 axis = v / vl;
    // Lets in all segments about as near as the closest, such as the chords of an arc around a
    // corner.
    double limit = dmin + std::max(2 * tolerance, 1e-4);
    double best = -1;
    for (int i = 0; i < n; ++i) {
      if (dist[i] > limit) continue;
      Vec2 d = nearest[i].point - m;
      // The absolute value accepts loops on either side of the corner; a point lying on the
      // source's start counts as fully aligned.
      double along = length(d) <= 1e-9 ? 1.0 : std::abs(dot(d / length(d), axis));
      if (along > best) best = along, chosen = i;
    }
  }
  if (chosen < 0) {
    // The exact comparison finds a match because dmin was copied from one of these distances; the
    // first of equals wins.
    for (int i = 0; i < n; ++i)
      if (dist[i] == dmin) {
        chosen = i;
        break;
      }
  }
  return rotateLoopAt(loop, chosen, nearest[chosen].t);
}

}  // namespace torlen
