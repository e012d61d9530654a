#include "geometry/path/path_transform.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "geometry/core/core.h"
#include "geometry/path/arc.h"

namespace torlen {

namespace {

// Equal column lengths and orthogonal columns, both relative to 1e-9.
bool isSimilarity(const Affine2& m) {
  double f = length(Vec2{m.a, m.b});
  double g = length(Vec2{m.c, m.d});
  return std::abs(f - g) < maxSkipNaN(f, g) * 1e-9 &&
         f * 1e-9 * g > std::abs(m.a * m.c + m.b * m.d);
}

// Appends the arc segment from `from` to `to` as cubic Beziers of at most a
// quarter turn each, mapped by m; the first piece takes over `from`.
void appendArcAsBeziers(std::vector<Vertex>& out, const Vertex& from, Vec2 to, const Affine2& m) {
  ArcInfo arc = arcFromBulge(from.p, to, from.bulge);
  double pieces = std::ceil(std::abs(arc.sweep) / 1.5707963267948966);
  int count = std::clamp(static_cast<int>(pieces), 1, 4);  // the sweep stays within 2*pi
  double phi = arc.sweep / count;
  double k = 1.3333333333333333 * std::tan(phi / 4);
  double kr = k * arc.radius;
  auto pointAt = [&](double t) { return pointOnCircle(arc.center, arc.radius, t); };
  for (int j = 0; j < count; ++j) {
    double t0 = arc.startAngle + phi * j;
    double t1 = t0 + phi;
    Vertex v;
    v.p = j == 0 ? applyAffine(m, from.p) : applyAffine(m, pointAt(t0));
    v.kind = skBezier;
    v.bulge = 0;
    v.c1 = applyAffine(m, pointAt(t0) + Vec2{-std::sin(t0), std::cos(t0)} * kr);
    v.c2 = applyAffine(m, pointAt(t1) - Vec2{-std::sin(t1), std::cos(t1)} * kr);
    out.push_back(v);
  }
}

// The data of the segment that starts at v, for the same segment traversed
// backwards.
Vertex reversedSegment(Vec2 p, const Vertex& v) {
  Vertex r = v;
  r.p = p;
  if (v.kind == skArc) r.bulge = -v.bulge;
  if (v.kind == skBezier) std::swap(r.c1, r.c2);
  return r;
}

}  // namespace

Path transformPath(const Path& path, const Affine2& m) {
  bool similar = isSimilarity(m);
  bool mirror = isMirroring(m);
  std::size_t n = path.verts.size();
  Path out;
  out.closed = path.closed;
  out.verts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vertex& v = path.verts[i];
    Vertex w = v;
    w.p = applyAffine(m, v.p);
    // A one-vertex path and the last vertex of an open one start no segment:
    // only their point is mapped.
    bool startsSegment = i + 1 < n || (path.closed && n > 1);
    if (startsSegment && v.kind == skBezier) {
      w.c1 = applyAffine(m, v.c1);
      w.c2 = applyAffine(m, v.c2);
    } else if (startsSegment && v.kind == skArc && std::abs(v.bulge) >= 1e-12) {
      if (!similar) {
        appendArcAsBeziers(out.verts, v, path.verts[(i + 1) % n].p, m);
        continue;
      }
      if (mirror) w.bulge = -v.bulge;
    }
    out.verts.push_back(w);
  }
  return out;
}

Path reversePath(const Path& path) {
  std::size_t n = path.verts.size();
  Path out;
  out.closed = path.closed;
  if (n == 1) {
    out.verts.push_back(Vertex{path.verts[0].p, skLine, 0, {}, {}});
    return out;
  }
  out.verts.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t i = n - 1 - j;
    const Vec2 p = path.verts[i].p;
    if (i == 0 && !path.closed) {
      out.verts.push_back(Vertex{p, skLine, 0, {}, {}});
    } else {
      out.verts.push_back(reversedSegment(p, path.verts[(i + n - 1) % n]));
    }
  }
  return out;
}

Path reversePathKeepStart(const Path& path) {
  Path out = reversePath(path);
  if (path.closed && out.verts.size() >= 2) {
    std::rotate(out.verts.begin(), out.verts.end() - 1, out.verts.end());
  }
  return out;
}

int reversedIndex(const Path& path, int i) {
  int n = static_cast<int>(path.verts.size());
  if (i < 0 || n == 0) return i;
  if (i >= n) throw IndexError("vertex index outside the path");
  return path.closed ? (n - i) % n : n - 1 - i;
}

}  // namespace torlen
