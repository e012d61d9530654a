// Photo V-Carve, Laser Picture and Laser Fill on Release-sized jobs. Goals:
// - Photo V-Carve of a 2000 x 1500 picture placed at 300 x 225 mm with a 60 degree V-bit (lines
//   at 10 % of the groove width at 0.5 mm, so that the 2e7 sample cap applies), raster at 0 and
//   45 degrees and spiral: each within 4 s on one core.
// - Sampling the tone grid along the raster's lines at least 3 times the rate of scipy's
//   map_coordinates(order=1) on the same points (given to scipy as pixel coordinates, made
//   before its clock starts). The peer runs once per size through /usr/bin/python3 and must
//   find the same sum of darkness first.
// - Laser Picture of a 500 x 500 mm picture at 0.1 mm (25 million cells): within 2 s.
// - Laser Fill of about 300 x 200 mm of lettering at 0.1 mm with a 1 mm ramp on every edge: within
//   3 s, the ramp's edge queries through the segment grid.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "geometry/exact/glyph_outlines.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/photovcarve/photovcarve.h"
#include "tools/tool.h"

namespace {

using namespace torlen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A picture of soft rings and a diagonal ramp, with some transparent corners.
PictureSource benchPicture(std::int64_t w, std::int64_t h, Vec2 size) {
  auto px = std::make_shared<Bytes>(static_cast<std::size_t>(w * h * 4));
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      double fx = static_cast<double>(x) / static_cast<double>(w);
      double fy = static_cast<double>(y) / static_cast<double>(h);
      double r = std::hypot(fx - 0.5, fy - 0.5);
      double v = 0.5 + 0.35 * std::sin(40 * r) * (1 - fx) + 0.15 * (fx - fy);
      auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255);
      std::uint8_t* p = px->data() + 4 * (y * w + x);
      p[0] = g;
      p[1] = static_cast<std::uint8_t>(255 - g / 2);
      p[2] = g;
      p[3] = r > 0.68 ? 0 : 255;
    }
  PictureSource s;
  s.width = w;
  s.height = h;
  s.pixels = px;
  s.size = size;
  return s;
}

ToolPtr benchVBit() {
  ToolPtr t = newTool("V-bit", tkVBit, 12);
  t->includedAngle = 60;
  return t;
}

PhotoVCarveParams benchCarveParams(PhotoLines lines, double angle) {
  PhotoVCarveParams p;
  p.lines = lines;
  p.angle = angle;
  p.maxDepth = 0.5;
  p.spacing = 10;
  return p;
}

const PictureSource& photo() {
  static const PictureSource s = benchPicture(2000, 1500, {300, 225});
  return s;
}

void BM_PhotoVCarve(benchmark::State& state) {
  auto lines = static_cast<PhotoLines>(state.range(0));
  double angle = static_cast<double>(state.range(1));
  PhotoVCarveParams p = benchCarveParams(lines, angle);
  CutSetup setup;
  setup.safeZ = 5;
  double best = 1e30;
  std::size_t moves = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    ToolpathPtr tp = generatePhotoVCarve(photo(), {}, benchVBit(), p, setup, "bench");
    best = std::min(best, msSince(start));
    moves = tp->moves.size();
  }
  state.counters["torlen_ms"] = best;
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["goal_ms"] = 4000;
}

const char* kSampleScript = R"(import sys, time
import numpy as np
from scipy import ndimage
w, h, n = (int(v) for v in sys.argv[2:5])
grid = np.fromfile(sys.argv[1] + '.grid', dtype=np.float32).reshape(h, w).astype(np.float64)
uv = np.fromfile(sys.argv[1] + '.uv', dtype=np.float64).reshape(2, n)
best = 1e30
for _ in range(3):
    start = time.perf_counter()
    s = ndimage.map_coordinates(grid, uv, order=1, mode='nearest')
    best = min(best, (time.perf_counter() - start) * 1000)
print(best, float(s.sum()))
)";

void BM_SampleTone(benchmark::State& state) {
  const PictureSource& src = photo();
  PhotoVCarveParams p = benchCarveParams(plRaster, 0);
  ToneGrid grid = photoToneMap(src, p);
  std::vector<Polyline> lines;
  Rect bounds{0, 0, 300, 225};
  parallelLines(bounds, 0, 0.0577, 0.0289, {}, 0, true, lines);
  std::vector<Vec2> points;
  for (const Polyline& l : lines)
    for (Vec2 q : l) points.push_back(q);
  points.resize(std::min<std::size_t>(points.size(), 4'000'000));
  auto n = static_cast<std::int64_t>(points.size());

  fs::path base = fs::temp_directory_path() / "torlen-photo-bench";
  {
    std::ofstream(base.string() + ".py") << kSampleScript;
    std::ofstream g(base.string() + ".grid", std::ios::binary);
    g.write(reinterpret_cast<const char*>(grid.values.data()),
            static_cast<std::streamsize>(grid.values.size() * sizeof(float)));
    std::vector<double> uv(2 * points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      uv[i] = (1 - points[i].y / 225) * 1500 - 0.5;
      uv[points.size() + i] = points[i].x / 300 * 2000 - 0.5;
    }
    std::ofstream(base.string() + ".uv", std::ios::binary)
        .write(reinterpret_cast<const char*>(uv.data()),
               static_cast<std::streamsize>(uv.size() * sizeof(double)));
  }
  std::string command = "/usr/bin/python3 " + base.string() + ".py " + base.string() +
                        " 2000 1500 " + std::to_string(n);
  double peerMs = 0, peerSum = 0;
  FILE* pipe = ::popen(command.c_str(), "r");
  bool ok = pipe && std::fscanf(pipe, "%lf %lf", &peerMs, &peerSum) == 2;
  if (pipe) ok = ::pclose(pipe) == 0 && ok;
  double sum = 0;
  for (Vec2 q : points) sum += sampleTone(grid, q);
  if (!ok || std::abs(sum - peerSum) > 1e-6 * std::max(1.0, std::abs(sum))) {
    state.SkipWithError(
        ("scipy's sum " + std::to_string(peerSum) + ", ours " + std::to_string(sum)).c_str());
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    auto start = Clock::now();
    double s = 0;
    for (Vec2 q : points) s += sampleTone(grid, q);
    benchmark::DoNotOptimize(s);
    best = std::min(best, msSince(start));
  }
  state.counters["points"] = static_cast<double>(n);
  state.counters["torlen_ms"] = best;
  state.counters["scipy_ms"] = peerMs;
  state.counters["faster_x"] = peerMs / best;
  state.counters["goal_x"] = 3;
}

void BM_LaserPicture(benchmark::State& state) {
  static const PictureSource src = benchPicture(2500, 2500, {500, 500});
  ToolPtr laser = newTool("Laser", tkLaser, 0.1);
  laser->stepover = 0.1;
  laser->power = 80;
  LaserPictureParams p;
  CutSetup setup;
  double best = 1e30;
  std::size_t moves = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    ToolpathPtr tp = laserPictureToolpath(src, laser, p, setup, "bench");
    best = std::min(best, msSince(start));
    moves = tp->moves.size();
  }
  state.counters["torlen_ms"] = best;
  state.counters["cells"] = 25e6;
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["goal_ms"] = 2000;
}

void BM_LaserFillLettering(benchmark::State& state) {
  // Seven lines of capitals 20 mm high, 1.5 heights apart, 25 glyphs to a line: about
  // 300 x 200 mm.
  static const std::vector<Path> paths = [] {
    std::string text;
    const std::string line = "SPHINX OF BLACK QUARTZ JUDGE MY VOW ";
    for (int i = 0; i < 7; ++i) text += line.substr(static_cast<std::size_t>(i), 25);
    std::vector<Path> out;
    for (const Polyline& r : test::glyphOutlines(text, 20, 0.01, 25))
      out.push_back(pathFromPoints(r, true));
    return out;
  }();
  ToolPtr laser = newTool("Laser", tkLaser, 0.1);
  laser->stepover = 0.1;
  laser->power = 80;
  LaserFillParams p;
  p.rampLength = 1;
  p.rampOuter = true;
  p.minPower = 20;
  CutSetup setup;
  double best = 1e30;
  std::size_t moves = 0;
  Rect box;
  for (const Path& path : paths) box = unionRects(box, pathBounds(path));
  for (auto _ : state) {
    auto start = Clock::now();
    ToolpathPtr tp = laserFillToolpath(paths, laser, p, setup, "bench");
    best = std::min(best, msSince(start));
    moves = tp->moves.size();
  }
  state.counters["torlen_ms"] = best;
  state.counters["width_mm"] = box.maxX - box.minX;
  state.counters["height_mm"] = box.maxY - box.minY;
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["goal_ms"] = 3000;
}

}  // namespace

BENCHMARK(BM_PhotoVCarve)
    ->Args({plRaster, 0})
    ->Args({plRaster, 45})
    ->Args({plSpiral, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_SampleTone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LaserPicture)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LaserFillLettering)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
