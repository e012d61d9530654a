// The Quote window and its pages' upkeep, off-screen on Mesa's software OpenGL (EGL,
// surfaceless, llvmpipe). No other program has this window, so the goals are budgets:
// - one frame of the window with 50 quotes in the list and every section open, the preview not
//   counted (no pages laid out yet): at most 3 ms of CPU (this thread's), window_cpu_ms;
// - a frame of the pages' upkeep while the part pictures are pending, the pictures rendered on
//   llvmpipe within the upkeep's 30 ms a frame: at most 50 ms of wall time up to the GPU's
//   finish, worst_frame_ms over every frame until the pictures are made.
//
// Before timing, each case checks its output: the window drew the list, the card and the last
// section; the upkeep made a picture of each machined side and left the pages ready.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "pages/page_fonts.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "simulation/pictures/pictures.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

constexpr const char* kQuoteRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kQuoteBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

DateTime benchToday() { return DateTime{2026, 11, 14}; }

// A job with a Profile on each side of a double-sided sheet, and the page faces.
AppStateRef quoteProject() {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  app.doc = newDocument();
  app.doc->job.name = "Sign";
  app.assetsDir = std::string(TORLEN_SOURCE_DIR) + "/assets/assets";
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  for (std::size_t i = 0; i < app.pageFonts.size(); ++i)
    app.pageFonts[i] = loadGlyphAtlas(test::kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
  Document& doc = *app.doc;
  doc.job.width = doc.baseWidth = 300;
  doc.job.height = doc.baseHeight = 200;
  doc.job.doubleSided = true;
  ToolPtr tool = newTool("End Mill", tkEndMill, 6);
  for (std::int64_t side : {0, 1}) {
    ToolpathPtr tp = newToolpath("Profile " + std::to_string(side + 1), "Profile", tool);
    tp->id = side + 1;
    tp->side = side;
    tp->seconds = 900;
    const double x = 40 + 100.0 * static_cast<double>(side);
    tp->moves = {{mkRapid, x, 40, 5},        {mkPlunge, x, 40, -6},    {mkFeed, x + 80, 40, -6},
                 {mkFeed, x + 80, 140, -6},  {mkFeed, x, 140, -6},     {mkFeed, x, 40, -6},
                 {mkRapid, x, 40, 5}};
    doc.toolpaths.push_back(tp);
  }
  return state;
}

struct QuoteFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app;
  GpuFramebuffer target;
  explicit QuoteFrames(AppStateRef state) : app(std::move(state)) {
    bench::startOffscreenGl();
    window->width = 1280;
    window->height = 800;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kQuoteRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kQuoteBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1280, 800, false, 1, tfRGBA8, false);
  }
  // One frame of draw: this thread's CPU time without the GPU's finish, and the wall time with it.
  template <typename Draw>
  std::pair<double, double> frame(Draw draw) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double cpu = threadCpuMs(), wall = wallMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    draw();
    endUiFrame(*app->ui);
    const double cpuMs = threadCpuMs() - cpu;
    gpuFinish();
    const double wallMsTaken = wallMs() - wall;
    endRenderTo(nullptr);
    return {cpuMs, wallMsTaken};
  }
};

void BM_QuoteWindowFrame(benchmark::State& state) {
  setQuoteClock(benchToday);
  QuoteFrames frames(quoteProject());
  AppState& app = *frames.app;
  for (int i = 0; i < 50; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "Q-%04d", i + 1);
    Quote q = newQuote(defaultQuoteRates(), number, "2026-11-14");
    q.customer.name = "Customer " + std::to_string(i + 1);
    q.items = {{"Sign", 1, 1000.0 + i, false}, {"Delivery", 1, 40, false}};
    q.status = qsSent;  // priced from its snapshot and items
    q.showRenders = false;
    if (i % 3 == 0) {
      q.invoiced = true;
      q.invoice.number = "INV-" + std::to_string(i + 1);
      q.invoice.date = "2026-11-14";
    }
    app.doc->quotes.push_back(std::move(q));
  }
  app.quotes.selectedQuote = 0;  // invoiced: the Invoice section is drawn too
  app.quotes.closedSections.clear();
  openQuoteWindow(app);
  std::vector<std::string> labels;
  app.ui->labelHook = [&](std::string_view, std::string_view text) { labels.emplace_back(text); };
  const auto draw = [&] { drawQuoteWindow(app); };
  for (int i = 0; i < 3; ++i) frames.frame(draw);
  const auto drawn = [&](const std::string& text) {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
  };
  const bool card = std::any_of(labels.begin(), labels.end(), [](const std::string& text) {
    return text.starts_with("Total  $") && text.ends_with(" CAD");
  });
  if (!card || !drawn("Paid in Full") || !drawn("Company settings..."))
    throw std::runtime_error("the window misses the card, the invoice or the last section");
  if (app.quotes.quotePages) throw std::runtime_error("the pages were laid out in the frame");
  app.ui->labelHook = nullptr;
  double best = 1e30;
  for (auto _ : state)
    for (int i = 0; i < 10; ++i) best = std::min(best, frames.frame(draw).first);
  state.counters["quotes"] = 50;
  state.counters["window_cpu_ms"] = best;
  setQuoteClock(nullptr);
}
BENCHMARK(BM_QuoteWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PicturesPendingFrame(benchmark::State& state) {
  setQuoteClock(benchToday);
  bench::startOffscreenGl();
  double worst = 0, total = 0;
  std::int64_t counted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QuoteFrames frames(quoteProject());
    AppState& app = *frames.app;
    app.renderer3d = newRenderer3D();
    Quote q = newQuote(defaultQuoteRates(), "Q-0001", "2026-11-14");
    q.job = buildQuoteJob(app);
    app.doc->quotes.push_back(q);
    openQuoteWindow(app);
    state.ResumeTiming();
    int pendingFrames = 0;
    for (int frame = 0; frame < 20000; ++frame) {
      const bool pending = !app.quotes.quotePages || pendingPictures(app) > 0;
      if (!pending) break;
      const double ms = frames.frame([&] { quotePagesFrame(app); }).second;
      worst = std::max(worst, ms);
      total += ms;
      ++counted;
      ++pendingFrames;
    }
    state.PauseTiming();
    if (pendingPictures(app) > 0 || !quotePagesReady(app))
      throw std::runtime_error("the pictures were not made or the pages are not ready");
    std::size_t images = 0;
    for (const DocPage& page : app.quotes.quotePages->pages)
      for (const PageItem& item : page.items) images += item.kind == pikImage;
    // Every page's logo, and a picture of each side.
    if (images < app.quotes.quotePages->pages.size() + 2)
      throw std::runtime_error("the pages miss a side's picture");
    state.counters["frames_pending"] = pendingFrames;
    dropAppState(frames.app);
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["mean_frame_ms"] = counted ? total / static_cast<double>(counted) : 0;
  setQuoteClock(nullptr);
}
BENCHMARK(BM_PicturesPendingFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
