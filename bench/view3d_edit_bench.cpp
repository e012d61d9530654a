// The 3D view's editing pieces that run on the CPU every frame or on a change: the other side's
// relief mesh of a 1000 x 600 grid (built when its key changes), and the tab pick over a sheet of
// 200 tabs (every frame under the Model Tabs form).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "document/stock.h"
#include "simulation/scene/camera.h"
#include "views/view3d/edit/model_tabs.h"

namespace torlen {
namespace {

void BM_OtherSideMesh1000x600(benchmark::State& state) {
  const std::int64_t w = 1000, h = 600;
  std::vector<float> data(static_cast<std::size_t>(w * h));
  for (std::int64_t r = 0; r < h; ++r)
    for (std::int64_t c = 0; c < w; ++c)
      data[static_cast<std::size_t>(r * w + c)] =
          static_cast<float>(std::max(0.0, 4 * std::sin(c * 0.01) * std::cos(r * 0.013)));
  JobSetup job;
  job.width = 500;
  job.height = 300;
  job.thickness = 20;
  job.doubleSided = true;
  const OtherSideGrid grid{flipSideTransform(job), w, h, 0.5, {0, 0}, &data, 10, stockBottomZ(job)};
  std::size_t vertices = 0;
  for (auto _ : state) {
    MeshBatchObject mesh;
    addOtherSideQuads(mesh, grid);
    vertices = mesh.vertices.size();
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_OtherSideMesh1000x600)->Unit(benchmark::kMillisecond);

void BM_TabPick200Tabs(benchmark::State& state) {
  std::vector<TabOutline> outlines;
  for (std::int64_t i = 0; i < 200; ++i) {
    const Vec2 at{static_cast<double>(i % 20) * 15, static_cast<double>(i / 20) * 20};
    outlines.push_back({i, {at, at + Vec2{6, 0}, at + Vec2{6, 4}, at + Vec2{0, 4}}, 12, 15});
  }
  OrbitCamera camera;
  camera.yaw = 0.4;
  camera.pitch = 0.9;
  camera.target = {150, 100, 10};
  camera.distance = 500;
  Mat4 viewProj;
  setViewSize(camera, viewProj, 1200, 800);
  double x = 0;
  for (auto _ : state) {
    x = x > 1200 ? 0 : x + 7;
    benchmark::DoNotOptimize(modelTabAt(camera, outlines, x, 400, 16));
  }
}
BENCHMARK(BM_TabPick200Tabs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
