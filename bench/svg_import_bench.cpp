// SVG import of generated drawings of 2 MB and 20 MB (thousands of paths of a
// few KB with every command, groups with transforms, a few shapes), timed in
// turns against two peers on the same files: librsvg's rsvg-convert rendering
// to a 1 x 1 PNG (its parsing, cascade and path building; the raster is
// negligible) and svgelements parsing the file and building every Path, timed
// inside Python. Goals: at most rsvg-convert's time at each size, at least 20
// times faster than svgelements, and the 20 MB file within 11 times the 2 MB
// one (compare torlen_ms_per_mb). Before anything is timed, svgelements must
// find as many contours as the import.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/file_io.h"
#include "side_by_side.h"
#include "vectorio/svg/svg.h"

namespace {

namespace fs = std::filesystem;

std::string number(std::mt19937& rng, double lo, double hi) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f",
                lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng));
  return buffer;
}

// One path of about 3 KB: every command in both cases, implicit repeats, arcs.
std::string pathData(std::mt19937& rng) {
  std::string d;
  // A command letter and its numbers, each drawn from [lo, hi].
  auto put = [&](const char* letter, int count, double lo, double hi) {
    d += letter;
    for (int i = 0; i < count; ++i) {
      if (i > 0) d += i % 2 ? ',' : ' ';
      d += number(rng, lo, hi);
    }
  };
  auto flags = [&] {
    d += rng() % 2 ? " 1" : " 0";
    d += rng() % 2 ? " 1 " : " 0 ";
  };
  put("M", 2, 0, 200);
  while (d.size() < 3000) {
    switch (rng() % 9) {
      case 0:
        put(" L", 4, 0, 200);
        break;  // with an implicit repeat
      case 1:
        put(" h", 1, -20, 20);
        put(" v", 1, -20, 20);
        put(" H", 1, 0, 200);
        put(" V", 1, 0, 200);
        break;
      case 2:
        put(" C", 6, 0, 200);
        break;
      case 3:
        put(" s", 4, -20, 20);
        break;
      case 4:
        put(" Q", 4, 0, 200);
        break;
      case 5:
        put(" t", 2, -20, 20);
        break;
      case 6:
        put(" A", 3, 5, 40);
        flags();
        put("", 2, 0, 200);
        break;
      case 7:
        put(" a", 3, 5, 40);
        flags();
        put("", 2, -30, 30);
        break;
      default:  // every subpath draws something
        put(" L", 2, 0, 200);
        put(" Z M", 2, 0, 200);
        put(" L", 2, 0, 200);
        break;
    }
  }
  return d;
}

std::string drawing(std::size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" "
      "height=\"300mm\" viewBox=\"0 0 300 300\">\n";
  int group = 0;
  while (svg.size() < bytes) {
    svg += "<g id=\"g" + std::to_string(++group) + "\" transform=\"translate(" +
           number(rng, 0, 50) + "," + number(rng, 0, 50) + ") rotate(" + number(rng, -30, 30) +
           ") scale(" + number(rng, 0.5, 1.2) + ")\">\n";
    for (int i = 0; i < 8; ++i) {
      svg += "<path style=\"fill:none;stroke:#000\" d=\"" + pathData(rng) + "\"/>\n";
    }
    svg +=
        "<rect x=\"10\" y=\"10\" width=\"50\" height=\"30\" rx=\"5\"/><circle cx=\"80\" "
        "cy=\"80\" r=\"20\"/><ellipse cx=\"30\" cy=\"90\" rx=\"20\" ry=\"10\"/>"
        "<polygon points=\"0,0 40,0 20,30\"/>\n</g>\n";
  }
  return svg + "</svg>\n";
}

struct Drawing {
  fs::path file;
  std::string text;
};

const Drawing& drawingOf(int megabytes) {
  static Drawing small, large;
  Drawing& d = megabytes == 2 ? small : large;
  if (d.text.empty()) {
    d.text = drawing(static_cast<std::size_t>(megabytes) << 20, 17u + megabytes);
    d.file = fs::temp_directory_path() / ("torlen-svg-bench-" + std::to_string(megabytes) + ".svg");
    std::ofstream(d.file) << d.text;
  }
  return d;
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// svgelements' own time for parsing the file and building every Path, and
// the contours it found.
struct PeerRun {
  double ms = 0;
  long contours = -1;
};

PeerRun svgelementsRun(const fs::path& file) {
  static const fs::path script = [] {
    fs::path p = fs::temp_directory_path() / "torlen-svg-bench.py";
    std::ofstream(p) << R"(import sys, time
import svgelements as se
start = time.perf_counter()
doc = se.SVG.parse(sys.argv[1])
contours = 0
for e in doc.elements():
    if isinstance(e, se.Shape):
        path = se.Path(e)
        contours += sum(1 for s in path.segments() if isinstance(s, se.Move))
print((time.perf_counter() - start) * 1000, contours)
)";
    return p;
  }();
  // Debian's python3-svgelements belongs to the system interpreter.
  FILE* pipe = ::popen(
      ("/usr/bin/python3 " + quoted(script.string()) + " " + quoted(file.string())).c_str(), "r");
  PeerRun run;
  if (!pipe) return run;
  if (std::fscanf(pipe, "%lf %ld", &run.ms, &run.contours) != 2) run.contours = -1;
  if (::pclose(pipe) != 0) run.contours = -1;
  return run;
}

double rsvgRun(const fs::path& file) {
  static const fs::path png = fs::temp_directory_path() / "torlen-svg-bench.png";
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int status = std::system(
      ("rsvg-convert -w 1 -h 1 -o " + quoted(png.string()) + " " + quoted(file.string())).c_str());
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return status == 0 ? ms : -1;
}

void BM_SvgImport(benchmark::State& state) {
  const int megabytes = static_cast<int>(state.range(0));
  const Drawing& d = drawingOf(megabytes);
  using Clock = std::chrono::steady_clock;
  double best[3] = {1e30, 1e30, 1e30};
  std::size_t contours = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<torlen::ImportedShape> shapes = torlen::importSvg(d.text).shapes;
    best[0] =
        std::min(best[0], std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    contours = shapes.size();
    benchmark::DoNotOptimize(shapes.data());
    double rsvg = rsvgRun(d.file);
    PeerRun peer = svgelementsRun(d.file);
    // Both peers must have read the file, and svgelements must agree on the
    // contours (the drawing has no lone movetos or empty subpaths).
    if (rsvg < 0 || peer.contours != static_cast<long>(contours)) {
      state.SkipWithError(("peers disagree: rsvg-convert " + std::to_string(rsvg) +
                           " ms, svgelements " + std::to_string(peer.contours) +
                           " contours, ours " + std::to_string(contours))
                              .c_str());
      return;
    }
    best[1] = std::min(best[1], rsvg);
    best[2] = std::min(best[2], peer.ms);
  }
  state.counters["contours"] = static_cast<double>(contours);
  state.counters["torlen_ms"] = best[0];
  state.counters["torlen_ms_per_mb"] = best[0] / megabytes;
  state.counters["rsvg_ms"] = best[1];
  state.counters["svgelements_ms"] = best[2];
  state.counters["x_rsvg"] = best[0] / best[1];
  state.counters["x_svgelements"] = best[0] / best[2];
}

BENCHMARK(BM_SvgImport)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgImport)->Arg(20)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
