// Float text, path transforms and 4x4 products: the small operations that
// views and exports call many times per frame or file.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

void BM_FormatFloat(benchmark::State& state) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> values(1024);
  for (double& v : values) v = dist(rng);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatFloat(values[i++ & 1023]));
  }
}
BENCHMARK(BM_FormatFloat);

// A path of many arcs, mapped by a similarity (arcs kept) and by a shear
// (arcs turned into Beziers).
Path manyArcs() {
  Path path;
  for (int i = 0; i < 250; ++i) {
    Path circle = circlePath({i * 3.0, 0}, 1);
    path.verts.insert(path.verts.end(), circle.verts.begin(), circle.verts.end());
  }
  path.closed = true;
  return path;
}

void BM_TransformPathSimilarity(benchmark::State& state) {
  Path path = manyArcs();
  Affine2 m = rotateAbout(0.4, {5, 5});
  for (auto _ : state) benchmark::DoNotOptimize(transformPath(path, m));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(path.verts.size()));
}
BENCHMARK(BM_TransformPathSimilarity);

void BM_TransformPathShear(benchmark::State& state) {
  Path path = manyArcs();
  Affine2 m{1, 0, 0.3, 1, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(transformPath(path, m));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(path.verts.size()));
}
BENCHMARK(BM_TransformPathShear);

void BM_MatrixMultiplyInvert(benchmark::State& state) {
  Mat4 view = lookAtMatrix({3, 4, 5}, {0, 0, 0}, {0, 0, 1});
  Mat4 projection = perspectiveProjection(0.8, 1.6, 0.1, 1000);
  for (auto _ : state) {
    Mat4 m = mulMatrix(projection, view);
    benchmark::DoNotOptimize(invertMatrix(m));
  }
}
BENCHMARK(BM_MatrixMultiplyInvert);

}  // namespace
}  // namespace torlen
BENCHMARK_MAIN();
