// Goals (budgets: no other program lays out quotes): buildQuoteJob of a project of 500
// toolpaths on 10 sheets in at most 2 ms with the time estimate's cache warm; the cost
// breakdown page of a quote of 50 sheets and 200 tools, laid out on a new page document, in at
// most 10 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "document/document.h"
#include "document/material.h"
#include "document/sheets.h"
#include "pages/page_fonts.h"
#include "paperwork/quotepages/quotepages.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace torlen {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// 500 toolpaths of 20 tools over 10 sheets, each a few moves long, and priced materials.
AppStateRef largeProject() {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  app.doc = newDocument();
  // Nine are added because the next loop sets the stock of indices 0 to 9, and the benchmark
  // expects ten sheets in the snapshot.
  for (int i = 1; i < 10; ++i) addSheet(*app.doc, "");
  for (int i = 0; i < 10; ++i) {
    auto material = std::make_shared<Material>();
    material->name = "M" + std::to_string(i);
    material->price = 10 + i;
    material->priceBy = puPerM2;
    app.materials.push_back(material);
    Sheet sheet;
    // The sheet refers to its material by name, so this must match an entry in app.materials:
    // sheet 3 names M3, priced 13.
    sheet.material = material->name;
    setSheetStock(*app.doc, i, sheet);
  }
  std::vector<ToolPtr> tools;
  for (int t = 0; t < 20; ++t) {
    ToolPtr tool = newTool("Tool " + std::to_string(t), tkEndMill, 3 + t);
    tool->toolNumber = t + 1;
    tools.push_back(tool);
    // Tools at odd indices also get a copy in the library, so the toolpaths use both tools that
    // have a library entry and tools that have none.
    if (t % 2) app.tools.push_back(cloneTool(*tool));
  }
  for (int i = 0; i < 500; ++i) {
    // The index takes only the values 0, 3, 6, 9, 12, 15 and 18, so seven of the 20 tools are
    // used, the count checked in BM_BuildQuoteJob. Toolpath 13 gets index 18.
    ToolpathPtr tp = newToolpath("tp", "Profile", tools[static_cast<std::size_t>(i % 7 * 3 % 20)]);
    tp->id = i + 1;
    // Fifty toolpaths fall on each sheet. As 7 and 10 share no factor, every sheet meets all seven
    // tools.
    tp->sheet = i % 10;
    for (int k = 0; k < 40; ++k)
      tp->moves.push_back({k % 2 ? mkFeed : mkRapid, 10.0 + k, 5.0 * (k % 3), -1.0});
    app.doc->toolpaths.push_back(tp);
  }
  return state;
}

void BM_BuildQuoteJob(benchmark::State& state) {
  AppStateRef app = largeProject();
  // This untimed call also warms the time estimate's cache, which the goal presumes.
  QuoteJob job = buildQuoteJob(*app);
  // Sheet 3 stands for the rest: a zero time or automatic cost there would mean the estimate or
  // the material price was not found.
  if (job.sheets.size() != 10 || job.tools.size() != 7 || !(job.sheets[3].seconds[0] > 0) ||
      !(job.sheets[3].autoCost > 0))
    fail("the snapshot misses sheets, tools, times or prices");
  for (auto _ : state) {
    // Assigning over the previous snapshot frees it inside the timed loop, so that cost is counted
    // too.
    job = buildQuoteJob(*app);
    benchmark::DoNotOptimize(job);
  }
}
BENCHMARK(BM_BuildQuoteJob)->Unit(benchmark::kMicrosecond);

Quote largeQuote() {
  Quote q = newQuote(defaultQuoteRates(), "Q-0042", "2024-03-05");
  q.quantity = 37;
  q.perRun = 4;
  q.setupHours = 1.25;
  q.designHours = 0.5;
  q.items = {{"Paint", 2, 12.5, true}};
  // Every third sheet sets hasCost: sheet 3 carries a cost of 20.125 beside its automatic 15.345,
  // while sheet 4 has hasCost false.
  for (int i = 0; i < 50; ++i)
    q.job.sheets.push_back(QuoteSheet{.index = i,
                                      .name = "Sheet " + std::to_string(i + 1),
                                      .material = "Oak",
                                      .width = 600,
                                      .height = 400,
                                      .thickness = 18,
                                      .seconds = {600.5 + i, 120},
                                      .setups = 2,
                                      .toolChanges = 3,
                                      .autoCost = 12.345 + i,
                                      .hasCost = i % 3 == 0,
                                      .cost = 20.125});
  // Price and laser vary independently: tool 14 is a laser with a price, tool 7 a laser at price
  // 0, tool 2 priced only and tool 1 neither.
  for (int i = 0; i < 200; ++i)
    q.job.tools.push_back(QuoteTool{.name = "End mill " + std::to_string(i),
                                    .number = i + 1,
                                    .seconds = 30.5 * i,
                                    .price = i % 2 ? 0 : 45.5,
                                    .laser = i % 7 == 0});
  return q;
}

void BM_CostBreakdownPage(benchmark::State& state) {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  // Loaded once and shared by every document laid out below, which keeps font loading out of the
  // timing.
  const FontPtr regular = test::pageFace("DejaVuSans"), bold = test::pageFace("DejaVuSans-Bold");
  const Quote quote = largeQuote();
  // Computed before the loop, so the timing holds the page layout alone.
  const QuoteCosts costs = computeQuoteCosts(quote, 0);
  // Each run starts from a new cursor and page document, so no run draws onto the pages of the one
  // before.
  auto layOut = [&] {
    PageCursor cursor;
    cursor.doc = newPageDoc(regular, bold);
    cursor.date = "5 March 2024";
    drawCostBreakdown(*app, cursor, quote, costs);
    return cursor;
  };
  const PageCursor check = layOut();
  // The page count is tested first, which makes reading page 0 valid; the empty test does the same
  // for its first item.
  if (check.doc->pages.size() < 5 || check.doc->pages[0].items.empty() ||
      check.doc->pages[0].items[0].text.empty())
    fail("the breakdown does not reach its tool pages");
  for (auto _ : state) {
    PageCursor cursor = layOut();
    benchmark::DoNotOptimize(cursor);
  }
}
BENCHMARK(BM_CostBreakdownPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
