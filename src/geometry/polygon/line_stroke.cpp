#include "geometry/polygon/line_stroke.h"

#include <cmath>

#include "base/constants.h"

namespace torlen {

namespace {

// Lengths do not overflow for coordinates near the float64 range: a sum of squares that is not a
// normal finite number is taken again with hypot, which is slower.
double strokeSpan(double dx, double dy) {
  const double squares = dx * dx + dy * dy;
  if (std::isnormal(squares)) return std::sqrt(squares);
  return std::hypot(dx, dy);
}

// Entries of at most this much end a dash or gap: the walk never stalls on one.
constexpr double kDashEnd = 1e-9;

// The walk of a pattern along a polyline.
class DashWalk {
 public:
  // total is the scaled pattern's sum.
  DashWalk(std::span<const double> pattern, double scale, double total,
           const std::function<void(const Polyline&)>& visit)
      : pattern_(pattern),
        scale_(scale),
        // Whole cycles of an odd pattern swap dashes for gaps: two of them make one that does not.
        cycle_(pattern.size() % 2 == 0 ? total : 2 * total),
        left_(pattern[0] * scale),
        visit_(visit) {}

  void start(Vec2 p) { piece_ = {p}; }

  // A straight stretch from a to b, drawn where the pattern draws.
  void walk(Vec2 a, Vec2 b) {
    const Vec2 along = b - a;
    double dist = strokeSpan(along.x, along.y);
    const Vec2 dir = along / dist;
    double travelled = 0;
    while (dist > kDashEnd) {
      const double step = std::min(dist, left_);
      travelled += step;
      left_ -= step;
      dist -= step;
      const Vec2 at = a + dir * travelled;
      if (drawing_) piece_.push_back(at);
      if (left_ <= kDashEnd) endEntry(at);
    }
  }

  // A stretch of the given length that draws nothing visible: the pattern moves on, and the
  // walk picks up at b.
  void skip(double dist, Vec2 b) {
    flush();
    if (dist < left_ && left_ - dist > kDashEnd) {
      left_ -= dist;
    } else {
      dist -= left_;
      advance();
      dist = std::fmod(dist, cycle_);
      for (std::size_t i = 0;
           i <= 2 * pattern_.size() && !(dist < left_ && left_ - dist > kDashEnd); ++i) {
        dist -= left_;
        advance();
      }
      left_ -= std::max(dist, 0.0);
    }
    piece_ = {b};
  }

  // A segment that cannot be measured: the piece ends and the walk goes on from b.
  void restart(Vec2 b) {
    flush();
    piece_ = {b};
  }

  void finish() { flush(); }

 private:
  void flush() {
    if (drawing_ && piece_.size() > 1) visit_(piece_);
    piece_.clear();
  }
  void advance() {
    index_ = (index_ + 1) % pattern_.size();
    left_ = pattern_[index_] * scale_;
    drawing_ = !drawing_;
  }
  void endEntry(Vec2 at) {
    flush();
    advance();
    piece_ = {at};
  }

  std::span<const double> pattern_;
  double scale_;
  double cycle_;
  std::size_t index_ = 0;
  double left_;
  bool drawing_ = true;
  Polyline piece_;
  const std::function<void(const Polyline&)>& visit_;
};

// Which sides of the window a point lies beyond, one bit each.
int windowOutcode(Vec2 p, const Rect& w) {
  return (p.x < w.minX ? 1 : 0) | (p.x > w.maxX ? 2 : 0) | (p.y < w.minY ? 4 : 0) |
         (p.y > w.maxY ? 8 : 0);
}

// The part from .. to of the segment a b that lies in the window, found by moving each end
// that lies outside onto the window's edge (Cohen and Sutherland): a moved coordinate is the
// edge's exactly, so a part a few pixels long of a segment 1e300 long keeps its length. False
// when no part of it lies in the window.
bool clipToWindow(Vec2 a, Vec2 b, const Rect& w, Vec2& from, Vec2& to) {
  from = a;
  to = b;
  int codeFrom = windowOutcode(from, w), codeTo = windowOutcode(to, w);
  // Each step puts one end on an edge it lay beyond; four steps per end at most.
  for (int step = 0; step < 8; ++step) {
    if ((codeFrom | codeTo) == 0) return true;
    if (codeFrom & codeTo) return false;
    const bool first = codeFrom != 0;
    const int code = first ? codeFrom : codeTo;
    Vec2 p;
    if (code & 4) {
      p = {a.x + (b.x - a.x) * ((w.minY - a.y) / (b.y - a.y)), w.minY};
    } else if (code & 8) {
      p = {a.x + (b.x - a.x) * ((w.maxY - a.y) / (b.y - a.y)), w.maxY};
    } else if (code & 1) {
      p = {w.minX, a.y + (b.y - a.y) * ((w.minX - a.x) / (b.x - a.x))};
    } else {
      p = {w.maxX, a.y + (b.y - a.y) * ((w.maxX - a.x) / (b.x - a.x))};
    }
    if (first) {
      from = p;
      codeFrom = windowOutcode(from, w);
    } else {
      to = p;
      codeTo = windowOutcode(to, w);
    }
  }
  return (codeFrom | codeTo) == 0;
}

// total is the scaled pattern's sum, above 1e-6.
void walkDashes(std::span<const Vec2> points, std::span<const double> pattern, double scale,
                double total, const Rect* window,
                const std::function<void(const Polyline&)>& visit) {
  if (points.empty()) return;
  DashWalk walk(pattern, scale, total, visit);
  walk.start(points[0]);
  Vec2 position = points[0];
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 f = points[i];
    const double dist = strokeSpan(f.x - position.x, f.y - position.y);
    if (!std::isfinite(dist)) {
      walk.restart(f);
    } else if (!window) {
      walk.walk(position, f);
    } else {
      Vec2 from, to;
      if (!clipToWindow(position, f, *window, from, to)) {
        walk.skip(dist, f);
      } else {
        if (!(from == position))
          walk.skip(strokeSpan(from.x - position.x, from.y - position.y), from);
        walk.walk(from, to);
        if (!(to == f)) walk.skip(strokeSpan(f.x - to.x, f.y - to.y), f);
      }
    }
    position = f;
  }
  walk.finish();
}

}  // namespace

Polyline circlePolygon(Vec2 centre, double radius) {
  double count = std::trunc(3 * radius);
  if (!(count >= 8)) count = 8;  // NaN too
  if (count > 48) count = 48;
  const int n = static_cast<int>(count);
  Polyline out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double angle = -kTwoPi * i / n;
    out.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return out;
}

void forEachStrokePolygon(std::span<const Vec2> points, bool closed, double width,
                          std::string_view lineCap, std::string_view lineJoin,
                          const std::function<bool(const Polyline&)>& visit) {
  Polyline pts(points.begin(), points.end());
  if (closed && pts.size() > 2) pts.push_back(pts[0]);
  if (pts.size() < 2) return;
  const double h = width / 2;
  const bool square = lineCap == "square" && !closed;
  const std::size_t last = pts.size() - 2;  // the last segment
  Polyline polygon;
  for (std::size_t k = 0; k <= last; ++k) {
    Vec2 a = pts[k], b = pts[k + 1];
    const double d = strokeSpan(b.x - a.x, b.y - a.y);
    if (d < 1e-9) continue;
    const Vec2 u = (b - a) / d;
    const Vec2 nrm = Vec2{-u.y, u.x} * h;
    if (square && k == 0) a = a - u * h;
    if (square && k == last) b = b + u * h;
    polygon = {a + nrm, b + nrm, b - nrm, a - nrm};
    if (!visit(polygon)) return;
  }
  const bool bevel = lineJoin.size() == 5 && width <= 2.5 && lineJoin == "bevel";
  if (!bevel) {
    for (std::size_t j = closed ? 0 : 1; j <= last; ++j) {
      if (!visit(circlePolygon(pts[j], h))) return;
    }
  }
  if (lineCap == "round" && !closed) {
    if (!visit(circlePolygon(pts.front(), h))) return;
    visit(circlePolygon(pts.back(), h));
  }
}

std::vector<Polyline> strokePolyline(std::span<const Vec2> points, bool closed, double width,
                                     std::string_view lineCap, std::string_view lineJoin) {
  std::vector<Polyline> out;
  forEachStrokePolygon(points, closed, width, lineCap, lineJoin, [&](const Polyline& polygon) {
    out.push_back(polygon);
    return true;
  });
  return out;
}

double dashPatternTotal(std::span<const double> pattern) {
  double total = 0;
  for (double entry : pattern) {
    if (!(entry >= 0) || !std::isfinite(entry)) return kNaN;
    total += entry;
  }
  return total;
}

std::vector<Polyline> dashPolyline(std::span<const Vec2> points, std::span<const double> pattern) {
  const double total = dashPatternTotal(pattern);
  if (pattern.empty() || !(total > 1e-6) || !std::isfinite(total)) {
    return {Polyline(points.begin(), points.end())};
  }
  std::vector<Polyline> out;
  walkDashes(points, pattern, 1, total, nullptr,
             [&](const Polyline& piece) { out.push_back(piece); });
  return out;
}

void forEachDashPiece(std::span<const Vec2> points, std::span<const double> pattern, double scale,
                      double total, const Rect& window,
                      const std::function<void(const Polyline&)>& visit) {
  walkDashes(points, pattern, scale, total * scale, &window, visit);
}

}  // namespace torlen
