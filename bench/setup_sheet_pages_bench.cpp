// Laying out the setup and tool sheets of one sheet and side, and the job layout drawing of one
// huge toolpath. No other program lays out these pages, so the goals are budgets:
//
// Goals: the setup sheet (with its layout drawing) and the tool sheet of a side with 500
// toolpaths on 60 tools in at most 60 ms; the layout drawing of one toolpath of 1,000,000 moves
// in at most 100 ms, with at most 40000 + 2 x (cutting runs) points; both growing linearly
// (the half-size cases are timed beside them: the ratio of the two should be near 2).
//
// Before timing, each case checks its output once: the pages hold every toolpath's row and every
// tool's block, and the drawing keeps every cutting run within the point bound.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "pages/page_fonts.h"
#include "pages/pagedoc/page_cursor.h"
#include "paperwork/pagekit/job_layout.h"
#include "paperwork/pagekit/pagekit.h"
#include "paperwork/setupsheets/setupsheets.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace torlen {
namespace {

AppStateRef benchApp() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->assetsDir = std::string(TORLEN_SOURCE_DIR) + "/assets/assets";
  return app;
}

PageCursor benchCursor() {
  PageCursor c;
  c.doc = newPageDoc(test::pageFace("DejaVuSans"), test::pageFace("DejaVuSans-Bold"));
  c.pageWidth = 210;
  c.pageHeight = 297;
  return c;
}

// count toolpaths of small pockets, spread over tools tools.
std::vector<ToolpathPtr> sideToolpaths(std::size_t count, std::size_t tools) {
  std::vector<ToolPtr> cutters;
  for (std::size_t t = 0; t < tools; ++t) {
    cutters.push_back(newTool("Cutter " + std::to_string(t + 1), tkEndMill, 3 + 0.1 * t));
    cutters.back()->toolNumber = static_cast<std::int64_t>(t + 1);
  }
  std::vector<ToolpathPtr> out;
  for (std::size_t i = 0; i < count; ++i) {
    ToolpathPtr tp = newToolpath("Pocket " + std::to_string(i + 1), "Pocket", cutters[i % tools]);
    const double x = 5 + static_cast<double>(i % 25) * 11,
                 y = 5 + static_cast<double>(i / 25 % 18) * 10;
    tp->moves = {{mkRapid, x, y, 5},         {mkPlunge, x, y, -3},   {mkFeed, x + 8, y, -3},
                 {mkFeed, x + 8, y + 8, -3}, {mkFeed, x, y + 8, -3}, {mkFeed, x, y, -3},
                 {mkRapid, x, y, 5}};
    out.push_back(std::move(tp));
  }
  return out;
}

std::size_t sheetsOfOneSide(AppState& app, const std::vector<ToolpathPtr>& toolpaths) {
  PageCursor c = benchCursor();
  c.date = "1 January 2027  10:00";
  drawSetupSheet(app, c, {0, 0}, toolpaths);
  c.title = "Tool Sheet";
  newSheetPage(app, c);
  drawSheetSection(app, c, "Tools used by this job");
  drawToolSheet(app, c, toolpaths);
  std::size_t items = 0;
  for (const DocPage& page : c.doc->pages) items += page.items.size();
  return items;
}

void BM_SetupAndToolSheets(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  AppStateRef app = benchApp();
  const std::vector<ToolpathPtr> toolpaths = sideToolpaths(count, count * 60 / 500);
  app->doc->toolpaths = toolpaths;
  {
    PageCursor c = benchCursor();
    drawSetupSheet(*app, c, {0, 0}, toolpaths);
    drawToolSheet(*app, c, toolpaths);
    std::size_t rows = 0, blocks = 0;
    for (const DocPage& page : c.doc->pages)
      for (const PageItem& item : page.items) {
        rows += item.kind == pikText && item.text.starts_with("Pocket ");
        blocks += item.kind == pikText && item.text.starts_with("T") &&
                  item.text.find("   Cutter ") != std::string::npos;
      }
    if (rows < 2 * count || blocks != count * 60 / 500)
      throw std::runtime_error("the sheets miss toolpaths or tools");
  }
  for (auto _ : state) benchmark::DoNotOptimize(sheetsOfOneSide(*app, toolpaths));
  state.counters["toolpaths"] = static_cast<double>(count);
}
BENCHMARK(BM_SetupAndToolSheets)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// runs short cutting runs between rapids, the last one going on up to moves moves.
ToolpathPtr hugeToolpath(std::size_t moves, std::size_t runs) {
  ToolpathPtr tp = newToolpath("Engrave", "Engrave", newTool("V", tkVBit, 6));
  tp->moves.reserve(moves);
  for (std::size_t r = 0; r < runs; ++r) {
    const double x = static_cast<double>(r % 300), y = static_cast<double>(r / 300);
    tp->moves.push_back({mkRapid, x, y, 5});
    for (int k = 1; k <= 15; ++k) tp->moves.push_back({mkFeed, x + 0.01 * k, y, -1});
  }
  while (tp->moves.size() < moves)
    tp->moves.push_back({mkFeed, static_cast<double>(tp->moves.size() % 7), 250, -1});
  return tp;
}

void BM_LayoutDrawing(benchmark::State& state) {
  const auto moves = static_cast<std::size_t>(state.range(0));
  const std::size_t runs = moves * 6 / 100;
  AppStateRef app = benchApp();
  app->doc->baseWidth = app->doc->job.width = 320;
  app->doc->baseHeight = app->doc->job.height = 260;
  const std::vector<ToolpathPtr> toolpaths = {hugeToolpath(moves, runs)};
  const auto draw = [&] {
    PageCursor c = benchCursor();
    c.page = addPage(*c.doc, 210, 297);
    drawJobLayoutAt(*app, c, {0, 0}, toolpaths, 14, 50, 182, 110, true, "");
    std::size_t points = 0, lines = 0;
    for (const PageItem& item : c.doc->pages[0].items)
      if (item.kind == pikPath) {
        points += item.points.size();
        ++lines;
      }
    return std::pair{points, lines};
  };
  const auto [points, lines] = draw();
  if (lines != runs || points > 40000 + 2 * runs)
    throw std::runtime_error("the drawing lost a run or kept too many points");
  for (auto _ : state) benchmark::DoNotOptimize(draw());
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_LayoutDrawing)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
