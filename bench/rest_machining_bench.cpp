// Goals: restMachineToolpath of a 3D Finishing toolpath of about 100,000 moves (a 6 mm ball nose
// over a dome relief) on the 2000 x 2000-cell, 0.1 mm stock grid that 3D Roughing of the dome
// with a 6 mm end mill leaves, at least 5 times faster than the same tests with the
// straightforward stamp (every cell of the tool's disc at every half-cell sample, every cell near
// a level move at its exact distance; no block maxima, no reach shrinking), and linear in moves:
// 200,000 moves (half the stepover) in at most 2.2 times the time of 100,000.
// checkShankClearance of a 6 mm end-mill pocket of 100,000 moves, 20 mm deep with a 15 mm reach,
// within 3 s on one core; applyModelTabs on that toolpath with 40 tabs within 0.5 s.
// Before anything is timed the straightforward replay is checked to leave the same grid as the
// stock model replaying what rest machining keeps.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "relief/height_sampling.h"
#include "side_by_side.h"
#include "toolpaths/machining3d/machining3d.h"
#include "toolpaths/modeltabs/modeltabs.h"
#include "toolpaths/params/params.h"
#include "toolpaths/stock/stock.h"
#include "toolpaths/stock/stock_fixtures.h"
#include "toolpaths/stock/stock_steps.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kSide = 200;      // the stock is kSide x kSide mm, its top at Z 0
constexpr double kGridCell = 0.1;  // the stock grid
constexpr double kBenchRestTol = 0.01;
constexpr double kProfileStep = 0.005;  // as the rest machining's own model

// A spherical cap 20 mm high and 180 mm across in the middle of the stock, on a base 21 mm down.
SurfaceGrid benchDome() {
  SurfaceGrid dome = flatSurfaceGrid(kSide, kSide, {0, 0}, 0.2, -21, 0, -22);
  const double sphere = (90.0 * 90.0 + 20.0 * 20.0) / 40.0;
  for (std::int64_t j = 0; j < dome.grid->h; ++j) {
    for (std::int64_t i = 0; i < dome.grid->w; ++i) {
      double x = (static_cast<double>(i) + 0.5) * dome.grid->cell - kSide / 2;
      double y = (static_cast<double>(j) + 0.5) * dome.grid->cell - kSide / 2;
      double cap = std::sqrt(std::max(0.0, sphere * sphere - x * x - y * y)) - (sphere - 20);
      dome.grid->data[static_cast<std::size_t>(j * dome.grid->w + i)] =
          static_cast<float>(-21 + std::max(0.0, cap));
    }
  }
  return dome;
}

CutSetup benchSetup() {
  CutSetup setup;
  setup.safeZ = 5;
  setup.homeX = -5, setup.homeY = -5, setup.homeZ = 10;
  setup.bottomZ = -22;
  return setup;
}

const PolygonSet& benchStockOutline() {
  static const PolygonSet outline = {{{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}}};
  return outline;
}

// The stock grid after 3D Roughing of the dome with a 6 mm end mill, stamped by the stock model.
const HeightGrid& roughedStock() {
  static const HeightGridRef grid = [] {
    ToolPtr mill = test::stockShapedTool(tkEndMill, 6, 90, 0, 0);
    mill->passDepth = 3;
    mill->stepover = 2.4;
    ToolpathPtr rough = calcRoughing3d(benchDome(), mill, defaultRoughingParams(),
                                       benchStockOutline(), benchSetup(), "Roughing");
    const auto n = static_cast<std::int64_t>(kSide / kGridCell);
    HeightGridRef g = newHeightGrid(n, n, {0, 0}, kGridCell, 0);
    StockModel model = newStockModel(g, toolProfile(*mill, kProfileStep), kProfileStep);
    Vec3 p0 = toolpathHome(*rough);
    for (const Move& m : linearizedMoves(*rough, 0.02)) {
      if (m.kind != mkRapid) stampSegment(model, p0, moveEnd(m));
      p0 = moveEnd(m);
    }
    std::printf("roughing: %zu moves\n", rough->moves.size());
    return g;
  }();
  return *grid;
}

StockSurface roughedSurface() {
  StockSurface s{0, 0, kSide, kSide, 0, {}};
  s.grid = std::make_shared<HeightGrid>(roughedStock());
  return s;
}

ToolPtr benchBall() { return test::stockShapedTool(tkBallNose, 6, 90, 0, 0); }

// 3D Finishing of the dome at the stepover, made once.
const Toolpath& finishing(double stepover) {
  static std::map<double, ToolpathPtr> made;
  ToolpathPtr& tp = made[stepover];
  if (!tp) {
    ToolPtr ball = benchBall();
    ball->stepover = stepover;
    tp = calcFinishing3d(benchDome(), ball, defaultFinishingParams(), benchStockOutline(),
                         benchSetup(), "Finishing");
    std::printf("finishing at %.3f mm: %zu moves\n", stepover, tp->moves.size());
  }
  return *tp;
}

// Stepovers giving about 100,000 and 200,000 moves.
constexpr double kStepover100k = 0.15;
constexpr double kStepover200k = kStepover100k / 2;

// Every cell of the tool's disc around p, by the cell rule.
void straightforwardDisc(HeightGrid& g, const std::vector<double>& profile, double step, Vec3 p) {
  const auto n = static_cast<double>(profile.size() - 1);
  const double reach = n * step;
  test::BruteSpan rows = test::bruteSpan(p.y - reach, p.y + reach, g.oy, g.cell, g.h);
  for (std::int64_t j = rows.first; j <= rows.last; ++j) {
    const double yc = g.oy + (static_cast<double>(j) + 0.5) * g.cell, dy = yc - p.y;
    if (std::abs(dy) > reach) continue;
    const double half = std::sqrt(reach * reach - dy * dy);
    test::BruteSpan cols = test::bruteSpan(p.x - half, p.x + half, g.ox, g.cell, g.w);
    for (std::int64_t i = cols.first; i <= cols.last; ++i) {
      const double ex = g.ox + (static_cast<double>(i) + 0.5) * g.cell - p.x;
      const double d = std::sqrt(ex * ex + dy * dy);
      const double k = std::ceil(d / step);
      if (!(d <= reach) || !(k <= n) || std::isinf(profile[static_cast<std::size_t>(k)])) continue;
      float& v = g.data[static_cast<std::size_t>(j * g.w + i)];
      v = std::min(v, static_cast<float>(profile[static_cast<std::size_t>(k)] + p.z));
    }
  }
}

// The straightforward stamp: a level move (the ball's profile is monotone) as the tests' brute
// force, every cell near it at its exact distance; any other move as the disc at every half-cell
// sample.
void straightforwardStamp(HeightGrid& g, const std::vector<double>& profile, double step, Vec3 a,
                          Vec3 b) {
  if (std::abs(a.z - b.z) < 1e-9) return test::bruteStampLevel(g, profile, step, a, b);
  const double n = std::max(1.0, std::ceil(length(b - a) / (g.cell / 2)));
  for (double s = 0; s <= n; ++s) straightforwardDisc(g, profile, step, a + (s / n) * (b - a));
}

// Rest machining's tests with the straightforward stamp: every piece not yet known to be needed
// is tested against the stock that the needed ones before it leave. Returns the number of
// needed moves; the grid is stamped in place.
std::int64_t straightforwardRest(const Toolpath& tp, HeightGridRef grid, double tolerance) {
  HeightGrid& g = *grid;
  const StockSurface stock{0, 0, kSide, kSide, 0, grid};
  const std::vector<double> profile = toolProfile(*tp.tool, kProfileStep);
  const std::vector<ToolRing> rings = toolRings(*tp.tool);
  const double step = std::max(2 * g.cell, 0.25);
  std::vector<char> needed(tp.moves.size(), 0);
  Vec3 p0 = toolpathHome(tp);
  for (const IndexedMove& piece : linearizedMovesIndexed(tp, 0.02)) {
    const Vec3 p1 = moveEnd(piece.move);
    const auto s = static_cast<std::size_t>(piece.index);
    if (piece.move.kind != mkRapid) {
      if (!needed[s] && segmentHitsStock(stock, rings, p0, p1, step, tolerance)) needed[s] = 1;
      if (needed[s]) straightforwardStamp(g, profile, kProfileStep, p0, p1);
    }
    p0 = p1;
  }
  return std::count(needed.begin(), needed.end(), 1);
}

std::int64_t cutCount(const Toolpath& tp) {
  return std::count_if(tp.moves.begin(), tp.moves.end(),
                       [](const Move& m) { return m.kind != mkRapid; });
}

// The stock that the stock model leaves after the toolpath's cutting moves.
HeightGridRef modelReplay(const Toolpath& tp) {
  HeightGridRef g = cloneHeightGrid(roughedStock());
  StockModel model = newStockModel(g, toolProfile(*tp.tool, kProfileStep), kProfileStep);
  Vec3 p0 = toolpathHome(tp);
  for (const Move& m : linearizedMoves(tp, 0.02)) {
    if (m.kind != mkRapid) stampSegment(model, p0, moveEnd(m));
    p0 = moveEnd(m);
  }
  return g;
}

// Cells that differ, and the largest difference.
void compareGrids(const char* what, const HeightGrid& a, const HeightGrid& b) {
  std::int64_t differ = 0;
  double worst = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    if (a.data[i] == b.data[i]) continue;
    ++differ;
    worst = std::max(worst, std::abs(static_cast<double>(a.data[i]) - b.data[i]));
  }
  std::printf("%s: %lld cells differ (largest %.3g mm)\n", what, static_cast<long long>(differ),
              worst);
  if (differ != 0) std::exit(1);
}

// The straightforward replay leaves the same grid as the stock model replaying what rest
// machining keeps.
void checkSameGrid() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  const Toolpath& tp = finishing(kStepover100k);
  Toolpath rest = tp;
  restMachineToolpath(rest, roughedSurface(), kBenchRestTol);
  HeightGridRef peer = cloneHeightGrid(roughedStock());
  std::int64_t kept = straightforwardRest(tp, peer, kBenchRestTol);
  std::printf(
      "rest machining: %lld cutting moves, %lld after it (with the plunges it adds); the "
      "straightforward tests keep %lld\n",
      static_cast<long long>(cutCount(tp)), static_cast<long long>(cutCount(rest)),
      static_cast<long long>(kept));
  compareGrids("rest-machined toolpath", *modelReplay(rest), *peer);
}

void BM_RestMachining(benchmark::State& state) {
  checkSameGrid();
  const Toolpath& tp = finishing(kStepover100k);
  const StockSurface surface = roughedSurface();
  std::size_t keptMoves = 0;
  bench::timeInTurns(
      state, "straightforward",
      [&] {
        Toolpath rest = tp;
        restMachineToolpath(rest, surface, kBenchRestTol);
        keptMoves = rest.moves.size();
      },
      [&] {
        benchmark::DoNotOptimize(
            straightforwardRest(tp, cloneHeightGrid(roughedStock()), kBenchRestTol));
      });
  state.counters["moves"] = static_cast<double>(tp.moves.size());
  state.counters["kept_moves"] = static_cast<double>(keptMoves);
}

// Ours alone at both sizes, for the time per move.
void BM_RestMachiningMoves(benchmark::State& state) {
  const Toolpath& tp = finishing(state.range(0) == 100 ? kStepover100k : kStepover200k);
  const StockSurface surface = roughedSurface();
  for (auto _ : state) {
    Toolpath rest = tp;
    restMachineToolpath(rest, surface, kBenchRestTol);
    benchmark::DoNotOptimize(rest.moves.data());
  }
  state.counters["moves"] = static_cast<double>(tp.moves.size());
}

// A zigzag pocket 150 x 100 mm in four levels of 5 mm down to 20 mm, the rows in 0.25 mm feeds:
// about 100,000 moves.
const Toolpath& benchPocket() {
  static const ToolpathPtr tp = [] {
    ToolPtr mill = test::stockShapedTool(tkEndMill, 6, 90, 0, 0);
    mill->fluteLength = 15;
    mill->shankDiameter = 6;
    ToolpathPtr p = newToolpath("Pocket", "Pocket", mill);
    for (double z = -5; z >= -20; z -= 5) {
      travelAtSafeZ(*p, 3, 3);
      addPlunge(*p, 3, 3, z, 0);
      bool right = true;
      for (double y = 3; y <= 97 + 1e-9; y += 2.35, right = !right) {
        if (y > 3) addFeed(*p, right ? 3 : 147, y, z, 0);
        for (int k = 1; k <= 610; ++k) {
          double u = k / 610.0;
          addFeed(*p, right ? 3 + 144 * u : 147 - 144 * u, y, z, 0);
        }
      }
      addRapid(*p, lastToolpathPoint(*p).x, lastToolpathPoint(*p).y, p->safeZ);
    }
    return p;
  }();
  return *tp;
}

void BM_ShankCheck(benchmark::State& state) {
  const Toolpath& tp = benchPocket();
  ShankCheck check;
  for (auto _ : state) check = checkShankClearance(tp, nullptr, 0, {0, 0, 150, 100});
  state.counters["moves"] = static_cast<double>(tp.moves.size());
  state.counters["rubs"] = static_cast<double>(check.rubCount);
}

// 40 tabs 6 x 4 mm around the pocket's edge, their tops 3 mm above its floor.
std::vector<TabRegion> benchTabs() {
  std::vector<TabRegion> tabs;
  for (int k = 0; k < 40; ++k) {
    double s = k * 500.0 / 40, x, y;
    if (s < 150)
      x = s, y = 3;
    else if (s < 250)
      x = 147, y = s - 150;
    else if (s < 400)
      x = 400 - s, y = 97;
    else
      x = 3, y = 500 - s;
    TabRegion tab;
    tab.outline = {{x - 3, y - 2}, {x + 3, y - 2}, {x + 3, y + 2}, {x - 3, y + 2}};
    tab.top = -17;
    tab.endStrip = {{x + 2, y - 2}, {x + 3, y - 2}, {x + 3, y + 2}, {x + 2, y + 2}};
    tabs.push_back(tab);
  }
  return tabs;
}

void BM_ModelTabs(benchmark::State& state) {
  const Toolpath& tp = benchPocket();
  const std::vector<TabRegion> tabs = benchTabs();
  std::int64_t lifted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Toolpath copy = tp;
    state.ResumeTiming();
    lifted = applyModelTabs(copy, tabs);
  }
  state.counters["moves"] = static_cast<double>(tp.moves.size());
  state.counters["lifted"] = static_cast<double>(lifted);
}

BENCHMARK(BM_RestMachining)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RestMachiningMoves)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShankCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelTabs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
