#include "geometry/exact/delaunay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/constants.h"
#include "geometry/exact/delaunay_steps.h"
#include "geometry/exact/predicates.h"
#include "geometry/exact/radix_sort.h"

namespace torlen {
namespace {

double orient(Vec2 a, Vec2 b, Vec2 c) { return orient2d(a.x, a.y, b.x, b.y, c.x, c.y); }

// The circumcentre of a, b, c relative to a, and the cross product d of b - a
// and c - a it divides by (unguarded: 0 for collinear points).
struct CircumOffset {
  double x, y, d;
};

CircumOffset circumOffset(Vec2 a, Vec2 b, Vec2 c) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double ex = c.x - a.x, ey = c.y - a.y;
  double bl = dx * dx + dy * dy;
  double cl = ex * ex + ey * ey;
  double d = dx * ey - dy * ex;
  return {(ey * bl - dy * cl) * 0.5 / d, (dx * cl - ex * bl) * 0.5 / d, d};
}

// The indices of the finite points ordered by their squared distance from
// centre, ties by index (NaN is taken as infinity).
template <class I>
std::vector<I> sortedByDistance(const std::vector<Vec2>& points, Vec2 centre) {
  std::vector<Keyed<I>> items;
  items.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!isFinitePoint(points[i])) continue;
    double d = lengthSquared(points[i] - centre);
    items.push_back({orderedBits(std::isnan(d) ? kInf : d), static_cast<I>(i)});
  }
  radixSort(items);
  std::vector<I> out(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out[i] = items[i].value;
  return out;
}

// The Morton code of cell (x, y): their bits interleaved, x's lowest first.
std::uint64_t mortonKey(std::uint32_t x, std::uint32_t y) {
  auto spread = [](std::uint64_t v) {
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
  };
  return spread(x) | (spread(y) << 1);
}

// The working state of one run, with indices of type I (32 bits when the
// triangle records fit, for less memory traffic). Points are renumbered by
// their place or by their insertion order (see run), so that the points and
// hull links a flip reads lie close together in memory; triangles and the
// hull are mapped back to input indices at the end.
//
// Each triangle is one record of eight indices, its three corners' points,
// a gap, then their opposite half-edges, so that one look-up across an edge
// reads one record. By place, a triangle's record lies in the region of the
// point whose insertion made it (each run of kBucketPoints slots has
// kRegionRecords records; a full region's triangles go after all regions),
// so that neighbouring triangles lie near each other in memory too;
// otherwise records follow in the order they are made. Half-edges are
// numbered 4 r + k internally for the k-th edge (k < 3) of record r, and
// renumbered to the result's 3 t + k at the end, t counting the triangles in
// the order they were made.
template <class I>
class Sweep {
 public:
  Sweep(Triangulation& out, bool byPlace) : out_(out), input_(out.points), byPlace_(byPlace) {}

  void run();

 private:
  static constexpr I kNone = -1;
  static constexpr I kBucketPoints = 32;
  static constexpr I kRegionRecords = 2 * kBucketPoints + 8;
  static I next(I e) { return (e & 3) == 2 ? e - 2 : e + 1; }
  static I prev(I e) { return (e & 3) == 0 ? e + 2 : e - 1; }
  // The start point of half-edge e and its opposite half-edge.
  I& start(I e) { return records_[2 * static_cast<std::size_t>(e) - (e & 3)]; }
  I& twin(I e) { return records_[2 * static_cast<std::size_t>(e) - (e & 3) + 4]; }

  I key(Vec2 p) const { return static_cast<I>(hullHashKey(p, centre_, hashSize_)); }
  void linkHalfedges(I a, I b) {
    twin(a) = b;
    if (b != kNone) twin(b) = a;
  }
  I pushTriangle(I i0, I i1, I i2, I a, I b, I c);
  I legalize(I a);
  bool chooseSeeds(std::int64_t& i0, std::int64_t& i1, std::int64_t& i2) const;
  void insert(I i);

  Triangulation& out_;
  const std::vector<Vec2>& input_;
  bool byPlace_;            // points and triangles in memory by place, not by insertion
  std::vector<Vec2> p_;     // by slot
  std::vector<I> inputOf_;  // by slot: the input index
  I n_ = 0;                 // points taking part
  Vec2 centre_;
  std::int64_t hashSize_ = 0;
  std::vector<I> hullPrev_, hullNext_, hullTri_, hullHash_;
  I hullStart_ = 0;
  I hullSize_ = 0;
  std::vector<I> edgeStack_;
  std::vector<I> records_;  // eight indices a triangle
  std::vector<I> used_;     // by region: its records in use
  std::vector<I> made_;     // the records in the order their triangles were made
  I region_ = 0;            // of the point being inserted
};

template <class I>
I Sweep<I>::pushTriangle(I i0, I i1, I i2, I a, I b, I c) {
  std::size_t r;
  if (byPlace_ && used_[region_] < kRegionRecords) {
    r = static_cast<std::size_t>(region_) * kRegionRecords + used_[region_]++;
  } else {
    r = records_.size() / 8;
    records_.resize(records_.size() + 8, kNone);
  }
  I* record = &records_[8 * r];
  record[0] = i0;
  record[1] = i1;
  record[2] = i2;
  made_.push_back(static_cast<I>(r));
  auto t = static_cast<I>(4 * r);
  linkHalfedges(t, a);
  linkHalfedges(t + 1, b);
  linkHalfedges(t + 2, c);
  return t;
}

template <class I>
I Sweep<I>::legalize(I a) {
  edgeStack_.clear();
  for (;;) {
    I ar = prev(a);
    I b = twin(a);
    if (b != kNone) {
      // After a flip a is tested again: its corners p0 and pl stay, pr becomes
      // the point just swung in, and only the point across the new edge is read.
      I al = next(a);
      I i0 = start(ar);
      Vec2 p0 = p_[i0], pr = p_[start(a)], pl = p_[start(al)];
      for (;;) {
        I bl = prev(b);
        I i1 = start(bl);
        Vec2 p1 = p_[i1];
        // Flip only when p1 is strictly inside the circle of the clockwise
        // triangle, so exact ties never cycle. The quadrilateral is then
        // strictly convex: every triangle has area and p1 lies across pr-pl
        // from p0, so the diagonal p0-p1, a chord of that circle's disk,
        // crosses the line pr-pl inside the disk, that is within the edge
        // pr-pl.
        if (!(incircle(p0.x, p0.y, pr.x, pr.y, pl.x, pl.y, p1.x, p1.y) < 0)) break;
        start(a) = i1;
        start(b) = i0;
        I hbl = twin(bl);
        if (hbl == kNone) {
          I e = hullStart_;
          for (I steps = 0; steps < n_; ++steps) {
            if (hullTri_[e] == bl) {
              hullTri_[e] = a;
              break;
            }
            e = hullPrev_[e];
            if (e == hullStart_) break;
          }
        }
        linkHalfedges(a, hbl);
        linkHalfedges(b, twin(ar));
        linkHalfedges(ar, bl);
        edgeStack_.push_back(next(b));
        pr = p1;
        b = hbl;
        if (b == kNone) break;
      }
    }
    if (edgeStack_.empty()) return ar;
    a = edgeStack_.back();
    edgeStack_.pop_back();
  }
}

// The seed triangle: the point nearest the centre of the bounding box, its
// nearest neighbour, and the point making the smallest circumcircle with
// them. Only points off the line of the first two by the exact orientation
// count for the third: a rounded circumradius can be finite for exactly
// collinear points, and their triangle would have no area.
template <class I>
bool Sweep<I>::chooseSeeds(std::int64_t& i0, std::int64_t& i1, std::int64_t& i2) const {
  const std::vector<Vec2>& in = input_;
  auto n = static_cast<std::int64_t>(in.size());
  Rect box;
  for (Vec2 p : in)
    if (isFinitePoint(p)) box = includePoint(box, p);
  Vec2 mid{(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5};
  double best = kInf;
  i0 = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!isFinitePoint(in[i])) continue;
    double d = lengthSquared(in[i] - mid);
    if (i0 == -1 || d < best) {
      best = d;
      i0 = i;
    }
  }
  best = kInf;
  i1 = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (!isFinitePoint(in[i])) continue;
    double d = lengthSquared(in[i] - in[i0]);
    if (d > 0 && d < best) {
      best = d;
      i1 = i;
    }
  }
  best = kInf;
  i2 = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i == i0 || i == i1 || !isFinitePoint(in[i])) continue;
    double r = circumradius2(in[i0], in[i1], in[i]);
    if (r < best && orient(in[i0], in[i1], in[i]) != 0) {
      best = r;
      i2 = i;
    }
  }
  return i2 >= 0;
}

template <class I>
void Sweep<I>::insert(I i) {
  region_ = i / kBucketPoints;
  Vec2 p = p_[i];
  std::int64_t k = key(p);
  I start = 0;
  for (std::int64_t j = 0; j < hashSize_; ++j) {
    std::int64_t bucket = k + j < hashSize_ ? k + j : k + j - hashSize_;
    start = hullHash_[bucket];
    if (start != -1 && start != hullNext_[start]) break;
  }
  start = hullPrev_[start];
  I e = start;
  while (orient(p, p_[e], p_[hullNext_[e]]) <= 0) {
    e = hullNext_[e];
    if (e == start) return;  // inside the hull or on it: left out
  }

  I t = pushTriangle(e, i, hullNext_[e], -1, -1, hullTri_[e]);
  hullTri_[i] = legalize(t + 2);
  hullTri_[e] = t;
  ++hullSize_;

  I m = hullNext_[e];
  while (orient(p, p_[m], p_[hullNext_[m]]) > 0) {
    I q = hullNext_[m];
    t = pushTriangle(m, i, q, hullTri_[i], -1, hullTri_[m]);
    hullTri_[i] = legalize(t + 2);
    hullNext_[m] = m;
    --hullSize_;
    m = q;
  }
  if (e == start) {
    for (;;) {
      I q = hullPrev_[e];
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

template <class I>
void Sweep<I>::run() {
  const std::vector<Vec2>& in = input_;
  auto total = static_cast<std::int64_t>(in.size());
  // Points with a non-finite coordinate take no part at all: not in the box,
  // the seeds or the insertion order.
  if (std::count_if(in.begin(), in.end(), isFinitePoint) < 3) return;
  std::int64_t s0, s1, s2;
  if (!chooseSeeds(s0, s1, s2)) return;
  if (!(orient(in[s0], in[s1], in[s2]) > 0)) std::swap(s1, s2);
  centre_ = circumcenter(in[s0], in[s2], in[s1]);

  // Insertion order: distance from the seed circle's centre, ties by index.
  const std::vector<I> id = sortedByDistance<I>(in, centre_);
  n_ = static_cast<I>(id.size());
  // The sweep numbers the points by their slot in memory: by place, their
  // order along a Morton curve over the bounding box, so that the points a
  // flip reads, which lie near the one being inserted, are near it in memory
  // too; otherwise their rank in the insertion order, so that the points of
  // the sweep's front lie together. Only the numbering changes: the points
  // are inserted in the order above, and slots are mapped back to input
  // indices at the end.
  std::vector<Keyed<I>> byPlace(n_);
  if (byPlace_) {
    Rect box;
    for (I i : id) box = includePoint(box, in[i]);
    double extent = std::max(box.maxX - box.minX, box.maxY - box.minY);
    double scale = extent > 0 ? 65535 / extent : 0;
    for (I r = 0; r < n_; ++r) {
      Vec2 q = in[id[r]];
      byPlace[r] = {mortonKey(static_cast<std::uint32_t>((q.x - box.minX) * scale),
                              static_cast<std::uint32_t>((q.y - box.minY) * scale)),
                    r};
    }
    radixSort(byPlace);
  } else {
    for (I r = 0; r < n_; ++r) byPlace[r] = {0, r};
  }
  std::vector<I> slotOfRank(n_);
  inputOf_.resize(n_);
  p_.resize(n_);
  I r0 = 0, r1 = 0, r2 = 0;
  for (I k = 0; k < n_; ++k) {
    I r = byPlace[k].value;
    std::int64_t i = id[r];
    slotOfRank[r] = k;
    inputOf_[k] = static_cast<I>(i);
    p_[k] = in[i];
    if (i == s0) r0 = k;
    if (i == s1) r1 = k;
    if (i == s2) r2 = k;
  }
  byPlace = {};

  hashSize_ = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(total))));
  hullHash_.assign(hashSize_, -1);
  hullPrev_.assign(n_, 0);
  hullNext_.assign(n_, 0);
  hullTri_.assign(n_, 0);
  std::size_t regions =
      byPlace_ ? (static_cast<std::size_t>(n_) + kBucketPoints - 1) / kBucketPoints : 0;
  used_.assign(regions, 0);
  // Room for the regions and as many triangles again past them, untouched
  // until used.
  std::size_t made = static_cast<std::size_t>(std::max<std::int64_t>(2 * total - 5, 0));
  records_.reserve(8 * (regions * kRegionRecords + made));
  records_.resize(8 * regions * kRegionRecords, kNone);
  made_.reserve(made);
  hullStart_ = r0;
  hullNext_[r0] = r2;
  hullNext_[r2] = r1;
  hullNext_[r1] = r0;
  hullPrev_[r2] = r0;
  hullPrev_[r1] = r2;
  hullPrev_[r0] = r1;
  hullHash_[key(p_[r0])] = r0;
  hullHash_[key(p_[r2])] = r2;
  hullHash_[key(p_[r1])] = r1;
  region_ = r0 / kBucketPoints;
  I first = pushTriangle(r0, r2, r1, -1, -1, -1);
  hullTri_[r0] = first;
  hullTri_[r2] = first + 1;
  hullTri_[r1] = first + 2;
  hullSize_ = 3;

  Vec2 last;
  for (I r = 0; r < n_; ++r) {
    I k = slotOfRank[r];
    Vec2 p = p_[k];
    if (r > 0 && std::abs(p.x - last.x) <= 1e-12 && std::abs(p.y - last.y) <= 1e-12) continue;
    last = p;
    if (k == r0 || k == r1 || k == r2) continue;
    insert(k);
  }

  // Triangles in the order they were made, slots mapped back to input
  // indices.
  std::size_t count = made_.size();
  std::vector<I> madeAt(records_.size() / 8);  // by record
  for (std::size_t t = 0; t < count; ++t) madeAt[made_[t]] = static_cast<I>(t);
  out_.triangles.resize(3 * count);
  out_.halfedges.resize(3 * count);
  for (std::size_t t = 0; t < count; ++t) {
    const I* record = &records_[8 * static_cast<std::size_t>(made_[t])];
    for (std::size_t k = 0; k < 3; ++k) {
      out_.triangles[3 * t + k] = inputOf_[record[k]];
      I h = record[4 + k];
      out_.halfedges[3 * t + k] =
          h == kNone ? -1 : 3 * static_cast<std::int64_t>(madeAt[h >> 2]) + (h & 3);
    }
  }
  out_.hull.reserve(hullSize_);
  I e = hullStart_;
  for (I k = 0; k < hullSize_; ++k) {
    out_.hull.push_back(inputOf_[e]);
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
  // The angle lies in [0, 1] when it is a number, so truncation is the floor,
  // and only 1 itself needs the wrap to 0.
  if (!(angle >= 0 && angle <= 1)) return 0;
  auto k = static_cast<std::int64_t>(static_cast<double>(hashSize) * angle);
  return k < hashSize ? k : k - hashSize;
}

Vec2 circumcenter(Vec2 a, Vec2 b, Vec2 c) {
  CircumOffset o = circumOffset(a, b, c);
  if (std::abs(o.d) < 1e-300) return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
  return {a.x + o.x, a.y + o.y};
}

double circumradius2(Vec2 a, Vec2 b, Vec2 c) {
  CircumOffset o = circumOffset(a, b, c);
  return o.x * o.x + o.y * o.y;
}

namespace {

Triangulation triangulate(std::span<const Vec2> points, bool byPlace) {
  Triangulation out;
  out.points.assign(points.begin(), points.end());
  if (points.size() < 3) return out;
  // 32-bit indices while the internal half-edge numbers fit: 4 per record,
  // at most 2.25 n records in the regions and 2 n past them.
  if (points.size() < (std::size_t{1} << 26)) {
    Sweep<std::int32_t>(out, byPlace).run();
  } else {
    Sweep<std::int64_t>(out, byPlace).run();
  }
  return out;
}

}  // namespace

Triangulation delaunay(std::span<const Vec2> points) { return triangulate(points, false); }

Triangulation delaunayByPlace(std::span<const Vec2> points) { return triangulate(points, true); }

std::int64_t triangleCount(const Triangulation& t) {
  return static_cast<std::int64_t>(t.triangles.size() / 3);
}

}  // namespace torlen
