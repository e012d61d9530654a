// Laser Cut of a sheet of parts: a grid of squares sharing edges, DejaVu Sans outlines with holes
// (through FreeType) and long diagonals, on the line with overlap removal, automatic tabs, inner
// shapes first, nearest-first order and best starts. No peer does this job, so the goals are
// absolute: 2,000 shapes (about 100,000 segments) within 2 s on one core; the overlap step at most
// 2.2 times the time per doubling of the shapes. The order step is greedy nearest-first, each
// step searching a grid of the starts round the beam: its growth is reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "geometry/exact/glyph_outlines.h"
#include "side_by_side.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/laser/laser.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

struct Sheet {
  std::vector<Path> paths;
  std::int64_t segments = 0;
};

// A quarter of the shapes are grid squares, a fiftieth long diagonals, the rest glyph rings.
const Sheet& sheet(std::int64_t shapes) {
  static std::map<std::int64_t, Sheet> sheets;
  auto it = sheets.find(shapes);
  if (it != sheets.end()) return it->second;
  Sheet s;
  std::int64_t squares = shapes / 4, diagonals = shapes / 50;
  const std::string line = "Sphinx of black quartz, judge my vow! 0123456789 &@%?";
  auto need = static_cast<std::size_t>(shapes - squares - diagonals);
  PolygonSet rings;
  // About as many glyphs per line as lines, so the text covers a square that grows with it.
  int perLine = std::max(20, static_cast<int>(std::sqrt(static_cast<double>(need) * 1.2)));
  for (std::size_t chars = need; rings.size() < need; chars *= 2) {
    std::string text;
    while (text.size() < chars) text += line[text.size() % line.size()];
    rings = test::glyphOutlines(text, 12, 0.005, perLine);
  }
  rings.resize(static_cast<std::size_t>(shapes - squares - diagonals));
  for (const Polyline& r : rings) s.paths.push_back(pathFromPoints(r, true));
  std::int64_t side = 1;
  while (side * side < squares) ++side;
  for (std::int64_t k = 0; k < squares; ++k) {
    double x = -20.0 - 12.0 * static_cast<double>(side) + 12.0 * static_cast<double>(k % side);
    double y = 12.0 * static_cast<double>(k / side);
    s.paths.push_back(rectPath(x, y, 12, 12));
  }
  // Diagonals 1 m long spread over the text, as many per area at every size.
  Rect box;
  for (const Polyline& r : rings)
    for (Vec2 p : r) box = includePoint(box, p);
  for (std::int64_t k = 0; k < diagonals; ++k) {
    double f = (static_cast<double>(k) + 0.5) / static_cast<double>(diagonals);
    Vec2 centre{box.minX + f * (box.maxX - box.minX),
                box.minY + std::fmod(f * 7.3, 1.0) * (box.maxY - box.minY)};
    std::vector<Vec2> ends = {centre - Vec2{350, 350}, centre + Vec2{350, 350}};
    s.paths.push_back(pathFromPoints(ends, false));
  }
  for (const Path& p : s.paths) s.segments += segmentCount(p);
  return sheets.emplace(shapes, std::move(s)).first->second;
}

LaserCutParams sheetParams() {
  LaserCutParams p = defaultLaserCutParams();
  p.removeOverlaps = true;
  p.tabs = true;
  p.tabsBySpacing = true;
  p.tabSpacing = 30;
  p.innerFirst = true;
  p.shortestTravel = true;
  p.bestStart = true;
  return p;
}

CutSetup sheetSetup() {
  CutSetup s;
  s.homeX = s.homeY = 0;
  return s;
}

// The chains Laser Cut makes of the sheet before its edits.
std::vector<LaserChain> sheetChains(const Sheet& s) {
  ToolpathPtr lines = newToolpath("lines", "Laser Cut", nullptr);
  for (const Path& p : s.paths) {
    addRapid(*lines, firstPoint(p).x, firstPoint(p).y, 0);
    emitPathAtZ(*lines, p, 0, 0.01);
  }
  return movesToChains(lines->moves);
}

void BM_LaserCutSheet(benchmark::State& state) {
  const Sheet& s = sheet(state.range(0));
  ToolPtr tool = newTool("Laser", tkLaser, 0.1);
  tool->power = 80;
  const LaserCutParams params = sheetParams();
  // Once before timing: every shape burnt, some lines switched off as shared edges.
  ToolpathPtr tp = laserCutToolpath(s.paths, tool, params, sheetSetup(), "sheet", {});
  std::int64_t rapids = 0;
  for (const Move& m : tp->moves) rapids += m.kind == mkRapid;
  if (rapids < state.range(0)) {
    state.SkipWithError("fewer burns than shapes");
    return;
  }
  std::vector<LaserChain> chains = sheetChains(s);
  std::vector<LaserChain> edited = chains;
  removeOverlaps(edited, params.overlapDist);
  const auto times = bench::timeArmsInTurns(
      state,
      [&] {
        benchmark::DoNotOptimize(
            laserCutToolpath(s.paths, tool, params, sheetSetup(), "sheet", {}));
      },
      [&] {
        std::vector<LaserChain> c = chains;
        removeOverlaps(c, params.overlapDist);
        benchmark::DoNotOptimize(c);
      },
      [&] {
        benchmark::DoNotOptimize(orderChains(edited, params, {0, 0}));
      });
  state.counters["segments"] = static_cast<double>(s.segments);
  state.counters["moves"] = static_cast<double>(tp->moves.size());
  state.counters["total_ms"] = times[0].bestMs;
  state.counters["overlaps_ms"] = times[1].bestMs;
  state.counters["order_ms"] = times[2].bestMs;
}
BENCHMARK(BM_LaserCutSheet)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
