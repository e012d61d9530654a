/*
 * Draws the small pictures and outlines by which clips are shown. renderComponentPreview copies a
 * relief's footprint into a local grid, derives and smooths its slopes, then shades each pixel
 * from several samples under a fixed light. fitImageSquare scales a bitmap into a centred RGBA
 * square, and previewRings flattens vector paths into a unit square. All three keep proportions by
 * scaling with the longer side and centring the shorter one.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include "clipart/clips/clips.h"
#include "geometry/path/flatten.h"
#include "relief/grid_ops.h"

namespace torlen {

namespace {

// Unit length: from the left, the top and above.
constexpr double kLightX = -0.45112923640537694;
constexpr double kLightY = 0.5513801778287941;
// Level ground has a normal pointing straight up, so this value is its shade: (0.7018 * 0.78 +
// 0.22) * 235 gives a grey of about 180.
constexpr double kLightZ = 0.7017565899639197;

// Past this many flattened points the outline stops after the ring in hand.
constexpr std::size_t kMaxRingPoints = 20000;

std::uint8_t roundByte(double v) {
  v = std::clamp(v, 0.0, 255.0);
  return static_cast<std::uint8_t>(v + 0.5);
}

// The footprint's cells of a component: heights and membership, y up.
struct PreviewGrid {
  std::int64_t w = 0, h = 0;
  std::vector<double> height;
  std::vector<std::uint8_t> in;

  // Coordinates outside the grid count as not covered, so callers can ask about neighbours of edge
  // cells without a check of their own.
  bool maskAt(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < w && y < h && in[static_cast<std::size_t>(x + y * w)] != 0;
  }
  // Has no range check; call it only for cells that maskAt has accepted.
  double at(std::int64_t x, std::int64_t y) const {
    return height[static_cast<std::size_t>(x + y * w)];
  }
  // Takes the central difference where both neighbours are covered, a one-sided one at an edge and
  // 0 for a lone cell. For heights 1, 2, 5 in a row the middle gives (5 - 1) / 2 = 2 and the left
  // end 2 - 1 = 1. The cell itself must be covered.
  double maskedSlope(std::int64_t x, std::int64_t y, int dx, int dy) const {
    const bool ahead = maskAt(x + dx, y + dy);
    const bool behind = maskAt(x - dx, y - dy);
    if (ahead && behind) return (at(x + dx, y + dy) - at(x - dx, y - dy)) / 2;
    if (behind) return at(x, y) - at(x - dx, y - dy);
    if (ahead) return at(x + dx, y + dy) - at(x, y);
    return 0;
  }
};

}  // namespace

Image renderComponentPreview(const Component& component, int size) {
  Image picture = *newImage(std::max(size, 0), std::max(size, 0), 4);
  if (size <= 0 || !component.field || component.field->data.empty()) return picture;
  const CellBounds bounds = componentCellBounds(component);
  if (!bounds.nonEmpty) return picture;
  const HeightGrid& field = *component.field;

  PreviewGrid grid;
  // The bounds include both ends: columns 3 to 7 make 5 cells.
  grid.w = bounds.x1 - bounds.x0 + 1;
  grid.h = bounds.y1 - bounds.y0 + 1;
  const auto cells = static_cast<std::size_t>(grid.w * grid.h);
  grid.height.assign(cells, 0);
  grid.in.assign(cells, 0);
  for (std::int64_t y = 0; y < grid.h; ++y) {
    for (std::int64_t x = 0; x < grid.w; ++x) {
      // Two index spaces meet here: source steps by the full field's width, cell by the width of
      // the cropped grid.
      const auto source = static_cast<std::size_t>((x + bounds.x0) + (y + bounds.y0) * field.w);
      const auto cell = static_cast<std::size_t>(x + y * grid.w);
      const double v = field.data[source];
      // A height that is not finite becomes 0 so that it cannot spread through the slopes; the
      // cell stays covered. An empty mask means every cell is covered.
      grid.height[cell] = std::isfinite(v) ? v : 0;
      grid.in[cell] = component.mask.empty() || component.mask[source] != 0;
    }
  }
  const double m = static_cast<double>(std::max(grid.w, grid.h));
  const auto [lo, hi] = componentValueRange(component);
  // The floor keeps a nearly flat relief from dividing by zero or being exaggerated without bound.
  const double k = hi - lo >= 1e-6 ? 1 / (hi - lo) : 1e6;
  // Makes the shading independent of height units and grid resolution: a ramp that climbs the full
  // range over m cells has a slope of range / m per cell, which always scales to 0.25.
  const double s = k * m * 0.25;

  std::vector<double> gx(cells, 0), gy(cells, 0);
  for (std::int64_t y = 0; y < grid.h; ++y) {
    for (std::int64_t x = 0; x < grid.w; ++x) {
      if (!grid.maskAt(x, y)) continue;
      const auto cell = static_cast<std::size_t>(x + y * grid.w);
      gx[cell] = grid.maskedSlope(x, y, 1, 0) * s;
      gy[cell] = grid.maskedSlope(x, y, 0, 1) * s;
    }
  }
  // Smoothing writes to separate arrays because neighbours still need the raw slopes. Only covered
  // cells contribute, and dividing by their total weight, 16 inside and less at an edge, keeps
  // borders from fading. The cell itself always adds 4, so the total is not zero.
  std::vector<double> sx(cells, 0), sy(cells, 0);
  static constexpr double kWeight[3] = {1, 2, 1};
  for (std::int64_t y = 0; y < grid.h; ++y) {
    for (std::int64_t x = 0; x < grid.w; ++x) {
      if (!grid.maskAt(x, y)) continue;
      double total = 0, ax = 0, ay = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (!grid.maskAt(x + dx, y + dy)) continue;
          const double weight = kWeight[dx + 1] * kWeight[dy + 1];
          const auto near = static_cast<std::size_t>((x + dx) + (y + dy) * grid.w);
          total += weight;
          ax += weight * gx[near];
          ay += weight * gy[near];
        }
      }
      const auto cell = static_cast<std::size_t>(x + y * grid.w);
      sx[cell] = ax / total;
      sy[cell] = ay / total;
    }
  }

  const double scale = m / size;
  // Scale is cells per pixel, and larger grids get more samples per side: 400 cells on 100 pixels
  // give 4, so 8 is capped to 6, while 100 cells on 100 pixels give 3.
  const int n = std::clamp(static_cast<int>(std::ceil(2 * scale)), 3, 6);
  const double marginX = (size - static_cast<double>(grid.w) / scale) / 2;
  const double marginY = (size - static_cast<double>(grid.h) / scale) / 2;
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      int hits = 0;
      double light = 0;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          // Cell centres sit at whole numbers, hence the final - 0.5. Picture rows run downwards
          // and grid rows upwards, so the next line flips r.
          const double gxp = ((i + 0.5) / n + c - marginX) * scale - 0.5;
          const double gyp = ((size - r) - (j + 0.5) / n - marginY) * scale - 0.5;
          const double fx0 = std::floor(gxp), fy0 = std::floor(gyp);
          const auto ix = static_cast<std::int64_t>(fx0), iy = static_cast<std::int64_t>(fy0);
          const double fx = gxp - fx0, fy = gyp - fy0;
          const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
          double total = 0, X = 0, Y = 0;
          for (int q = 0; q < 4; ++q) {
            const std::int64_t cx = ix + (q & 1), cy = iy + (q >> 1);
            if (weights[q] <= 0 || !grid.maskAt(cx, cy)) continue;
            const auto cell = static_cast<std::size_t>(cx + cy * grid.w);
            total += weights[q];
            X += weights[q] * sx[cell];
            Y += weights[q] * sy[cell];
          }
          // A sample with less than half its weight on covered cells counts as outside, which
          // places the silhouette between cells.
          if (total < 0.5) continue;
          const double nx = -X / total, ny = -Y / total;
          const double length = std::sqrt(nx * nx + ny * ny + 1);
          double shade = 0;
          if (length > 1e-9) {
            const double dot = (nx * kLightX + ny * kLightY + kLightZ) / length;
            if (dot > 0) shade = dot;  // also false for NaN
          }
          ++hits;
          light += shade * 0.78 + 0.22;
        }
      }
      if (hits == 0) continue;
      // The grey averages only the samples that hit, and coverage goes into alpha alone, so edge
      // pixels turn transparent instead of dark. With 9 hits of 36, alpha is 64.
      const std::uint8_t grey = roundByte(light / hits * 235);
      std::uint8_t* px = &picture.pixels[(static_cast<std::size_t>(r) * size + c) * 4];
      px[0] = px[1] = px[2] = grey;
      px[3] = roundByte(static_cast<double>(hits) / (n * n) * 255);
    }
  }
  return picture;
}

ImagePtr fitImageSquare(const ImagePtr& image, int size) {
  if (!image || image->width <= 0 || image->height <= 0 || image->channels <= 0 || size <= 0)
    return nullptr;
  ImagePtr picture = newImage(size, size, 4);
  // Source pixels per output pixel: a 320 by 160 image in a 160 square gives 2, a left margin of 0
  // and a top margin of 40. Each output pixel takes one source pixel, without blending.
  const double scale = static_cast<double>(std::max(image->width, image->height)) / size;
  const double mx = (size - static_cast<double>(image->width) / scale) / 2;
  const double my = (size - static_cast<double>(image->height) / scale) / 2;
  const std::int64_t ch = image->channels;
  for (int i = 0; i < size; ++i) {
    const double sr = std::trunc((i - my) * scale);
    if (sr < 0 || sr >= static_cast<double>(image->height)) continue;
    for (int j = 0; j < size; ++j) {
      const double sc = std::trunc((j - mx) * scale);
      if (sc < 0 || sc >= static_cast<double>(image->width)) continue;
      const auto at = (static_cast<std::size_t>(sr) * static_cast<std::size_t>(image->width) +
                       static_cast<std::size_t>(sc)) *
                      static_cast<std::size_t>(ch);
      const std::uint8_t* s = &image->pixels[at];
      std::uint8_t* d = &picture->pixels[(static_cast<std::size_t>(i) * size + j) * 4];
      switch (ch) {
        case 1:
          d[0] = d[1] = d[2] = s[0];
          d[3] = 255;
          break;
        case 2:
          d[0] = d[1] = d[2] = s[0];
          d[3] = s[1];
          break;
        case 3:
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 255;
          break;
        default:
          std::copy(s, s + 4, d);
          break;
      }
    }
  }
  return picture;
}

std::vector<Polyline> previewRings(std::span<const Path> paths, const Rect& box) {
  std::vector<Polyline> rings;
  if (!(box.maxX >= box.minX) || !(box.maxY >= box.minY)) return rings;
  // The tiny minimum keeps a box reduced to a single point from causing a division by zero below.
  const double w = std::max(box.maxX - box.minX, 1e-9);
  const double h = std::max(box.maxY - box.minY, 1e-9);
  const double span = std::max(w, h);
  const Vec2 shift{(span - w) / 2, (span - h) / 2};
  std::size_t points = 0;
  for (const Path& path : paths) {
    Polyline flat = flattenPath(path, span / 200);
    if (flat.size() < 2) continue;
    points += flat.size();
    for (Vec2& p : flat) {
      // For a box from 10 to 30 across and 0 to 10 up, span is 20 and shift is (0, 5), so the
      // corner (30, 10) lands at (1, 0.75).
      p = Vec2{(p.x - box.minX + shift.x) / span, (p.y - box.minY + shift.y) / span};
    }
    // A closed path repeats its first point, so drawing the ring as a plain line closes it.
    if (path.closed) flat.push_back(flat.front());
    rings.push_back(std::move(flat));
    // Tested after the ring is stored, so the last one is kept whole and the total may exceed the
    // limit.
    if (points > kMaxRingPoints) break;
  }
  return rings;
}

}  // namespace torlen
