#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/render/render_steps.h"

namespace torlen {

namespace {

constexpr double kSameSq = 1e-12;
constexpr double kTurn = 1e-12;

double distSq(Vec2 a, Vec2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

bool samePoint(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

// Inside the triangle or on its border, for an outline of orientation s.
bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, double s) {
  return ((p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y)) * s >= 0 &&
         ((p.y - b.y) * (c.x - b.x) - (p.x - b.x) * (c.y - b.y)) * s >= 0 &&
         ((p.y - c.y) * (a.x - c.x) - (p.x - c.x) * (a.y - c.y)) * s >= 0;
}

// A point of the outline other than a, b and c (by coordinates) in the triangle.
bool earBlockedBy(Vec2 p, Vec2 a, Vec2 b, Vec2 c, double s) {
  return inTriangle(p, a, b, c, s) && !samePoint(p, a) && !samePoint(p, b) && !samePoint(p, c);
}

// The points still in the outline, bucketed on a uniform grid so that the ear test looks only
// at the points near the triangle. A removed point leaves its cell: the cell's last live entry
// takes its place, so the queries see live points only.
class PointGrid {
 public:
  explicit PointGrid(const std::vector<Vec2>& pts) : pts_(pts), alive_(pts.size(), 1) {
    double minX = pts[0].x, minY = pts[0].y, maxX = minX, maxY = minY;
    for (const Vec2& p : pts) {
      finite_ = finite_ && std::isfinite(p.x) && std::isfinite(p.y);
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    if (!finite_) {
      return;
    }
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(double(pts.size()) / 2)));
    cols_ = rows_ = std::max<std::int64_t>(1, side);
    minX_ = minX;
    minY_ = minY;
    const double w = maxX - minX, h = maxY - minY;
    cellW_ = w > 0 ? w / double(cols_) : 1;
    cellH_ = h > 0 ? h / double(rows_) : 1;
    // Rounding in the border test may admit a point a hair outside the triangle's box.
    margin_ = 1e-9 * std::max({w, h, std::fabs(minX), std::fabs(minY), std::fabs(maxX),
                               std::fabs(maxY), 1.0});
    start_.assign(std::size_t(cols_ * rows_) + 1, 0);
    for (const Vec2& p : pts) {
      ++start_[std::size_t(cellOf(p)) + 1];
    }
    for (std::size_t k = 1; k < start_.size(); ++k) {
      start_[k] += start_[k - 1];
    }
    items_.resize(pts.size());
    itemPts_.resize(pts.size());
    where_.resize(pts.size());
    end_.assign(start_.begin(), start_.end() - 1);
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const std::size_t cell = std::size_t(cellOf(pts[k]));
      where_[k] = end_[cell];
      itemPts_[end_[cell]] = pts[k];
      items_[end_[cell]++] = std::uint32_t(k);
    }
  }

  void remove(std::size_t k) {
    alive_[k] = 0;
    if (!finite_) {
      return;
    }
    const std::size_t cell = std::size_t(cellOf(pts_[k]));
    const std::uint32_t lastAt = --end_[cell], last = items_[lastAt];
    items_[where_[k]] = last;
    itemPts_[where_[k]] = itemPts_[lastAt];
    where_[last] = where_[k];
  }

  // Whether a point of the outline other than a, b and c (by coordinates) lies in the triangle.
  bool anyInside(Vec2 a, Vec2 b, Vec2 c, double s) const {
    if (!finite_) {
      for (std::size_t k = 0; k < pts_.size(); ++k) {
        if (alive_[k] && earBlockedBy(pts_[k], a, b, c, s)) {
          return true;
        }
      }
      return false;
    }
    const double x0 = std::min({a.x, b.x, c.x}) - margin_, x1 = std::max({a.x, b.x, c.x}) + margin_;
    const double y0 = std::min({a.y, b.y, c.y}) - margin_, y1 = std::max({a.y, b.y, c.y}) + margin_;
    const std::int64_t r0 = row(y0), r1 = row(y1);
    // Each edge's y range and x step per unit of y, so a band's crossings cost no division.
    struct Edge {
      Vec2 p, q;
      double yLow, yHigh, slope;
    };
    Edge edges[3];
    const Vec2 corners[4] = {a, b, c, a};
    for (int e = 0; e < 3; ++e) {
      const Vec2 p = corners[e], q = corners[e + 1];
      edges[e] = {p, q, std::min(p.y, q.y), std::max(p.y, q.y),
                  p.y == q.y ? 0.0 : (q.x - p.x) / (q.y - p.y)};
    }
    for (std::int64_t r = r0; r <= r1; ++r) {
      // The cells of this row that the triangle crosses: its extent within the row's band, from
      // each edge's part in the band (the margin covers the rounding of the crossings).
      const double by0 = std::max(y0, minY_ + double(r) * cellH_ - margin_);
      const double by1 = std::min(y1, minY_ + double(r + 1) * cellH_ + margin_);
      double bx0 = x1, bx1 = x0;
      for (const Edge& e : edges) {
        if (e.yHigh < by0 || e.yLow > by1) continue;
        double xa = e.p.x, xb = e.q.x;
        if (e.p.y != e.q.y) {
          xa = e.p.x + (std::max(e.yLow, by0) - e.p.y) * e.slope;
          xb = e.p.x + (std::min(e.yHigh, by1) - e.p.y) * e.slope;
        }
        bx0 = std::min({bx0, xa, xb});
        bx1 = std::max({bx1, xa, xb});
      }
      if (bx0 > bx1) {
        continue;
      }
      bx0 = std::max(x0, bx0 - margin_);
      bx1 = std::min(x1, bx1 + margin_);
      const std::int64_t c0 = column(bx0), c1 = column(bx1);
      for (std::int64_t col = c0; col <= c1; ++col) {
        const std::size_t cell = std::size_t(r * cols_ + col);
        for (std::uint32_t at = start_[cell]; at < end_[cell]; ++at) {
          const Vec2 p = itemPts_[at];
          if (p.x >= bx0 && p.x <= bx1 && p.y >= by0 && p.y <= by1 && earBlockedBy(p, a, b, c, s)) {
            return true;
          }
        }
      }
    }
    return false;
  }

 private:
  std::int64_t column(double x) const {
    return std::clamp<std::int64_t>(
        std::int64_t(std::clamp((x - minX_) / cellW_, -1.0, double(cols_))), 0, cols_ - 1);
  }
  std::int64_t row(double y) const {
    return std::clamp<std::int64_t>(
        std::int64_t(std::clamp((y - minY_) / cellH_, -1.0, double(rows_))), 0, rows_ - 1);
  }
  std::int64_t cellOf(Vec2 p) const { return row(p.y) * cols_ + column(p.x); }

  const std::vector<Vec2>& pts_;
  std::vector<char> alive_;
  bool finite_ = true;
  std::int64_t cols_ = 1, rows_ = 1;
  double minX_ = 0, minY_ = 0, cellW_ = 1, cellH_ = 1, margin_ = 0;
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> end_;
  std::vector<std::uint32_t> items_;
  // The points of items_, beside them so that a cell's scan reads one run of memory.
  std::vector<Vec2> itemPts_;
  std::vector<std::uint32_t> where_;
};

}  // namespace

std::vector<Vec2> earClipTriangles(const Vec2* points, std::size_t count) {
  std::vector<Vec2> out;
  std::vector<Vec2> pts;
  pts.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (pts.empty() || !(distSq(points[k], pts.back()) <= kSameSq)) {
      pts.push_back(points[k]);
    }
  }
  if (pts.size() < 2) {
    return out;
  }
  if (distSq(pts.back(), pts.front()) <= kSameSq) {
    pts.pop_back();
  }
  const std::size_t n = pts.size();
  if (n < 3) {
    return out;
  }
  double area = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Vec2 p = pts[k], q = pts[(k + 1) % n];
    area += p.x * q.y - q.x * p.y;
  }
  const double s = area >= 0 ? 1 : -1;

  // The remaining outline as a ring in index order: position i of the list is node cur, the
  // list's first entry is the lowest index left (head).
  std::vector<std::size_t> prev(n), next(n);
  for (std::size_t k = 0; k < n; ++k) {
    prev[k] = (k + n - 1) % n;
    next[k] = (k + 1) % n;
  }
  PointGrid grid(pts);
  std::size_t m = n, head = 0, cur = 0, misses = 0;
  out.reserve(3 * (n - 2));
  const auto unlink = [&](std::size_t k) {
    next[prev[k]] = next[k];
    prev[next[k]] = prev[k];
    if (k == head) {
      head = next[k];
    }
    grid.remove(k);
    --m;
    // The entry after the removed one takes its position; past the end that is the first.
    cur = next[k];
  };
  bool clipped = true;
  while (m > 3) {
    if (misses >= 2 * m) {
      clipped = false;
      break;
    }
    const Vec2 a = pts[prev[cur]], b = pts[cur], c = pts[next[cur]];
    const double cross = ((c.y - b.y) * (b.x - a.x) - (c.x - b.x) * (b.y - a.y)) * s;
    if (cross > kTurn) {
      // The points next along the outline are the likeliest to lie in the ear: they are tried
      // before the grid, which finds any other.
      if (earBlockedBy(pts[prev[prev[cur]]], a, b, c, s) ||
          earBlockedBy(pts[next[next[cur]]], a, b, c, s) || grid.anyInside(a, b, c, s)) {
        ++misses;
        cur = next[cur];
      } else {
        out.insert(out.end(), {a, b, c});
        unlink(cur);
        misses = 0;
      }
    } else if (std::fabs(cross) > kTurn) {
      ++misses;
      cur = next[cur];
    } else {
      unlink(cur);
      misses = 0;
    }
  }
  if (clipped) {
    const std::size_t b = next[head];
    out.insert(out.end(), {pts[head], pts[b], pts[next[b]]});
    return out;
  }
  for (std::size_t k = next[head]; next[k] != head; k = next[k]) {
    out.insert(out.end(), {pts[head], pts[k], pts[next[k]]});
  }
  return out;
}

}  // namespace torlen
