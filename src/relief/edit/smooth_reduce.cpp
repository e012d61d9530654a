#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/grid_size.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

bool smoothMaskMatches(const HeightGrid& field, const std::vector<std::uint8_t>& mask) {
  return mask.size() == static_cast<std::size_t>(field.w * field.h);
}

// max(0, v), with NaN giving 0.
float floorAtZero(double v) { return v > 0 ? static_cast<float>(v) : 0.0f; }

// Blurs inside the outline: the outside counts as 0 and keeps its values.
void smoothInsideOutline(Component& c, double radius) {
  const HeightGrid& f = *c.field;
  const bool masked = smoothMaskMatches(f, c.mask);
  HeightGrid blurred = f;
  if (masked) {
    for (std::size_t i = 0; i < blurred.data.size(); ++i) {
      if (c.mask[i] == 0) blurred.data[i] = 0;
    }
  }
  blurHeightGrid(blurred, radius, {});
  auto out = std::make_shared<HeightGrid>(f);
  for (std::size_t i = 0; i < out->data.size(); ++i) {
    if (!masked || c.mask[i] != 0) out->data[i] = blurred.data[i];
  }
  c.field = std::move(out);
}

// Heights and coverage padded by the margin and blurred together; the soft edge joins the
// component where its coverage passes 0.01.
void smoothIntoBackground(Component& c, double radius) {
  const HeightGrid& f = *c.field;
  const double margin = std::ceil(radius) + 1;
  checkGridSize(static_cast<double>(f.w) + 2 * margin, static_cast<double>(f.h) + 2 * margin);
  const auto g = static_cast<std::int64_t>(margin);
  std::int64_t cellX = 0;
  std::int64_t cellY = 0;
  if (__builtin_sub_overflow(c.cellX, g, &cellX) || __builtin_sub_overflow(c.cellY, g, &cellY)) {
    throw OverflowError("component shift overflows");
  }
  const std::int64_t w = f.w + 2 * g;
  const std::int64_t h = f.h + 2 * g;
  const Vec2 origin{f.ox - static_cast<double>(g) * f.cell, f.oy - static_cast<double>(g) * f.cell};
  HeightGridRef heights = newHeightGrid(w, h, origin, f.cell, 0);
  HeightGridRef coverage = newHeightGrid(w, h, origin, f.cell, 0);
  const bool masked = smoothMaskMatches(f, c.mask);
  for (std::int64_t row = 0; row < f.h; ++row) {
    for (std::int64_t col = 0; col < f.w; ++col) {
      const auto from = static_cast<std::size_t>(col + row * f.w);
      const double weight = masked ? maskByteWeight(c.mask[from]) : 1.0;
      if (!(weight > 0)) continue;
      const auto to = static_cast<std::size_t>(col + g + (row + g) * w);
      heights->data[to] = f.data[from];
      coverage->data[to] = static_cast<float>(weight);
    }
  }
  blurHeightGrid(*heights, radius, {});
  blurHeightGrid(*coverage, radius, {});
  std::vector<std::uint8_t> mask(heights->data.size(), 0);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const double k = coverage->data[i];
    if (k > 0.01) {
      mask[i] = coverageByte(k);
    } else {
      heights->data[i] = 0;
    }
  }
  c.field = std::move(heights);
  c.mask = std::move(mask);
  c.cellX = cellX;
  c.cellY = cellY;
  cropToMask(c);
}

}  // namespace

double smoothRadius(double strength) {
  if (!(strength > 0)) return 0;
  const double s = (strength < 100 ? strength : 100) / 100;
  return 12 * s * s;
}

void smoothComponent(Component& c, double radius, std::uint8_t keepOutline) {
  if (!c.field || hasChildren(c) || !(radius > 0.1) || !std::isfinite(radius)) return;
  if (keepOutline != 0) {
    smoothInsideOutline(c, radius);
  } else {
    smoothIntoBackground(c, radius);
  }
}

ReducedHeights reduceHeightGrid(const HeightGrid& field, const HeightGrid& base,
                                const std::vector<std::uint8_t>& mask, double fraction) {
  if (base.w != field.w || base.h != field.h || base.data.size() != field.data.size()) {
    throw ValueError("height reduction base does not match its grid");
  }
  const bool masked = smoothMaskMatches(field, mask);
  // The highest value, and the largest value at s = 0 (each cell's f - (1 - s)·b, at least 0),
  // with their cells.
  double highest = 0, whole = 0;
  std::size_t top = field.data.size(), lowest = field.data.size();
  for (std::size_t i = 0; i < field.data.size(); ++i) {
    if (masked && mask[i] == 0) continue;
    // NaN fails the comparisons.
    if (field.data[i] > highest) {
      highest = field.data[i];
      top = i;
    }
    const double d = field.data[i] - base.data[i] * 1.0;
    if (d > whole) {
      whole = d;
      lowest = i;
    }
  }
  ReducedHeights out;
  out.grid = std::make_shared<HeightGrid>(field);
  if (!(fraction < 1) || !(highest > 0)) return out;
  const double target = highest * (fraction > 0 ? fraction : 0);
  std::vector<float>& cells = out.grid->data;
  if (whole > target) {
    // Even without any base the detail is too tall: it is scaled to the target.
    const double divisor = whole > 1e-9 ? whole : 1e-9;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const double detail = static_cast<double>(field.data[i]) - static_cast<double>(base.data[i]);
      cells[i] = floorAtZero(detail * target / divisor);
    }
    out.factor = 0;
    return out;
  }
  // Bisection on s. A cell's value is linear in s, so on [lo, hi] it stays below the larger of
  // its values at the ends, while the largest value stays above the lines of the cells largest
  // at the ends: a cell whose larger end is below the least of those lines is never the largest
  // again and leaves the search, which finds the same largest values with fewer cells each round.
  struct End {
    double t, value, slope;
  };
  End lo{0, whole, lowest < base.data.size() ? static_cast<double>(base.data[lowest]) : 0};
  End hi{1, highest, static_cast<double>(base.data[top])};
  std::vector<std::uint32_t> candidates;
  candidates.reserve(field.data.size());
  for (int round = 0; round < 30; ++round) {
    const double mid = (lo.t + hi.t) / 2;
    const auto bound = [&](double t) {
      return std::max({0.0, lo.value + (t - lo.t) * lo.slope, hi.value - (hi.t - t) * hi.slope});
    };
    double least = std::min(bound(lo.t), bound(hi.t));
    if (std::abs(lo.slope - hi.slope) > 1e-300) {
      const double cross =
          (hi.value - hi.t * hi.slope - lo.value + lo.t * lo.slope) / (lo.slope - hi.slope);
      if (cross > lo.t && cross < hi.t) least = std::min(least, bound(cross));
    }
    least -= 1e-9 * (1 + std::abs(least));
    double best = 0, slope = 0;
    const auto visit = [&](std::size_t i) {
      const double f = field.data[i], g = base.data[i];
      if (std::max(f - g * (1 - lo.t), f - g * (1 - hi.t)) < least) return false;
      const double d = f - g * (1 - mid);
      if (d > best) {
        best = d;
        slope = g;
      }
      return true;
    };
    if (round == 0) {
      // The first round visits every cell and keeps those that stay in the search.
      for (std::size_t i = 0; i < field.data.size(); ++i)
        if ((!masked || mask[i] != 0) && visit(i))
          candidates.push_back(static_cast<std::uint32_t>(i));
    } else {
      std::size_t kept = 0;
      for (const std::uint32_t i : candidates)
        if (visit(i)) candidates[kept++] = i;
      candidates.resize(kept);
    }
    if (best > target) {
      hi = {mid, best, slope};
    } else {
      lo = {mid, best, slope};
    }
  }
  const double lowT = lo.t, highT = hi.t;
  const double s = (lowT + highT) / 2;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = floorAtZero(static_cast<double>(field.data[i]) -
                           (1 - s) * static_cast<double>(base.data[i]));
  }
  out.factor = s;
  return out;
}

}  // namespace torlen
