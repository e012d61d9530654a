#include "geometry/raster/distance_transform.h"
#include "geometry/raster/distance_transform_steps.h"

#include <cmath>
#include <limits>

namespace torlen {
namespace {

// Stand-in for +inf at cells that hold the value: large enough to lose to
// every real squared distance, small enough to keep the envelope arithmetic
// finite.
constexpr double kFar = 1e20;

// Buffers of one 1D pass, reused across the rows and columns of a grid.
struct Envelope {
  std::vector<std::int64_t> v;  // roots of the parabolas on the envelope
  std::vector<double> z;        // boundaries between them

  void run(const double* f, std::int64_t n, double* out) {
    if (n <= 0) return;
    v.resize(static_cast<std::size_t>(n));
    z.resize(static_cast<std::size_t>(n) + 1);
    std::int64_t k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (std::int64_t q = 1; q < n; ++q) {
      double fq = f[q] + static_cast<double>(q) * static_cast<double>(q);
      double s;
      for (;;) {
        double r = static_cast<double>(v[k]);
        s = (fq - (f[v[k]] + r * r)) / (2 * static_cast<double>(q) - 2 * r);
        if (s > z[k] || k == 0) break;
        --k;
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (std::int64_t q = 0; q < n; ++q) {
      while (z[k + 1] < static_cast<double>(q)) ++k;
      double d = static_cast<double>(q - v[k]);
      out[q] = d * d + f[v[k]];
    }
  }
};

}  // namespace

std::vector<double> distanceTransform1D(std::span<const double> f) {
  std::vector<double> out(f.size());
  Envelope env;
  env.run(f.data(), static_cast<std::int64_t>(f.size()), out.data());
  return out;
}

FloatGrid distanceTransform(const ByteGrid& grid, std::uint8_t value) {
  checkGridShape(grid.nx, grid.ny, grid.cells.size());
  FloatGrid result = newFloatGrid(grid.nx, grid.ny, grid.origin, grid.cell);
  const std::int64_t nx = grid.nx;
  const std::int64_t ny = grid.ny;
  if (nx == 0 || ny == 0) return result;

  std::vector<double> f(grid.cells.size());
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = grid.cells[i] == value ? kFar : 0.0;

  Envelope env;
  std::vector<double> line(static_cast<std::size_t>(std::max(nx, ny)));
  std::vector<double> out(line.size());
  for (std::int64_t i = 0; i < nx; ++i) {
    for (std::int64_t j = 0; j < ny; ++j) line[j] = f[j * nx + i];
    env.run(line.data(), ny, out.data());
    for (std::int64_t j = 0; j < ny; ++j) f[j * nx + i] = out[j];
  }
  for (std::int64_t j = 0; j < ny; ++j) {
    env.run(f.data() + j * nx, nx, out.data());
    float* row = result.cells.data() + j * nx;
    for (std::int64_t i = 0; i < nx; ++i) {
      row[i] = static_cast<float>(std::sqrt(out[i]) * grid.cell);
    }
  }
  return result;
}

}  // namespace torlen
