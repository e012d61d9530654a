// V-Carve of a page of lettering: DejaVu Sans at 10 mm cap height, outlines made by fontTools,
// a 60 degree V-bit without flat depth, 50 to 800 letters, the default sampling and 0.05 mm,
// staying down between runs or not. No peer does this job here; the goals are absolute: 400
// letters within 2 s at the default sampling and 10 s at 0.05 mm, each doubling at most 2.3
// times the time. Each iteration times the medial axis alone (medial_ms) and the whole carve;
// rest_ms is the carve less the medial axis.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/exact/exact.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/vcarve/vcarve.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

constexpr const char* kPageScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen
text = 'SphinxofblackquartzjudgemyvowTheQuickBrownFoxJumpsOverTheLazyDog&0123456789'
count = int(sys.argv[1])
font = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
glyphs = font.getGlyphSet()
cmap = font.getBestCmap()
bounds = BoundsPen(glyphs)
glyphs[cmap[ord('H')]].draw(bounds)
k = 10.0 / bounds.bounds[3]
class Pen(BasePen):
    def __init__(self, dx, dy):
        BasePen.__init__(self, glyphs); self.dx = dx; self.dy = dy
    def t(self, p): return '%r %r' % (p[0] * k + self.dx, p[1] * k + self.dy)
    def _moveTo(self, p): print('M ' + self.t(p))
    def _lineTo(self, p): print('L ' + self.t(p))
    def _qCurveToOne(self, c, p): print('Q ' + self.t(c) + ' ' + self.t(p))
    def _closePath(self): print('Z')
x = 0.0
y = 0.0
for i in range(count):
    if i % 30 == 0 and i:
        x = 0.0; y -= 16.0
    g = glyphs[cmap[ord(text[i % len(text)])]]
    g.draw(Pen(x, y))
    x += g.width * k + 0.5
)";

// The outlines fontTools prints for the page.
std::string pageText(int letters) {
  std::filesystem::path script = std::filesystem::temp_directory_path() / "vcarve_bench_page.py";
  std::ofstream(script) << kPageScript;
  std::string command = "/usr/bin/python3 '" + script.string() + "' " + std::to_string(letters);
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run fontTools");
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  if (::pclose(pipe) != 0 || text.empty()) throw std::runtime_error("fontTools made no page");
  return text;
}

std::vector<Path> page(int letters) {
  std::istringstream in(pageText(letters));
  std::vector<Path> out;
  std::string op;
  Vec2 at;
  while (in >> op) {
    if (op == "M") {
      in >> at.x >> at.y;
      out.push_back(newPath(true));
      addVertex(out.back(), at);
    } else if (op == "L") {
      in >> at.x >> at.y;
      lineTo(out.back(), at);
    } else if (op == "Q") {
      Vec2 c;
      in >> c.x >> c.y >> at.x >> at.y;
      quadTo(out.back(), c, at);
    } else if (op == "Z") {
      closePath(out.back());
    }
  }
  return out;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_VCarvePage(benchmark::State& state) {
  int letters = static_cast<int>(state.range(0));
  double sampling = state.range(1) ? 0.05 : 0;
  bool stayDown = state.range(2) != 0;
  std::vector<Path> paths = page(letters);
  ToolPtr tool = newTool("V-bit 60", tkVBit, 12.7);
  tool->includedAngle = 60;
  tool->feedRate = 1500;
  tool->plungeRate = 500;
  VCarveParams params = defaultVCarveParams();
  params.sampling = sampling;
  CutSetup setup;
  setup.cutOrder.stayDown = stayDown;
  PolygonSet region = closedPathsToPolygons(paths, setup.tolerance);
  double perimeter = 0;
  for (const Polyline& ring : region) perimeter += polylineLength(ring, true);
  double step = sampling > 0 ? sampling : std::clamp(perimeter / 15000, 0.05, 0.25);
  double medial = 0, total = 0;
  std::size_t moves = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    MedialGraph axis = medialAxis(region, step, 12.0, 3);
    benchmark::DoNotOptimize(axis.nodes.data());
    medial += msSince(t0);
    t0 = std::chrono::steady_clock::now();
    std::vector<ToolpathPtr> tps = calcVCarve(paths, tool, params, setup, "V");
    total += msSince(t0);
    moves = tps.back()->moves.size();
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["medial_ms"] = medial / n;
  state.counters["total_ms"] = total / n;
  state.counters["rest_ms"] = (total - medial) / n;
  state.counters["moves"] = static_cast<double>(moves);
}

BENCHMARK(BM_VCarvePage)
    ->ArgsProduct({{50, 100, 200, 400, 800}, {0, 1}, {0, 1}})
    ->ArgNames({"letters", "fine", "stayDown"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
