// Goals, one core, on a 2000 x 2000 relief (a dome with ridges, 0 to 12 mm high):
// - toolTipSurface with a 6 mm Ball Nose takes at most 6 s at 0.1 mm cells, is at least 2 times
//   faster than scipy's ndimage.grey_dilation (same grid and footprint) from R = 30 cells up and
//   no slower at R = 10, and grows no faster than R^2 (cells 0.3, 0.1, 0.05: R = 10, 30, 60);
// - with a 6 mm End Mill it takes at most 2 s at R = 60 and grows linearly in R;
// - a 60 degree V-bit is timed at the same cells;
// - finishing lines (raster and offset at a 0.6 mm stepover, the tip surface already made) take
//   at most 1 s and grow linearly with the samples.
// scipy runs once per size through the system Python, timed inside Python; its grid is checked
// against ours before anything is timed. Counters: torlen_ms, scipy_ms, time_x (ours / scipy).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "toolpaths/machining3d/finishing3d_steps.h"
#include "toolpaths/machining3d/machining3d.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr std::int64_t kSide = 2000;

// Machine Z from -12 (background) up to 0: a dome with ridges across it.
HeightGrid relief(double cell) {
  HeightGrid g;
  g.w = g.h = kSide;
  g.cell = cell;
  g.data.resize(kSide * kSide);
  for (std::int64_t y = 0; y < kSide; ++y) {
    for (std::int64_t x = 0; x < kSide; ++x) {
      double u = (static_cast<double>(x) + 0.5) / kSide * 2 - 1;
      double v = (static_cast<double>(y) + 0.5) / kSide * 2 - 1;
      double r2 = u * u + v * v;
      double dome = r2 < 0.8 ? 10 * std::sqrt(1 - r2 / 0.8) : 0;
      double ridges = 2 * std::pow(std::sin(u * 18) * std::sin(v * 7), 2.0) * (r2 < 0.8);
      g.data[static_cast<std::size_t>(y * kSide + x)] = static_cast<float>(dome + ridges - 12);
    }
  }
  return g;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The grids handed to scipy (about 50 MB) go when the run ends.
std::filesystem::path benchFolder() {
  struct TempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("torlen-tool-tip-bench-" + std::to_string(getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const TempFolder folder;
  return folder.path;
}

void writeFloats(const std::filesystem::path& path, const std::vector<float>& v) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}

// scipy's time in ms and the largest difference from ours; -1 when it did not run.
std::pair<double, double> scipyPeer(const HeightGrid& s, const Tool& tool, const HeightGrid& ours) {
  const double cell = s.cell;
  const auto r = static_cast<std::int64_t>(std::ceil(toolRadius(tool) / cell));
  std::vector<float> table;
  for (std::int64_t j = -r; j <= r; ++j) {
    for (std::int64_t i = -r; i <= r; ++i) {
      double h = toolHeightAt(tool, std::sqrt(static_cast<double>(i * i + j * j)) * cell);
      table.push_back(std::isinf(h) ? INFINITY : static_cast<float>(h));
    }
  }
  const auto dir = benchFolder();
  writeFloats(dir / "s.f32", s.data);
  writeFloats(dir / "t.f32", table);
  writeFloats(dir / "u.f32", ours.data);
  const std::string command =
      "/usr/bin/python3 -W ignore -c '"
      "import sys, time, numpy as np\nfrom scipy import ndimage\n"
      "d = sys.argv[1]; n = int(sys.argv[2]); r = int(sys.argv[3])\n"
      "s = np.fromfile(d + \"/s.f32\", dtype=np.float32).reshape(n, n).astype(np.float64)\n"
      "t = np.fromfile(d + \"/t.f32\", dtype=np.float32).astype(np.float64).reshape(2*r+1, 2*r+1)\n"
      "u = np.fromfile(d + \"/u.f32\", dtype=np.float32).reshape(n, n)\n"
      "fp = np.isfinite(t); st = np.where(fp, -t, 0.0)\n"
      "start = time.perf_counter()\n"
      "ref = ndimage.grey_dilation(s, footprint=fp, structure=st, mode=\"constant\", "
      "cval=-np.inf)\n"
      "ms = (time.perf_counter() - start) * 1000\n"
      "print(ms, np.max(np.abs(ref - u)))' " +
      dir.string() + " " + std::to_string(kSide) + " " + std::to_string(r);
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  double ms = -1, error = -1;
  std::sscanf(out.c_str(), "%lf %lf", &ms, &error);
  return {ms, error};
}

ToolPtr benchTool(std::int64_t kind) {
  switch (kind) {
    case 0:
      return newTool("Ball Nose 6", tkBallNose, 6);
    case 1:
      return newTool("End Mill 6", tkEndMill, 6);
    default: {
      ToolPtr v = newTool("V-bit 60", tkVBit, 6);
      v->includedAngle = 60;
      return v;
    }
  }
}

// Arguments: the tool (0 Ball Nose, 1 End Mill, 2 V-bit), the cell in hundredths of a mm, and
// whether scipy runs beside it.
void BM_ToolTipSurface(benchmark::State& state) {
  const double cell = static_cast<double>(state.range(1)) / 100;
  const HeightGrid s = relief(cell);
  const ToolPtr tool = benchTool(state.range(0));
  double best = 1e30;
  HeightGridRef ours;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ours = toolTipSurface(s, *tool, 0, 0, 0);
    benchmark::DoNotOptimize(ours->data.data());
    best = std::min(best, millisecondsSince(start));
  }
  state.counters["torlen_ms"] = best;
  state.counters["R"] = std::ceil(toolRadius(*tool) / cell);
  if (state.range(2) != 0) {
    const auto [peerMs, error] = scipyPeer(s, *tool, *ours);
    if (!(error >= 0 && error <= 1e-4)) {
      state.SkipWithError("scipy's grey_dilation gives another surface");
      return;
    }
    state.counters["scipy_ms"] = peerMs;
    state.counters["time_x"] = best / peerMs;
  }
}
BENCHMARK(BM_ToolTipSurface)
    ->ArgNames({"tool", "cell", "scipy"})
    ->Args({0, 30, 1})
    ->Args({0, 10, 1})
    ->Args({0, 5, 1})
    ->Args({1, 30, 1})
    ->Args({1, 10, 1})
    ->Args({1, 5, 1})
    ->Args({2, 30, 0})
    ->Args({2, 10, 0})
    ->Args({2, 5, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Arguments: the strategy (0 raster, 1 offset) and the cell in hundredths of a mm.
void BM_FinishingLines(benchmark::State& state) {
  const double cell = static_cast<double>(state.range(1)) / 100;
  const HeightGrid s = relief(cell);
  const ToolPtr ball = benchTool(0);
  static std::map<std::int64_t, HeightGridRef> tips;
  HeightGridRef& tip = tips[state.range(1)];
  if (!tip) tip = toolTipSurface(s, *ball, 0, 0, 0);
  const double side = static_cast<double>(kSide) * cell;
  const PolygonSet boundary = {{{0, 0}, {side, 0}, {side, side}, {0, side}}};
  double best = 1e30;
  std::size_t moves = 0;
  for (auto _ : state) {
    ToolpathPtr tp = newToolpath("F", "3D Finishing", ball);
    FinishingState st;
    st.params.strategy = state.range(0) == 0 ? fsRaster : fsOffset;
    st.tip = tip;
    st.step = std::max(0.75 * cell, 0.05);
    st.bottom = -20;
    st.top = 0;
    st.stepover = 0.6;
    st.linkRegion = offsetPolygons(boundary, std::max(0.02, cell / 2), 0.01, jkRound, {});
    st.at = lastToolpathPoint(*tp);
    st.toolpath = tp.get();
    const auto start = std::chrono::steady_clock::now();
    cutFinishingLines(boundary, st);
    best = std::min(best, millisecondsSince(start));
    moves = tp->moves.size();
  }
  state.counters["torlen_ms"] = best;
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["samples"] = side * side / 0.6 / std::max(0.75 * cell, 0.05);
}
BENCHMARK(BM_FinishingLines)
    ->ArgNames({"strategy", "cell"})
    ->Args({0, 5})
    ->Args({0, 10})
    ->Args({1, 5})
    ->Args({1, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
