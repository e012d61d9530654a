#include "geometry/exact/delaunay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "geometry/exact/delaunay_steps.h"
#include "geometry/exact/predicates.h"

namespace torlen {
namespace {

using Index = std::int64_t;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool isFinitePoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double orient(Vec2 a, Vec2 b, Vec2 c) { return orient2d(a.x, a.y, b.x, b.y, c.x, c.y); }

// The working state of one run.
class Sweep {
 public:
  explicit Sweep(Triangulation& out) : out_(out), p_(out.points) {}

  void run();

 private:
  Index key(Vec2 p) const { return hullHashKey(p, centre_, hashSize_); }
  void linkHalfedges(Index a, Index b);
  Index pushTriangle(Index i0, Index i1, Index i2, Index a, Index b, Index c);
  Index legalize(Index a);
  bool chooseSeeds(const std::vector<Index>& finite, Index& i0, Index& i1, Index& i2) const;
  void insert(Index i);

  Triangulation& out_;
  const std::vector<Vec2>& p_;
  Index n_ = 0;
  Vec2 centre_;
  Index hashSize_ = 0;
  std::vector<Index> hullPrev_, hullNext_, hullTri_, hullHash_;
  Index hullStart_ = 0;
  Index hullSize_ = 0;
  std::vector<Index> edgeStack_;
};

void Sweep::linkHalfedges(Index a, Index b) {
  out_.halfedges[a] = b;
  if (b != -1) out_.halfedges[b] = a;
}

Index Sweep::pushTriangle(Index i0, Index i1, Index i2, Index a, Index b, Index c) {
  auto t = static_cast<Index>(out_.triangles.size());
  out_.triangles.insert(out_.triangles.end(), {i0, i1, i2});
  out_.halfedges.insert(out_.halfedges.end(), {-1, -1, -1});
  linkHalfedges(t, a);
  linkHalfedges(t + 1, b);
  linkHalfedges(t + 2, c);
  return t;
}

Index Sweep::legalize(Index a) {
  std::vector<Index>& tri = out_.triangles;
  std::vector<Index>& half = out_.halfedges;
  edgeStack_.clear();
  for (;;) {
    Index b = half[a];
    Index a0 = a - a % 3;
    Index ar = a0 + (a + 2) % 3;
    auto popOrReturn = [&] {
      if (edgeStack_.empty()) return true;
      a = edgeStack_.back();
      edgeStack_.pop_back();
      return false;
    };
    if (b == -1) {
      if (popOrReturn()) return ar;
      continue;
    }
    Index b0 = b - b % 3;
    Index al = a0 + (a + 1) % 3;
    Index bl = b0 + (b + 2) % 3;
    Vec2 p0 = p_[tri[ar]], pr = p_[tri[a]], pl = p_[tri[al]], p1 = p_[tri[bl]];
    // Flip only when p1 is inside the circle of the clockwise triangle and the
    // quadrilateral is strictly convex, so exact ties never cycle.
    bool flip = incircle(p0.x, p0.y, pr.x, pr.y, pl.x, pl.y, p1.x, p1.y) < 0 &&
                orient(p0, p1, pr) * orient(p0, p1, pl) < 0;
    if (!flip) {
      if (popOrReturn()) return ar;
      continue;
    }
    tri[a] = tri[bl];
    tri[b] = tri[ar];
    Index hbl = half[bl];
    if (hbl == -1) {
      Index e = hullStart_;
      for (Index steps = 0; steps < n_; ++steps) {
        if (hullTri_[e] == bl) {
          hullTri_[e] = a;
          break;
        }
        e = hullPrev_[e];
        if (e == hullStart_) break;
      }
    }
    linkHalfedges(a, hbl);
    linkHalfedges(b, half[ar]);
    linkHalfedges(ar, bl);
    edgeStack_.push_back(b0 + (b + 1) % 3);
  }
}

// The seed triangle: the point nearest the centre of the bounding box, its
// nearest neighbour, and the point making the smallest circumcircle with
// them. Only points off the line of the first two by the exact orientation
// count for the third: a rounded circumradius can be finite for exactly
// collinear points, and their triangle would have no area.
bool Sweep::chooseSeeds(const std::vector<Index>& finite, Index& i0, Index& i1, Index& i2) const {
  Rect box;
  for (Index i : finite) box = includePoint(box, p_[i]);
  Vec2 mid{(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5};
  double best = kInfinity;
  i0 = finite[0];
  for (Index i : finite) {
    double d = lengthSquared(p_[i] - mid);
    if (d < best) {
      best = d;
      i0 = i;
    }
  }
  best = kInfinity;
  i1 = 0;
  for (Index i : finite) {
    double d = lengthSquared(p_[i] - p_[i0]);
    if (d > 0 && d < best) {
      best = d;
      i1 = i;
    }
  }
  best = kInfinity;
  i2 = -1;
  for (Index i : finite) {
    if (i == i0 || i == i1) continue;
    double r = circumradius2(p_[i0], p_[i1], p_[i]);
    if (r < best && orient(p_[i0], p_[i1], p_[i]) != 0) {
      best = r;
      i2 = i;
    }
  }
  return i2 >= 0;
}

void Sweep::insert(Index i) {
  Vec2 p = p_[i];
  Index k = key(p);
  Index start = 0;
  for (Index j = 0; j < hashSize_; ++j) {
    start = hullHash_[(k + j) % hashSize_];
    if (start != -1 && start != hullNext_[start]) break;
  }
  start = hullPrev_[start];
  Index e = start;
  while (orient(p, p_[e], p_[hullNext_[e]]) <= 0) {
    e = hullNext_[e];
    if (e == start) return;  // inside the hull or on it: left out
  }

  Index t = pushTriangle(e, i, hullNext_[e], -1, -1, hullTri_[e]);
  hullTri_[i] = legalize(t + 2);
  hullTri_[e] = t;
  ++hullSize_;

  Index m = hullNext_[e];
  while (orient(p, p_[m], p_[hullNext_[m]]) > 0) {
    Index q = hullNext_[m];
    t = pushTriangle(m, i, q, hullTri_[i], -1, hullTri_[m]);
    hullTri_[i] = legalize(t + 2);
    hullNext_[m] = m;
    --hullSize_;
    m = q;
  }
  if (e == start) {
    for (;;) {
      Index q = hullPrev_[e];
      if (!(orient(p, p_[q], p_[e]) > 0)) break;
      t = pushTriangle(q, i, e, -1, hullTri_[e], hullTri_[q]);
      legalize(t + 2);
      hullTri_[q] = t;
      hullNext_[e] = e;
      --hullSize_;
      e = q;
    }
  }

  hullStart_ = e;
  hullPrev_[i] = e;
  hullNext_[e] = i;
  hullPrev_[m] = i;
  hullNext_[i] = m;
  hullHash_[key(p)] = i;
  hullHash_[key(p_[e])] = e;
}

void Sweep::run() {
  n_ = static_cast<Index>(p_.size());
  if (n_ < 3) return;
  // Points with a non-finite coordinate take no part at all: not in the box,
  // the seeds or the insertion order.
  std::vector<Index> finite;
  finite.reserve(n_);
  for (Index i = 0; i < n_; ++i)
    if (isFinitePoint(p_[i])) finite.push_back(i);
  if (finite.size() < 3) return;

  Index s0, s1, s2;
  if (!chooseSeeds(finite, s0, s1, s2)) return;
  if (!(orient(p_[s0], p_[s1], p_[s2]) > 0)) std::swap(s1, s2);

  hashSize_ = static_cast<Index>(std::ceil(std::sqrt(static_cast<double>(n_))));
  hullHash_.assign(hashSize_, -1);
  hullPrev_.assign(n_, 0);
  hullNext_.assign(n_, 0);
  hullTri_.assign(n_, 0);
  centre_ = circumcenter(p_[s0], p_[s2], p_[s1]);

  // Insertion order: distance from the seed circle's centre, ties by index.
  struct Entry {
    double dist;
    Index id;
  };
  std::vector<Entry> order;
  order.reserve(finite.size());
  for (Index i : finite) {
    double d = lengthSquared(p_[i] - centre_);
    order.push_back({std::isnan(d) ? kInfinity : d, i});
  }
  std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    return a.dist < b.dist || (a.dist == b.dist && a.id < b.id);
  });

  Index cap = 3 * std::max<Index>(2 * n_ - 5, 0);
  out_.triangles.reserve(cap);
  out_.halfedges.reserve(cap);
  hullStart_ = s0;
  hullNext_[s0] = s2;
  hullNext_[s2] = s1;
  hullNext_[s1] = s0;
  hullPrev_[s2] = s0;
  hullPrev_[s1] = s2;
  hullPrev_[s0] = s1;
  hullTri_[s0] = 0;
  hullTri_[s2] = 1;
  hullTri_[s1] = 2;
  hullHash_[key(p_[s0])] = s0;
  hullHash_[key(p_[s2])] = s2;
  hullHash_[key(p_[s1])] = s1;
  pushTriangle(s0, s2, s1, -1, -1, -1);
  hullSize_ = 3;

  Vec2 last;
  for (std::size_t k = 0; k < order.size(); ++k) {
    Index i = order[k].id;
    Vec2 p = p_[i];
    if (k > 0 && std::abs(p.x - last.x) <= 1e-12 && std::abs(p.y - last.y) <= 1e-12) continue;
    last = p;
    if (i == s0 || i == s1 || i == s2) continue;
    insert(i);
  }

  out_.hull.reserve(hullSize_);
  Index e = hullStart_;
  for (Index k = 0; k < hullSize_; ++k) {
    out_.hull.push_back(e);
    e = hullNext_[e];
  }
}

}  // namespace

double pseudoAngle(double dx, double dy) {
  double p = dx / (std::abs(dx) + std::abs(dy));
  return dy > 0 ? (3 - p) / 4 : (1 + p) / 4;
}

std::int64_t hullHashKey(Vec2 p, Vec2 centre, std::int64_t hashSize) {
  double angle = pseudoAngle(p.x - centre.x, p.y - centre.y);
  // The angle lies in [0, 1] when it is a number; 1 itself wraps to 0.
  if (!(angle >= 0 && angle <= 1)) return 0;
  auto k = static_cast<std::int64_t>(std::floor(static_cast<double>(hashSize) * angle));
  return k % hashSize;
}

Vec2 circumcenter(Vec2 a, Vec2 b, Vec2 c) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double ex = c.x - a.x, ey = c.y - a.y;
  double bl = dx * dx + dy * dy;
  double cl = ex * ex + ey * ey;
  double d = dx * ey - dy * ex;
  if (std::abs(d) < 1e-300) return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
  return {a.x + (ey * bl - dy * cl) * 0.5 / d, a.y + (dx * cl - ex * bl) * 0.5 / d};
}

double circumradius2(Vec2 a, Vec2 b, Vec2 c) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double ex = c.x - a.x, ey = c.y - a.y;
  double bl = dx * dx + dy * dy;
  double cl = ex * ex + ey * ey;
  double d = dx * ey - dy * ex;
  double x = (ey * bl - dy * cl) * 0.5 / d;
  double y = (dx * cl - ex * bl) * 0.5 / d;
  return x * x + y * y;
}

Triangulation delaunay(std::span<const Vec2> points) {
  Triangulation out;
  out.points.assign(points.begin(), points.end());
  Sweep(out).run();
  return out;
}

std::int64_t triangleCount(const Triangulation& t) {
  return static_cast<std::int64_t>(t.triangles.size() / 3);
}

}  // namespace torlen
