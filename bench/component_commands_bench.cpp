// The component commands against absolute budgets (the relief operations beneath have their own
// benchmarks):
// - Cut by Vectors: the marks of a 2000 x 2000-cell component under 2,000 edges of lettering in
//   at most 200 ms, and at most 1.2 times the scan fill of the same polygons; ten times the
//   edges take at most twice as long;
// - Fade and Tilt: a preview recompute on 10 components of 500 x 500 cells in at most 1.2 times
//   fadeGrid or tiltGrid on the same grids; an idle frame (same key) in at most 0.02 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/components/fade_tilt.h"
#include "document/sheets.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/raster/scan_fill.h"
#include "relief/edit/edit.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace {

using namespace torlen;

constexpr std::int64_t kCells = 2000;
constexpr double kCell = 0.05;  // 100 mm across

// Lettering over the component, one entry per glyph ring, until it holds `edges` edges.
std::vector<CutShape> letteringShapes(std::int64_t edges) {
  static const std::string text = "Torlen cuts components with lettering, rings and holes. ";
  std::string page;
  while (page.size() < 6000) page += text;
  const PolygonSet rings = test::glyphOutlines(page, 2.2, 0.02, 40);
  std::vector<CutShape> out;
  std::int64_t held = 0;
  for (const Polyline& ring : rings) {
    if (held >= edges) break;
    out.push_back({ring});
    held += static_cast<std::int64_t>(ring.size());
  }
  // Spread the lines of lettering over the component's square.
  Rect box;
  for (const CutShape& s : out)
    for (const Vec2 p : s[0]) {
      box.minX = std::min(box.minX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxX = std::max(box.maxX, p.x);
      box.maxY = std::max(box.maxY, p.y);
    }
  const double side = kCells * kCell;
  for (CutShape& s : out)
    for (Vec2& p : s[0]) {
      p.x = (p.x - box.minX) / (box.maxX - box.minX) * side * 0.98 + 0.01 * side;
      p.y = (p.y - box.minY) / (box.maxY - box.minY) * side * 0.98 + 0.01 * side;
    }
  return out;
}

void BM_CutMarks(benchmark::State& state) {
  const std::vector<CutShape> shapes = letteringShapes(state.range(0));
  const std::vector<std::uint8_t> mask;
  for (auto _ : state) {
    const std::vector<std::uint8_t> marks =
        cutMarks(shapes, kCells, kCells, 0, 0, {0, 0}, kCell, mask);
    benchmark::DoNotOptimize(marks.data());
  }
  const std::vector<std::uint8_t> marks =
      cutMarks(shapes, kCells, kCells, 0, 0, {0, 0}, kCell, mask);
  state.counters["marked"] = static_cast<double>(std::ranges::count(marks, std::uint8_t{1}));
  state.counters["entries"] = static_cast<double>(shapes.size());
}
BENCHMARK(BM_CutMarks)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The peer: the raster scan fill of the same polygons into a grid of the same cells.
void BM_ScanFillPeer(benchmark::State& state) {
  const std::vector<CutShape> shapes = letteringShapes(state.range(0));
  PolygonSet rings;
  for (const CutShape& s : shapes) rings.insert(rings.end(), s.begin(), s.end());
  for (auto _ : state) {
    ByteGrid grid;
    grid.nx = kCells;
    grid.ny = kCells;
    grid.origin = {0, 0};
    grid.cell = kCell;
    grid.cells.assign(static_cast<std::size_t>(kCells * kCells), 0);
    fillPolygonsInGrid(rings, grid, 1, false);
    benchmark::DoNotOptimize(grid.cells.data());
  }
}
BENCHMARK(BM_ScanFillPeer)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Ten flat components of 500 x 500 cells side by side, selected, with the line across them.
AppStateRef fadeTiltApp(bool tilt) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  JobSetup job = app->doc->job;
  job.width = 600;
  job.height = 600;
  job.resolution = rsLow;
  setJobSetup(*app->doc, job);
  syncRelief(*app);
  Relief& relief = *app->relief;
  for (int i = 0; i < 10; ++i) {
    ComponentRef c = newComponent(relief, "Flat", "shape");
    c->field = newHeightGrid(500, 500, {relief.ox, relief.oy}, relief.cell, 0);
    for (std::size_t k = 0; k < c->field->data.size(); ++k)
      c->field->data[k] = 5 + static_cast<float>(k % 13) * 0.1f;
    c->cellX = (i % 5) * 500 - 900;
    c->cellY = (i / 5) * 500 - 200;
    addComponent(relief, c, true);
    app->componentSelection.ids.push_back(c->id);
  }
  app->toolForms.fadeAmount = 60;
  app->toolForms.fadeSmoothBlend = true;
  app->toolForms.fadeTiltMode = tilt ? 1 : 0;
  app->fadeLine = {true, {relief.ox - 900, relief.oy}, {relief.ox + 1600, relief.oy + 700}};
  updateFadeTiltPreview(*app);
  return app;
}

void BM_FadeTiltRecompute(benchmark::State& state) {
  AppStateRef app = fadeTiltApp(state.range(0) == 1);
  const std::vector<std::int64_t> ids = app->componentDialogs.fadeTilt.ids;
  for (auto _ : state) {
    std::vector<HeightGridRef> grids = computeFadeTilt(*app, ids);
    benchmark::DoNotOptimize(grids.data());
  }
  state.SetLabel(state.range(0) == 1 ? "tilt" : "fade");
}
BENCHMARK(BM_FadeTiltRecompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: fadeGrid or tiltGrid (with the shared buffer) on the same saved grids.
void BM_FadeTiltGridsPeer(benchmark::State& state) {
  const bool tilt = state.range(0) == 1;
  AppStateRef app = fadeTiltApp(tilt);
  const Relief& relief = *app->relief;
  const ComponentPreview& preview = app->componentDialogs.fadeTilt;
  const Vec2 s = app->fadeLine.start, e = app->fadeLine.end;
  const std::vector<std::uint8_t> mask;
  for (auto _ : state) {
    std::vector<float> buffer(static_cast<std::size_t>(2500 * 1000), 0.0f);
    for (std::size_t i = 0; i < preview.ids.size(); ++i) {
      const ComponentRef c = findComponent(relief, preview.ids[i]);
      const Vec2 p0{(static_cast<double>(c->cellX) + 0.5) * relief.cell + relief.ox,
                    (static_cast<double>(c->cellY) + 0.5) * relief.cell + relief.oy};
      HeightGridRef g = tilt ? tiltGrid(*preview.saved[i].field, mask, p0, s, e, 4, 1, 1, buffer,
                                        2500, c->cellX + 900, c->cellY + 200)
                             : fadeGrid(*preview.saved[i].field, mask, p0, s, e, 0.6, 1);
      benchmark::DoNotOptimize(g.get());
    }
  }
  state.SetLabel(tilt ? "tilt" : "fade");
}
BENCHMARK(BM_FadeTiltGridsPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FadeTiltIdleFrame(benchmark::State& state) {
  AppStateRef app = fadeTiltApp(true);
  for (auto _ : state) updateFadeTiltPreview(*app);
}
BENCHMARK(BM_FadeTiltIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
