// V-Carve of a page of lettering: DejaVu Sans at 10 mm cap height, outlines made by fontTools,
// a 60 degree V-bit without flat depth, 50 to 800 letters, the default sampling and 0.05 mm,
// staying down between runs or not. No peer does this job here; the goals are absolute: 400
// letters within 2 s at the default sampling and 10 s at 0.05 mm, each doubling at most 2.3
// times the time (BM_VCarveGrowth times the sizes in turns). Each iteration is one carve, on a heap
// kept warm, which reports its own processor time (total_ms) and that of its medial axis
// (medial_ms); rest_ms is the one less the other in the same call. Each counter is the median over
// the iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "side_by_side.h"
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
  std::size_t moves = calcVCarve(paths, tool, params, setup, "V").back()->moves.size();
  std::vector<double> medial, total, rest;
  for (auto _ : state) {
    VCarveTimes times;
    std::vector<ToolpathPtr> tps = calcVCarve(paths, tool, params, setup, "V", &times);
    benchmark::DoNotOptimize(tps.data());
    medial.push_back(times.medialAxisMs);
    total.push_back(times.totalMs);
    rest.push_back(times.totalMs - times.medialAxisMs);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["medial_ms"] = median(medial);
  state.counters["total_ms"] = median(total);
  state.counters["rest_ms"] = median(rest);
  state.counters["moves"] = static_cast<double>(moves);
}

// The growth at 0.05 mm measured in turns: each iteration carves every page size once, so that
// one load reaches them all, and x_<n> is the median over the iterations of the carve's time at n
// letters over its time at half as many (ms_<n> the median time itself); xm_<n> is the same ratio
// of the medial axis's time within the carve.
void BM_VCarveGrowth(benchmark::State& state) {
  const std::vector<int> sizes{50, 100, 200, 400, 800};
  std::vector<std::vector<Path>> pages;
  for (int letters : sizes) pages.push_back(page(letters));
  ToolPtr tool = newTool("V-bit 60", tkVBit, 12.7);
  tool->includedAngle = 60;
  tool->feedRate = 1500;
  tool->plungeRate = 500;
  VCarveParams params = defaultVCarveParams();
  params.sampling = 0.05;
  CutSetup setup;
  std::vector<std::vector<double>> ms(sizes.size()), ratio(sizes.size());
  std::vector<std::vector<double>> medialMs(sizes.size()), medialRatio(sizes.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      VCarveTimes times;
      std::vector<ToolpathPtr> tps = calcVCarve(pages[k], tool, params, setup, "V", &times);
      benchmark::DoNotOptimize(tps.data());
      ms[k].push_back(times.totalMs);
      medialMs[k].push_back(times.medialAxisMs);
      if (k > 0) {
        ratio[k].push_back(times.totalMs / ms[k - 1].back());
        medialRatio[k].push_back(times.medialAxisMs / medialMs[k - 1].back());
      }
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    std::string n = std::to_string(sizes[k]);
    state.counters["ms_" + n] = median(ms[k]);
    if (k == 0) continue;
    state.counters["x_" + n] = median(ratio[k]);
    state.counters["xm_" + n] = median(medialRatio[k]);
  }
}

BENCHMARK(BM_VCarveGrowth)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_VCarvePage)
    ->ArgsProduct({{50, 100, 200, 400, 800}, {0, 1}, {0, 1}})
    ->ArgNames({"letters", "fine", "stayDown"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
