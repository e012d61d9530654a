// Goals (budgets: no other program lays out quotes): quotePagesStamp of a project of 500
// toolpaths, 2,000 design objects and 200 library tools in at most 0.1 ms, the same at 200
// objects (it never walks the design); buildQuoteDocument of a three-page quote without
// pictures in at most 10 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Ends the whole program, so a benchmark whose setup or output is wrong leaves no time that could
// be read as a result.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Only the count of design objects varies; the 500 toolpaths and 200 library tools stay fixed, so
// runs at different counts differ in the design alone.
AppStateRef project(int objects) {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  app.doc = newDocument();
  // The environment variable wins over the path compiled in.
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  app.assetsDir = std::string(source ? source : TORLEN_SOURCE_DIR) + "/assets/assets";
  // The page faces the program takes from its window, loaded from the carried fonts.
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-BoldOblique", "DejaVuSansMono"};
  // The loop is bounded by pageFonts, so that array must not hold more entries than the five names
  // above.
  for (std::size_t i = 0; i < app.pageFonts.size(); ++i)
    app.pageFonts[i] =
        loadGlyphAtlas(app.assetsDir + "/fonts/" + faces[i] + ".ttf", AtlasTextureMaker());
  for (int i = 0; i < objects; ++i) {
    auto o = std::make_shared<DocObject>();
    o->kind = okPath;
    o->layer = 1;
    for (int k = 0; k < 4; ++k) {
      Vertex v;
      // Objects lie 100 to a row as zigzags: object 250 gets (50, 2), (51, 3), (52, 2) and (53,
      // 3).
      v.p = {static_cast<double>(i % 100 + k), static_cast<double>(i / 100 + k % 2)};
      o->path.verts.push_back(v);
    }
    app.doc->objects.push_back(o);
  }
  // All the toolpaths share this one tool, which is not added to the library.
  ToolPtr tool = newTool("End Mill", tkEndMill, 6);
  for (int i = 0; i < 500; ++i) {
    ToolpathPtr tp = newToolpath("tp", "Profile", tool);
    tp->id = i + 1;
    tp->seconds = 10 + i;
    for (int k = 0; k < 8; ++k) tp->moves.push_back({k % 2 ? mkFeed : mkRapid, 1.0 * k, 2.0, -1.0});
    app.doc->toolpaths.push_back(tp);
  }
  for (int t = 0; t < 200; ++t) {
    ToolPtr libraryTool = newTool("Tool " + std::to_string(t), tkEndMill, 1 + t * 0.1);
    libraryTool->price = t;
    app.tools.push_back(libraryTool);
  }
  return state;
}

// The argument is the number of design objects.
void BM_QuotePagesStamp(benchmark::State& state) {
  AppStateRef app = project(static_cast<int>(state.range(0)));
  const std::uint64_t stamp = quotePagesStamp(*app);
  // Raises the last library tool from 199 to 200, so a stamp that stopped before the end of the
  // library would fail here.
  app->tools.back()->price += 1;
  if (quotePagesStamp(*app) == stamp) fail("the stamp misses a tool's price");
  for (auto _ : state) benchmark::DoNotOptimize(quotePagesStamp(*app));
}
BENCHMARK(BM_QuotePagesStamp)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_BuildQuoteDocument(benchmark::State& state) {
  AppStateRef app = project(0);
  Quote q = newQuote(defaultQuoteRates(), "Q-0007", "2026-11-14");
  q.showRenders = false;
  q.showDrawings = false;
  q.showBreakdown = true;
  for (int i = 0; i < 30; ++i) q.items.push_back({"Item " + std::to_string(i), 1, 10.0 + i, false});
  // Taken once, after the toolpaths exist and outside the loop, so the timing covers the layout
  // and not the snapshot.
  q.job = buildQuoteJob(*app);
  PageDocPtr doc = buildQuoteDocument(*app, q, false);
  // The budget is set for three pages; if the 30 items come to fill another number, the run stops
  // instead of timing a different load.
  if (doc->pages.size() != 3) {
    std::fprintf(stderr, "%zu pages\n", doc->pages.size());
    fail("the quote is not three pages long");
  }
  for (auto _ : state) {
    doc = buildQuoteDocument(*app, q, false);
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_BuildQuoteDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
