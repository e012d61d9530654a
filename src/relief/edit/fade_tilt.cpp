/*
 * Lowers the heights of a grid along a straight ramp from a start point to an end point, either by
 * a share of each height or by a distance. Both edits work on a copy, so the input grid is
 * unchanged and a rejected argument yields a plain copy. Each cell's position is projected onto
 * the ramp by the same function, and cells at or before the start keep their height. The distance
 * edit can also keep a record of what was already taken, which stops repeated passes from adding
 * up.
 */
#include <cmath>

#include "relief/edit/edit.h"

namespace torlen {
namespace {

// A mask of another size, an empty one included, is ignored by the callers, so the edit then
// reaches the whole grid.
bool rampMaskMatches(const HeightGrid& field, const std::vector<std::uint8_t>& mask) {
  return mask.size() == static_cast<std::size_t>(field.w * field.h);
}

bool finitePoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Compares the squared length, so ramps shorter than 1e-6 count as degenerate. The negated test
// also catches NaN.
bool rampIsDegenerate(Vec2 start, Vec2 end) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  return !(dx * dx + dy * dy >= 1e-12);
}

}  // namespace

std::string fadeTiltName(std::uint8_t mode) {
  switch (mode) {
    case 0:
      return "Fade";
    case 1:
      return "Tilt";
    default:
      return "";
  }
}

double rampFraction(Vec2 p, Vec2 start, Vec2 end, std::uint8_t smooth) {
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  const double length2 = dx * dx + dy * dy;
  if (!(length2 >= 1e-12)) return 0;
  // Projects p onto the ramp: 0 at start, 1 at end, and the same value along any line
  // perpendicular to it.
  double t = ((p.x - start.x) * dx + (p.y - start.y) * dy) / length2;
  // A NaN fraction fails the first test and becomes 0.
  if (!(t > 0)) return 0;
  if (t > 1) t = 1;
  // The smooth curve is flat at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625, while 0.5 stays
  // 0.5.
  return smooth != 0 ? t * t * (3 - 2 * t) : t;
}

HeightGridRef fadeGrid(const HeightGrid& field, const std::vector<std::uint8_t>& mask, Vec2 p0,
                       Vec2 start, Vec2 end, double amount, std::uint8_t smooth) {
  auto out = std::make_shared<HeightGrid>(field);
  // std::clamp keeps a NaN, which would pass a test of o <= 0 and wipe every cell.
  if (!std::isfinite(amount) || !finitePoint(start) || !finitePoint(end) || !finitePoint(p0)) {
    return out;
  }
  const double o = amount < 0 ? 0 : (amount > 1 ? 1 : amount);
  if (o <= 0 || field.h < 1 || rampIsDegenerate(start, end)) return out;
  const bool masked = rampMaskMatches(field, mask);
  for (std::int64_t row = 0; row < field.h; ++row) {
    for (std::int64_t col = 0; col < field.w; ++col) {
      const auto i = static_cast<std::size_t>(col + row * field.w);
      if (masked && mask[i] == 0) continue;
      const Vec2 p{p0.x + static_cast<double>(col) * field.cell,
                   p0.y + static_cast<double>(row) * field.cell};
      const double v = rampFraction(p, start, end, smooth);
      // With amount 0.5 a cell at the ramp's end keeps half its height, and one halfway along a
      // linear ramp keeps 0.75 of it.
      if (v > 0) out->data[i] = static_cast<float>(static_cast<double>(out->data[i]) * (1 - v * o));
    }
  }
  return out;
}

// The buffer holds, in scaled units, how much each cell has already lost. Only the rest of the
// ramp's drop is taken, so a second pass with the same ramp and drop finds nothing left where the
// first took it in full.
HeightGridRef tiltGrid(const HeightGrid& field, const std::vector<std::uint8_t>& mask, Vec2 p0,
                       Vec2 start, Vec2 end, double drop, std::uint8_t smooth, double scale,
                       std::span<float> buffer, std::int64_t bufferWidth, std::int64_t offsetX,
                       std::int64_t offsetY) {
  auto out = std::make_shared<HeightGrid>(field);
  if (!(drop > 0) || !std::isfinite(drop) || field.h < 1 || !finitePoint(start) ||
      !finitePoint(end) || !finitePoint(p0)) {
    return out;
  }
  // Through an infinite scale every height would come back as inf / inf.
  if (std::isinf(scale) && scale > 0) return out;
  // Keeps the division by a below away from zero; a NaN scale also ends up at 1e-9.
  const double a = scale > 1e-9 ? scale : 1e-9;
  const bool masked = rampMaskMatches(field, mask);
  // 128-bit buffer positions: the offsets may be any int64.
  using Wide = __int128;
  const Wide length = static_cast<Wide>(buffer.size());
  for (std::int64_t row = 0; row < field.h; ++row) {
    const Wide by = Wide{offsetY} + row;
    for (std::int64_t col = 0; col < field.w; ++col) {
      const auto i = static_cast<std::size_t>(col + row * field.w);
      if (masked && mask[i] == 0) continue;
      const double d = static_cast<double>(out->data[i]) * a;
      if (!(d > 0)) continue;  // nothing to sink
      const Vec2 p{p0.x + static_cast<double>(col) * field.cell,
                   p0.y + static_cast<double>(row) * field.cell};
      double s = rampFraction(p, start, end, smooth) * drop;
      float* taken = nullptr;
      const Wide bx = Wide{offsetX} + col;
      // The column test matters by itself: a column past bufferWidth would otherwise land in the
      // next buffer row.
      if (!buffer.empty() && bx >= 0 && by >= 0 && bx < bufferWidth) {
        const Wide at = bx + Wide{bufferWidth} * by;
        if (at < length) taken = &buffer[static_cast<std::size_t>(at)];
      }
      if (taken) s -= static_cast<double>(*taken);
      double f = d - s;
      if (!(f > 0)) f = 0;
      // Also false when the recorded amount is NaN or already exceeds the ramp's drop, so a cell
      // is never raised.
      if (s > 0) {
        out->data[i] = static_cast<float>(f / a);
        // Records what was really removed, not what was asked: a scaled height of 1 under a drop
        // of 4 adds only 1.
        if (taken) *taken = static_cast<float>(static_cast<double>(*taken) + (d - f));
      }
    }
  }
  return out;
}

HeightGridRef tiltGridAlone(const HeightGrid& field, const std::vector<std::uint8_t>& mask, Vec2 p0,
                            Vec2 start, Vec2 end, double drop, std::uint8_t smooth, double scale) {
  return tiltGrid(field, mask, p0, start, end, drop, smooth, scale, {}, 0, 0, 0);
}

}  // namespace torlen
