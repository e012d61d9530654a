// Goals, absolute, for the Release build, with the installed fonts (several hundred families)
// and the 2,000-object frame design, off-screen on Mesa's software OpenGL:
// - the Text form with its font list open and scrolled, every visible preview made: at most
//   2 ms of CPU time a frame (the UI build and endUiFrame);
// - a frame of that form that makes its 3 new previews: under 16 ms;
// - one preview atlas (the face read and parsed, the atlas made, the glyphs of the family's
//   name rasterised) at most 2x FreeType's load and render of the same face and glyphs;
// - the form's opening, rescanFonts with a warm fonts.cache, is reported.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "fonts/library/font_library.h"
#include "fonts/ttf/ttf.h"
#include "frame_design.h"
#include "freetype_peer.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/drawing_steps.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kWidth = 600, kHeight = 900;
constexpr UiRect kPanel{10, 10, 320, 880};

double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The installed fonts, listed once with a cache file of their own.
FontLibrary& installedFonts() {
  static const bool scanned = [] {
    FontLibrary& library = fontLibrary();
    const std::lock_guard<std::recursive_mutex> hold(library.lock);
    library.cachePath = (std::filesystem::temp_directory_path() /
                         ("torlen-text-form-bench-" + std::to_string(getpid()) + ".cache"))
                            .string();
    scanFonts(library);
    static std::string cacheFile;
    cacheFile = library.cachePath;
    std::atexit([] { std::filesystem::remove(cacheFile); });
    std::fprintf(stderr, "%zu families\n", library.families.size());
    return true;
  }();
  (void)scanned;
  return fontLibrary();
}

InputEvent mouseEvent(InputEventKind kind, double x, double y, std::uint8_t button = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.button = button;
  return e;
}

struct FormFrames {
  UiContextRef ui;
  AppStateRef app;
  GpuFramebuffer target;
  UiRect list;

  FormFrames() {
    bench::startOffscreenGl();
    installedFonts();
    auto window = std::make_shared<OsWindow>();
    window->width = kWidth;
    window->height = kHeight;
    ui = newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                      loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(kWidth, kHeight, false, 1, tfRGBA8, false);
    ui->collectLabels = true;  // where the font field lies
    app = newAppState(nullptr);
    app->doc = newDocument();
    bench::fillFrameDesign(*app->doc, 2000);
    app->ui = ui;
    app->dock.activeFeature = fkText;
    app->view.drawTool = dtText;
    app->drawingForms.textHeight = 10;
    app->drawingForms.textCharSpacing = app->drawingForms.textLineSpacing = 100;
    for (int i = 0; i < 3; ++i) frame();
    // Open the family list with a click on its field, then scroll it well down.
    const UiRect font = ui->labelTexts.at("Font");
    const double x = font.x + 150, y = font.y + font.h / 2;
    feedInputEvent(*ui, mouseEvent(ieMouseMove, x, y));
    feedInputEvent(*ui, mouseEvent(ieMouseDown, x, y, 1));
    frame();
    feedInputEvent(*ui, mouseEvent(ieMouseUp, x, y, 1));
    frame();
    list = ui->popupRect;
    if (list.h <= 0) {
      std::fprintf(stderr, "the family list did not open\n");
      std::exit(1);
    }
    for (int i = 0; i < 10; ++i) {
      InputEvent e = mouseEvent(ieWheel, list.x + list.w / 2, list.y + list.h / 2);
      e.dy = -1;
      feedInputEvent(*ui, e);
      frame();
    }
  }
  // One frame; its CPU time in ms.
  double frame() {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double c0 = threadMs();
    beginUiFrame(*ui, 1.0 / 60);
    beginArea(*ui, kPanel);
    drawDrawingForm(*app);
    endArea(*ui);
    endUiFrame(*ui);
    const double cpu = threadMs() - c0;
    gpuFinish();
    endRenderTo(nullptr);
    return cpu;
  }
  // Frames until no preview is waiting; false when 400 were not enough.
  bool fillPreviews() {
    for (int i = 0; i < 400; ++i) {
      frame();
      if (!ui->needsFrame) return true;
    }
    return false;
  }
};

FormFrames& formFrames() {
  static FormFrames* const f = new FormFrames;
  return *f;
}

void BM_TextFormListOpen(benchmark::State& state) {
  FormFrames& f = formFrames();
  if (!f.fillPreviews()) {
    std::fprintf(stderr, "the previews never finished\n");
    std::exit(1);
  }
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    cpu += f.frame();
    ++frames;
  }
  if (f.ui->needsFrame) std::exit(1);  // a steady frame makes no preview
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
}

void BM_TextFormCreatesPreviews(benchmark::State& state) {
  FormFrames& f = formFrames();
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetFontPreviews(*f.app);
    state.ResumeTiming();
    cpu += f.frame();
    ++frames;
    if (fontPreviewEntries(*f.app) < 3) std::exit(1);
  }
  state.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(frames);
}

// The family's preview and the glyphs of its name at the list's text size.
int previewOnce(AppState& app, const std::string& family, int pixels) {
  resetFontPreviews(app, [](int, int) { return AtlasTexturePtr(); });
  bool notReady = false;
  const GlyphAtlasPtr atlas = fontPreviewAtlas(app, family, 1, notReady);
  if (!atlas) return -1;
  int drawn = 0;
  for (const char c : family)
    drawn += atlasGlyph(*atlas, atlasGlyphIndex(*atlas, c), pixels).width > 0;
  return drawn;
}

int freeTypeOnce(const std::string& path, const std::string& family, int pixels) {
  FT_Face face = nullptr;
  if (FT_New_Face(bench::freeTypeLibrary(), path.c_str(), 0, &face) != 0) return -1;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  int drawn = 0;
  for (const char c : family)
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) == 0)
      drawn += face->glyph->bitmap.width > 0;
  FT_Done_Face(face);
  return drawn;
}

void BM_PreviewAtlas(benchmark::State& state) {
  installedFonts();
  const std::string family = "DejaVu Sans";
  const int pixels = 13;
  const bool peer = state.range(0) != 0;
  AppState app;
  if (previewOnce(app, family, pixels) != freeTypeOnce(kRegular, family, pixels)) {
    std::fprintf(stderr, "preview and FreeType draw different glyphs\n");
    std::exit(1);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(peer ? freeTypeOnce(kRegular, family, pixels)
                                  : previewOnce(app, family, pixels));
}

void BM_RescanFonts(benchmark::State& state) {
  FontLibrary& library = installedFonts();
  for (auto _ : state) {
    const std::lock_guard<std::recursive_mutex> hold(library.lock);
    rescanFonts(library);
  }
  state.counters["families"] = static_cast<double>(library.families.size());
}

BENCHMARK(BM_TextFormListOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TextFormCreatesPreviews)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PreviewAtlas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescanFonts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
