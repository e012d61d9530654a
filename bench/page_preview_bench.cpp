// The page preview and the Setup and Tool Sheets window, off-screen on Mesa's software OpenGL
// (EGL, surfaceless, llvmpipe).
//
// Goals:
// - the preview of a setup sheet page whose layout drawing holds about 40,000 points, at
//   100 % (3.78 pixels per mm), in at most the time poppler's pdftoppm -r 96 takes to render the
//   same page of the same document's PDF (ratio preview / pdftoppm at most 1). Both sides are
//   process CPU time (llvmpipe's threads and pdftoppm's whole run), the preview's up to the
//   GPU's finish; wall times are reported beside them;
// - buildSetupSheets of a job of 500 toolpaths with 20 pages of project notes in at most 150 ms,
//   growing linearly (the half-size job is timed beside it: the ratio should be near 2);
// - an idle frame of the window open on a 40-page document scrolled to its middle: at most 3 ms
//   of CPU (this thread's).
//
// Before timing, each case checks its output: the page holds the drawing's points and the
// preview drew on the page's white, pdftoppm wrote its picture, the sheets hold every toolpath's
// row and the notes' pages, and the window shows the pages of the middle.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "bench_window.h"
#include "document/document.h"
#include "fonts/atlas/glyph_atlas.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "pages/page_fonts.h"
#include "pages/pdf/pdf.h"
#include "paperwork/pagekit/page_preview.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "paperwork/setupsheets/sheets_window.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "ui/widgets/windows.h"

extern char** environ;

namespace torlen {
namespace {

constexpr double kHundredPercent = 3.78;

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

AppStateRef previewApp() {
  AppStateRef app = newAppState(nullptr);
  app->doc = newDocument();
  app->doc->job.name = "Sign";
  app->assetsDir = std::string(TORLEN_SOURCE_DIR) + "/assets/assets";
  const char* faces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                         "DejaVuSans-Bold-Oblique", "DejaVuSansMono"};
  for (std::size_t i = 0; i < app->pageFonts.size(); ++i)
    app->pageFonts[i] = loadGlyphAtlas(test::kPageFaceFiles.at(faces[i]), AtlasTextureMaker());
  return app;
}

// An OS window of this size, its UI context and a target to draw into.
struct PreviewFrames {
  AppStateRef app = previewApp();
  bench::OffscreenUi screen;
  PreviewFrames(int width, int height) : screen(bench::offscreenUi(width, height)) {
    app->ui = screen.ui;
  }
  // One frame of draw; the CPU times of this thread and of the process, and the wall time, all
  // up to the GPU's finish.
  struct Times {
    double thread = 0, process = 0, wall = 0;
  };
  template <typename Draw>
  Times frame(Draw draw) {
    renderTo(screen.target, clearOp(0.5F, 0.5F, 0.5F, 1, false));
    const double thread = bench::threadCpuMs(), process = processCpuMs(), wall = wallMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    draw();
    endUiFrame(*app->ui);
    const double threadAfter = bench::threadCpuMs();
    gpuFinish();
    Times t{threadAfter - thread, processCpuMs() - process, wallMs() - wall};
    endRenderTo(nullptr);
    return t;
  }
  // How many pixels of the target are white.
  std::size_t whitePixels() {
    const OsWindow& window = *screen.window;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(window.width * window.height * 4));
    readFramebufferPixels(screen.target, 0, 0, window.width, window.height, rgba);
    std::size_t white = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      white += rgba[i] > 250 && rgba[i + 1] > 250 && rgba[i + 2] > 250;
    return white;
  }
};

// One engraving of 20 zigzag runs across the job, just short of the count from which the
// layout drawing thins a toolpath: about 40,000 points, all drawn.
ToolpathPtr denseToolpath() {
  ToolpathPtr tp = newToolpath("Engrave", "Engrave", newTool("V", tkVBit, 6));
  for (int r = 0; r < 20; ++r) {
    const double y = 10 + 12 * r;
    tp->moves.push_back({mkRapid, 10, y, 5});
    for (int k = 1; k <= 1990; ++k)
      tp->moves.push_back({mkFeed, 10 + 0.15 * k, y + (k % 2) * 6, -1});
  }
  return tp;
}

std::size_t pagePoints(const DocPage& page) {
  std::size_t points = 0;
  for (const PageItem& item : page.items)
    if (item.kind == pikPath) points += item.points.size();
  return points;
}

// Runs pdftoppm -r 96 on page 1 of pdf; its CPU time (user and system) and wall time in ms.
std::pair<double, double> pdftoppmPage(const std::string& pdf, const std::string& prefix) {
  std::vector<std::string> args = {"pdftoppm", "-r",   "96",          "-f", "1",   "-l",
                                   "1",        "-png", "-singlefile", pdf,  prefix};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double start = wallMs();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("pdftoppm could not be started");
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("pdftoppm failed");
  const double wall = wallMs() - start;
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), wall};
}

void BM_PreviewAgainstPdftoppm(benchmark::State& state) {
  // A4 at 100 %.
  PreviewFrames frames(794, 1123);
  AppState& app = *frames.app;
  app.doc->baseWidth = app.doc->job.width = 320;
  app.doc->baseHeight = app.doc->job.height = 260;
  app.doc->toolpaths = {denseToolpath()};
  app.sheetOptions.toolSheet = false;
  app.sheetOptions.projectNotes = false;
  const PageDocPtr doc = buildSetupSheets(app);
  const std::size_t points = pagePoints(doc->pages.at(0));
  if (points < 35000 || points > 45000)
    throw std::runtime_error("the layout drawing holds " + std::to_string(points) + " points");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("page-preview-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string pdf = (dir / "sheet.pdf").string(), prefix = (dir / "sheet").string();
  writeFileAtomic(pdf, pageDocToPdf(*doc));

  const auto draw = [&] {
    dropStalePreviewTextures(app);
    drawPagePreview(app, *doc, 0, UiRect{0, 0, 794, 1123}, kHundredPercent);
  };
  frames.frame(draw);
  if (frames.whitePixels() < 794 * 1123 / 2) throw std::runtime_error("the preview drew no page");
  pdftoppmPage(pdf, prefix);
  if (!std::filesystem::exists(prefix + ".png")) throw std::runtime_error("pdftoppm wrote nothing");

  double preview = 1e30, previewWall = 1e30, peer = 1e30, peerWall = 1e30;
  for (auto _ : state) {
    const PreviewFrames::Times t = frames.frame(draw);
    preview = std::min(preview, t.process);
    previewWall = std::min(previewWall, t.wall);
    const auto [cpu, wall] = pdftoppmPage(pdf, prefix);
    peer = std::min(peer, cpu);
    peerWall = std::min(peerWall, wall);
  }
  std::filesystem::remove_all(dir);
  state.counters["points"] = static_cast<double>(points);
  state.counters["preview_cpu_ms"] = preview;
  state.counters["preview_wall_ms"] = previewWall;
  state.counters["pdftoppm_cpu_ms"] = peer;
  state.counters["pdftoppm_wall_ms"] = peerWall;
  state.counters["ratio_cpu"] = preview / peer;
  state.counters["ratio_wall"] = previewWall / peerWall;
}
BENCHMARK(BM_PreviewAgainstPdftoppm)->Unit(benchmark::kMillisecond)->Iterations(10);

// Markdown of about pages pages of A4 text.
std::string notesOfPages(int pages) {
  std::string out;
  for (int p = 0; p < pages; ++p) {
    out += "## Part " + std::to_string(p + 1) + "\n\n";
    for (int k = 0; k < 18; ++k)
      out +=
          "Clamp the **sheet** at the four corners, check the spoil board is flat and the "
          "tool is tight in its collet, then run the first toolpath with the spindle at "
          "*18,000 rpm* and watch the first pass before leaving it to run on its own.\n\n";
  }
  return out;
}

// count toolpaths of small pockets on 60 tools (fewer for a smaller job).
std::vector<ToolpathPtr> jobToolpaths(std::size_t count) {
  const std::size_t tools = std::max<std::size_t>(1, count * 60 / 500);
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

std::size_t textItemsStarting(const PageDoc& doc, std::string_view head) {
  std::size_t n = 0;
  for (const DocPage& page : doc.pages)
    for (const PageItem& item : page.items)
      n += item.kind == pikText && item.text.starts_with(head);
  return n;
}

void BM_BuildSetupSheets(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const int notesPages = static_cast<int>(count * 20 / 500);
  AppStateRef app = previewApp();
  app->doc->baseWidth = app->doc->job.width = 300;
  app->doc->baseHeight = app->doc->job.height = 200;
  app->doc->toolpaths = jobToolpaths(count);
  app->doc->notes = notesOfPages(notesPages);
  {
    const PageDocPtr doc = buildSetupSheets(*app);
    if (textItemsStarting(*doc, "Pocket ") < 2 * count)
      throw std::runtime_error("the sheets miss toolpaths");
    // The notes are laid out a word a run.
    if (textItemsStarting(*doc, "collet,") < 18 * static_cast<std::size_t>(notesPages))
      throw std::runtime_error("the sheets miss the notes");
    state.counters["pages"] = static_cast<double>(doc->pages.size());
    const std::string notes = std::exchange(app->doc->notes, "");
    state.counters["notes_pages"] =
        static_cast<double>(doc->pages.size() - buildSetupSheets(*app)->pages.size());
    app->doc->notes = notes;
  }
  for (auto _ : state) benchmark::DoNotOptimize(buildSetupSheets(*app));
  state.counters["toolpaths"] = static_cast<double>(count);
}
BENCHMARK(BM_BuildSetupSheets)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_IdleWindowFrame(benchmark::State& state) {
  PreviewFrames frames(1280, 800);
  AppState& app = *frames.app;
  app.doc->toolpaths = jobToolpaths(20);
  // Notes long enough for 40 pages in all.
  PageDocPtr doc;
  for (int notesPages = 30; notesPages < 50; ++notesPages) {
    app.doc->notes = notesOfPages(notesPages);
    doc = buildSetupSheets(app);
    if (doc->pages.size() >= 40) break;
  }
  if (doc->pages.size() < 40 || doc->pages.size() > 42)
    throw std::runtime_error("the document has " + std::to_string(doc->pages.size()) + " pages");
  app.setupSheets.sheetsDoc = doc;
  app.setupSheets.sheetsWindow->open = true;
  const auto draw = [&] { setupSheetsWindow(app); };
  for (int i = 0; i < 3; ++i) frames.frame(draw);
  // The pages' scroll area, about 40 pages tall, to its middle.
  double contentHeight = 0;
  for (auto& [id, widget] : app.ui->states)
    if (auto* scroll = dynamic_cast<ScrollState*>(widget.get()))
      if (scroll->contentHeight > 20 * 297) {
        scroll->offset = scroll->contentHeight / 2;
        contentHeight = scroll->contentHeight;
      }
  if (contentHeight == 0) throw std::runtime_error("no scroll area of the pages");
  for (int i = 0; i < 3; ++i) frames.frame(draw);
  if (app.setupSheets.sheetsDoc != doc || frames.whitePixels() < 100000)
    throw std::runtime_error("the window rebuilt its pages or shows none");
  double best = 1e30;
  for (auto _ : state)
    for (int i = 0; i < 20; ++i) best = std::min(best, frames.frame(draw).thread);
  state.counters["pages"] = static_cast<double>(doc->pages.size());
  state.counters["frame_cpu_ms"] = best;
}
BENCHMARK(BM_IdleWindowFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
