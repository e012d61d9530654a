// Goals: renderSourcePatch of a 2048 x 2048 source at 1x, 0.5x and 2x takes at most 1.5 times
// scipy's ndimage.zoom (order 1, grid_mode; a numpy block mean for 0.5x), and a 30 degree turn
// at the source's own cell at most 1.5 times scipy's ndimage.rotate (order 1), both timed inside
// /usr/bin/python3. The turn of a source shrunk 32 times (32 x 32 samples a cell) is reported.
// Each benchmark checks its output's sum against the peer's once before it times anything.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "relief/render/render.h"

namespace torlen {
namespace {

constexpr std::int64_t kBenchSide = 2048;

// z = 3 + sin(0.01 i) + cos(0.013 j), the same in the peer's script.
const ReliefSource& benchSource() {
  static const ReliefSource source = [] {
    ReliefSource s;
    s.grid.w = s.grid.h = kBenchSide;
    s.grid.cell = 1;
    s.grid.data.resize(static_cast<std::size_t>(kBenchSide * kBenchSide));
    for (std::int64_t j = 0; j < kBenchSide; ++j) {
      for (std::int64_t i = 0; i < kBenchSide; ++i) {
        s.grid.data[static_cast<std::size_t>(i + j * kBenchSide)] = static_cast<float>(
            3 + std::sin(0.01 * static_cast<double>(i)) + std::cos(0.013 * static_cast<double>(j)));
      }
    }
    s.mask.assign(s.grid.data.size(), 255);
    s.cx = s.cy = static_cast<double>(kBenchSide) / 2;
    return s;
  }();
  return source;
}

// The peer's best of three, in milliseconds, and the sum of its output.
std::pair<double, double> peerRun(const std::string& op) {
  const std::string command =
      "/usr/bin/python3 -W ignore -c '"
      "import time, numpy as np\nfrom scipy import ndimage\n"
      "i = np.arange(2048); a = (3 + np.sin(0.01 * i)[None, :] + np.cos(0.013 * i)[:, None])"
      ".astype(np.float32)\n"
      "def run():\n"
      "    if \"" +
      op +
      "\" == \"half\": return a.reshape(1024, 2, 1024, 2).mean(axis=(1, 3))\n"
      "    if \"" +
      op +
      "\" == \"turn\": return ndimage.rotate(a, 30, order=1, reshape=True)\n"
      "    z = {\"one\": 1, \"twice\": 2}[\"" +
      op +
      "\"]\n"
      "    return ndimage.zoom(a, z, order=1, grid_mode=True, mode=\"nearest\")\n"
      "best = 1e9\nfor _ in range(3):\n"
      "    t = time.perf_counter(); r = run(); best = min(best, time.perf_counter() - t)\n"
      "print(best * 1000, float(r.astype(np.float64).sum()))'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  double ms = 0, sum = 0;
  std::sscanf(out.c_str(), "%lf %lf", &ms, &sum);
  return {ms, sum};
}

double patchSum(const SourcePatch& p) {
  double s = 0;
  for (float v : p.data) s += v;
  return s;
}

void runRender(benchmark::State& state, const double m[4], double cell, const std::string& op,
               double tolerance) {
  const ReliefSource& s = benchSource();
  const double side = static_cast<double>(kBenchSide);
  // The source centre lands on a lattice point that keeps the patch on whole cells.
  const double scale = std::hypot(m[0], m[2]) / cell;
  const Vec2 t{side * scale, side * scale};
  const SourcePatch first = renderSourcePatch(s, m, t, cell, 1, 0, kUnboundedClip);
  const auto [peerMs, peerSum] = op.empty() ? std::pair{0.0, 0.0} : peerRun(op);
  if (!op.empty() && std::abs(patchSum(first) - peerSum) > tolerance * std::abs(peerSum)) {
    state.SkipWithError("the output differs from the peer's");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SourcePatch p = renderSourcePatch(s, m, t, cell, 1, 0, kUnboundedClip);
    benchmark::DoNotOptimize(p.data.data());
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  state.counters["ours_ms"] = best;
  if (!op.empty()) {
    state.counters["peer_ms"] = peerMs;
    state.counters["ratio"] = best / peerMs;
  }
}

void BM_SeparableRender(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 2;  // target cells per source cell
  const double m[4] = {scale, 0, 0, scale};
  runRender(state, m, 1, state.range(0) == 1 ? "half" : (state.range(0) == 2 ? "one" : "twice"),
            1e-4);
}
BENCHMARK(BM_SeparableRender)->Arg(2)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SupersampledTurn(benchmark::State& state) {
  const double shrink = static_cast<double>(state.range(0));
  const double a = 30 * 3.141592653589793 / 180;
  const double m[4] = {std::cos(a) / shrink, -std::sin(a) / shrink, std::sin(a) / shrink,
                       std::cos(a) / shrink};
  runRender(state, m, 1, shrink == 1 ? "turn" : "", 0.01);
}
BENCHMARK(BM_SupersampledTurn)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
