// Vector export of 10,000 and 100,000 paths of 50 vertices (lines, arcs and Beziers mixed).
// Goals: exportSvg and exportDxf within 1.5 times a plain loop that formats the same numbers
// with std::to_chars into one buffer; linear growth from 10,000 to 100,000 paths (compare
// ns_per_path); renderThumbnail of 100,000 long diagonal segments at 256 pixels under 50 ms.
// Before anything is timed, the DXF text must hold one entity per path.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/lightburn/lightburn_steps.h"
#include "vectorio/svg/svg.h"

namespace {

using namespace torlen;

std::vector<Path> mixedPaths(int count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 500), step(-5, 5);
  std::vector<Path> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A walk of steps of up to 5 mm, as a drawing's curves are.
    Path p = newPath(i % 2 == 0);
    Vec2 at{u(rng), u(rng)};
    addVertex(p, at);
    for (int k = 1; k < 50; ++k) {
      const Vec2 e{at.x + step(rng), at.y + step(rng)};
      switch (k % 3) {
        case 0:
          lineTo(p, e);
          break;
        case 1:
          arcTo(p, e, 0.3);
          break;
        default:
          bezierTo(p, {at.x + step(rng), at.y + step(rng)}, {e.x + step(rng), e.y + step(rng)}, e);
          break;
      }
      at = e;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The same numbers in fixed notation, one buffer: the floor any writer stands on.
std::size_t plainNumbers(const std::vector<Path>& paths, int decimals, std::string& out) {
  out.clear();
  char buffer[64];
  for (const Path& p : paths) {
    for (const Vertex& v : p.verts) {
      for (double x : {v.p.x, v.p.y, v.bulge, v.c1.x, v.c1.y, v.c2.x, v.c2.y}) {
        auto r =
            std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
        out.append(buffer, r.ptr);
        out += '\n';
      }
    }
  }
  return out.size();
}

void BM_ExportDxf(benchmark::State& state) {
  const std::vector<Path> paths = mixedPaths(static_cast<int>(state.range(0)));
  std::string text = exportDxf(paths, "0");
  std::size_t entities = 0;
  for (std::size_t at = text.find("\nLWPOLYLINE\n"); at != std::string::npos;
       at = text.find("\nLWPOLYLINE\n", at + 1)) {
    ++entities;
  }
  if (entities != paths.size()) state.SkipWithError("wrong entity count");
  for (auto _ : state) benchmark::DoNotOptimize(exportDxf(paths, "0"));
  state.counters["ns_per_path"] = benchmark::Counter(
      static_cast<double>(paths.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExportSvg(benchmark::State& state) {
  const std::vector<Path> paths = mixedPaths(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(exportSvg(paths, 500, 500));
  state.counters["ns_per_path"] = benchmark::Counter(
      static_cast<double>(paths.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainToChars(benchmark::State& state) {
  const std::vector<Path> paths = mixedPaths(static_cast<int>(state.range(0)));
  std::string out;
  out.reserve(paths.size() * 50 * 7 * 12);
  for (auto _ : state) benchmark::DoNotOptimize(plainNumbers(paths, 6, out));
}

void BM_RenderThumbnailDiagonals(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<Path> paths;
  for (int i = 0; i < 100'000; ++i) {
    Path p = newPath(false);
    const double a = u(rng);
    addVertex(p, {a, 0});
    lineTo(p, {1000 - a, 1000});
    paths.push_back(std::move(p));
  }
  for (auto _ : state) benchmark::DoNotOptimize(renderThumbnail(paths, 256));
}

}  // namespace

BENCHMARK(BM_ExportDxf)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSvg)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainToChars)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderThumbnailDiagonals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
