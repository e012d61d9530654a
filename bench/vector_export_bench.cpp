// Vector export of 10,000 and 100,000 paths of 50 vertices (lines, arcs and Beziers mixed).
// Goals: exportSvg and exportDxf within 1.5 times a plain loop that formats the same numbers
// with std::to_chars into one buffer (for the DXF, the numbers its polylines hold: the Beziers
// flattened at 0.01 mm before timing, checked to be as many as the file's; for the SVG, the
// numbers of its path data read back from its text); linear growth from
// 10,000 to 100,000 paths (compare ns_per_path); renderThumbnail of 100,000 long diagonal segments
// at 256 pixels under 50 ms, its pixels first checked against the box loop of the rule on the first
// 2,000 of them. exportDxf against ezdxf writing the same entities (doc.saveas of our file read
// back, timed inside Python, /usr/bin/python3 on a temporary file) in the same run, on 10,000
// paths, as ezdxf takes about half a minute for those: at least 20 times faster (faster_x). Before
// anything is timed, the DXF text must hold one entity per path.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "geometry/polygon/polyline.h"
#include "imaging/image.h"
#include "support/thumbnail_reference.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/dxf/dxf_steps.h"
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

// The reals the DXF's polylines hold, in the file's order: the width, then each vertex's x, y and
// bulge where it has one, the Beziers flattened as the writer flattens them.
std::vector<double> dxfPolylineNumbers(const std::vector<Path>& paths) {
  std::vector<double> out;
  for (const Path& p : paths) {
    out.push_back(0);
    for (const DxfPolylineVertex& v : lwPolylineVertices(p, 0.01)) {
      out.push_back(v.p.x);
      out.push_back(v.p.y);
      if (std::abs(v.bulge) > 1e-12) out.push_back(v.bulge);
    }
  }
  return out;
}

// The values of the real groups (10 to 59) after the ENTITIES section's start.
std::size_t dxfEntityReals(const std::string& text) {
  std::size_t count = 0;
  std::size_t at = text.find("\nENTITIES\n");
  for (at = at == std::string::npos ? text.size() : at + 10; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const int code = std::atoi(text.c_str() + at);
    if (code >= 10 && code <= 59) ++count;
    at = text.find('\n', end + 1);
    at = at == std::string::npos ? text.size() : at + 1;
  }
  return count;
}

// The numbers of an SVG's path data (arc flags included), read back from its text.
std::vector<double> svgPathNumbers(const std::string& text) {
  std::vector<double> out;
  for (std::size_t at = text.find(" d=\""); at != std::string::npos; at = text.find(" d=\"", at)) {
    at += 4;
    const std::size_t end = text.find('"', at);
    const char* p = text.data() + at;
    const char* const stop = text.data() + end;
    while (p < stop) {
      double v = 0;
      const auto r = std::from_chars(p, stop, v);
      if (r.ec != std::errc{}) {
        ++p;  // a space or a command letter
        continue;
      }
      out.push_back(v);
      p = r.ptr;
    }
    at = end;
  }
  return out;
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
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["ns_per_path"] = benchmark::Counter(
      static_cast<double>(paths.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads the DXF file, then times doc.saveas of what it read; prints the best time and the
// entity count.
const char* kEzdxfSaveScript = R"(import sys, time
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
entities = sum(1 for _ in doc.modelspace())
best = 1e30
for _ in range(int(sys.argv[3])):
    start = time.perf_counter()
    doc.saveas(sys.argv[2])
    best = min(best, (time.perf_counter() - start) * 1000)
print(best, entities)
)";

void BM_ExportDxfVsEzdxf(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::vector<Path> paths = mixedPaths(static_cast<int>(state.range(0)));
  const fs::path folder =
      fs::temp_directory_path() / ("torlen-dxf-save-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path script = folder / "save.py", ours = folder / "ours.dxf",
                 theirs = folder / "ezdxf.dxf";
  std::ofstream(script) << kEzdxfSaveScript;
  writeFileAtomic(ours, exportDxf(paths, "0"));
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + ours.string() +
                              "' '" + theirs.string() + "' 3";
  double peerMs = 0, entities = 0;
  FILE* pipe = ::popen(command.c_str(), "r");
  const bool read = pipe && std::fscanf(pipe, "%lf %lf", &peerMs, &entities) == 2;
  const bool ran = pipe && ::pclose(pipe) == 0;
  fs::remove_all(folder);
  if (!read || !ran || entities != static_cast<double>(paths.size())) {
    state.SkipWithError("ezdxf did not read one entity per path");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(exportDxf(paths, "0"));
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  state.counters["torlen_ms"] = best;
  state.counters["ezdxf_ms"] = peerMs;
  state.counters["faster_x"] = peerMs / best;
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

// The plain loop over the numbers the DXF holds.
void BM_PlainToCharsDxf(benchmark::State& state) {
  const std::vector<Path> paths = mixedPaths(static_cast<int>(state.range(0)));
  const std::vector<double> numbers = dxfPolylineNumbers(paths);
  if (numbers.size() != dxfEntityReals(exportDxf(paths, "0"))) {
    state.SkipWithError("the loop's numbers are not the DXF's");
    return;
  }
  std::string out;
  out.reserve(numbers.size() * 12);
  char buffer[64];
  for (auto _ : state) {
    out.clear();
    for (double x : numbers) {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 6);
      out.append(buffer, r.ptr);
      out += '\n';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["numbers"] = static_cast<double>(numbers.size());
  state.counters["ns_per_path"] = benchmark::Counter(
      static_cast<double>(paths.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plain loop over the numbers the SVG's path data holds, at its four decimals.
void BM_PlainToCharsSvg(benchmark::State& state) {
  const std::vector<Path> paths = mixedPaths(static_cast<int>(state.range(0)));
  const std::vector<double> numbers = svgPathNumbers(exportSvg(paths, 500, 500));
  if (numbers.size() < paths.size() * 49 * 2) {
    state.SkipWithError("the SVG's path data was not read");
    return;
  }
  std::string out;
  out.reserve(numbers.size() * 10);
  char buffer[64];
  for (auto _ : state) {
    out.clear();
    for (double x : numbers) {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 4);
      out.append(buffer, r.ptr);
      out += ' ';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["numbers"] = static_cast<double>(numbers.size());
  state.counters["ns_per_path"] = benchmark::Counter(
      static_cast<double>(paths.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
  // The rule's own loop visits whole boxes, too slow for all of them: the first 2,000.
  const std::span<const Path> some(paths.data(), 2'000);
  if (renderThumbnail(some, 256)->pixels != test::thumbnailByBoxes(some, 256)) {
    state.SkipWithError("thumbnail pixels differ from the box loop's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(renderThumbnail(paths, 256));
}

}  // namespace

BENCHMARK(BM_ExportDxf)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDxfVsEzdxf)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSvg)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainToChars)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainToCharsDxf)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainToCharsSvg)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderThumbnailDiagonals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
