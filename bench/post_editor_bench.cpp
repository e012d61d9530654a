// The Post Processor Editor and the G-code Preview, off-screen on Mesa's software OpenGL (EGL,
// surfaceless). Goals (absolute; no other program does this job here): checkPost of a 200-line
// post whose POST_BASE chain holds two more files under 5 ms, since it runs on every keystroke;
// highlightPostLine over a 10,000-line post under 2 ms; one frame of the editor window with a
// 2,000-line post and a 100,000-line preview, and one of the G-code Preview with a
// 1,000,000-line program, each scrolled to the middle, under 2 ms of CPU beyond an empty frame
// of the same window (frame_cpu_ms minus empty_cpu_ms), and the same at 10,000 and 1,000,000
// lines.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "commands/files/files.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "dialogs/posteditor/posteditor_steps.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "post/post_check.h"
#include "state/app_state.h"
#include "ui/texteditor/texteditor.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPostBenchRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kPostBenchBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double postBenchCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A folder of its own for the bench's files, removed at the end.
struct PostBenchFolder {
  fs::path path = fs::temp_directory_path() / ("torlen-post-bench-" + std::to_string(::getpid()));
  PostBenchFolder() { fs::create_directories(path); }
  ~PostBenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A post of about `lines` lines: settings, VARs and blocks of G-code lines with tokens.
std::string benchPostText(int lines, const std::string& base) {
  std::string text = base.empty() ? "POST_NAME = \"Bench\"\n" : "POST_BASE = " + base + "\n";
  text += "VAR X_POSITION = [X|A|X|1.3]\nVAR Y_POSITION = [Y|A|Y|1.3]\n";
  text += "VAR Z_POSITION = [Z|A|Z|1.3]\nVAR FEED_RATE = [F|A|F|1.0]\n";
  text += "begin RAPID_MOVE\n\"G0 [X] [Y] [Z]\"\nbegin FEED_MOVE\n\"G1 [X] [Y] [Z] [F]\"\n";
  text += "begin HEADER\n";
  for (int i = 12; i < lines; ++i)
    text += "\"( line " + std::to_string(i) + " of [FILE_NAME] on [DATE] ) G4 P0.01\"\n";
  return text;
}

std::string benchProgram(std::int64_t lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 32);
  for (std::int64_t i = 0; i < lines; ++i)
    text += "G1 X" + std::to_string(i % 997) + ".25 Y-3.5 F1200 (cut " + std::to_string(i) + ")\n";
  return text;
}

void BM_CheckPost(benchmark::State& state) {
  PostBenchFolder folder;
  std::ofstream(folder.path / "base2.pp") << benchPostText(40, "");
  std::ofstream(folder.path / "base1.pp") << benchPostText(40, "base2");
  const std::string text = benchPostText(200, "base1");
  const std::string name = (folder.path / "bench.pp").string();
  const PostCheck first = checkPost(text, name, {});
  if (!first.post || !first.issues.empty()) {
    state.SkipWithError("the bench post does not check clean");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = postBenchCpuMs();
    benchmark::DoNotOptimize(checkPost(text, name, {}));
    best = std::min(best, postBenchCpuMs() - t0);
  }
  state.counters["check_ms"] = best;
}
BENCHMARK(BM_CheckPost)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_HighlightPostLines(benchmark::State& state) {
  const std::string text = benchPostText(10000, "");
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    lines.push_back(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
  }
  const auto tokens = postTokens(checkPost(text, "/nowhere/bench.pp", {}).post);
  // Every line's spans tile it from its first non-blank byte, in order.
  for (const std::string_view line : lines) {
    const auto spans = highlightPostLine(line, tokens);
    if (spans.empty() || spans.back().end != static_cast<std::int64_t>(line.size())) {
      state.SkipWithError("spans do not reach the end of a line");
      return;
    }
  }
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = postBenchCpuMs();
    std::size_t count = 0;
    for (const std::string_view line : lines) count += highlightPostLine(line, tokens).size();
    benchmark::DoNotOptimize(count);
    best = std::min(best, postBenchCpuMs() - t0);
  }
  state.counters["all_lines_ms"] = best;
}
BENCHMARK(BM_HighlightPostLines)->Unit(benchmark::kMillisecond)->Iterations(50);

struct PostBenchFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  PostBenchFolder folder;
  PostBenchFrames() {
    bench::startOffscreenGl();
    window->width = 1400;
    window->height = 900;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kPostBenchRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kPostBenchBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(1400, 900, false, 1, tfRGBA8, false);
    app->settingsDir = (folder.path / "settings").string();
    app->postsDir = (folder.path / "builtin").string();
    fs::create_directories(app->postsDir);
    app->postEditor = std::make_shared<PostEditorState>();
    app->postEditor->window = newUiWindow();
  }
  double frame(const std::function<void()>& draw) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = postBenchCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    draw();
    endUiFrame(*app->ui);
    const double ms = postBenchCpuMs() - start;
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
  // The scroll areas whose content is about that tall, scrolled to their middle.
  // Whether one was found.
  bool scrollToMiddle(double contentHeight) {
    bool found = false;
    for (auto& [id, widget] : app->ui->states)
      if (auto* scroll = dynamic_cast<ScrollState*>(widget.get()))
        if (std::abs(scroll->contentHeight - contentHeight) < 64) {
          scroll->offset = contentHeight / 2;
          found = true;
        }
    return found;
  }
  double best(benchmark::State* state, const std::function<void()>& draw, int count) {
    double best = 1e30;
    if (state) {
      for (auto _ : *state) best = std::min(best, frame(draw));
    } else {
      for (int i = 0; i < count; ++i) best = std::min(best, frame(draw));
    }
    return best;
  }
};

// range(0): the preview's lines, with a post of 2,000 lines.
void BM_PostEditorFrame(benchmark::State& state) {
  PostBenchFrames frames;
  AppState& app = *frames.app;
  std::ofstream(fs::path(app.postsDir) / "bench.pp") << benchPostText(2000, "");
  loadPostProcessors(app);
  const auto draw = [&] { postEditorWindow(app); };
  // The empty frame: the same window on an empty post and an empty preview.
  openPostEditor(app);
  PostEditorState& ed = *app.postEditor;
  setEditorText(*ed.source, "");
  ed.savedText = "";
  for (int i = 0; i < 4; ++i) frames.frame(draw);
  ed.previewLines = {};
  ed.previewRevision = ed.source->version;
  const double empty = frames.best(nullptr, draw, 20);
  selectPost(app, 0);
  for (int i = 0; i < 4; ++i) frames.frame(draw);
  ed.previewLines = cutGcodeLines(benchProgram(state.range(0)));
  ed.previewRevision = ed.source->version;
  for (int i = 0; i < 2; ++i) frames.frame(draw);
  if (!frames.scrollToMiddle(static_cast<double>(state.range(0)) * 16 + 8)) {
    state.SkipWithError("no scroll area holds the preview");
    return;
  }
  ed.source->scrollY = 1000 * 17.0;
  for (int i = 0; i < 2; ++i) frames.frame(draw);
  if (ed.previewLines.size() != static_cast<std::size_t>(state.range(0)) || !ed.window->open) {
    state.SkipWithError("the preview was remade or the window closed");
    return;
  }
  const double full = frames.best(&state, draw, 0);
  state.counters["frame_cpu_ms"] = full;
  state.counters["empty_cpu_ms"] = empty;
  state.counters["beyond_empty_ms"] = full - empty;
}
BENCHMARK(BM_PostEditorFrame)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// range(0): the program's lines.
void BM_GcodePreviewFrame(benchmark::State& state) {
  PostBenchFrames frames;
  AppState& app = *frames.app;
  const auto draw = [&] { gcodePreviewWindow(app); };
  openGcodePreview(app, "");
  for (int i = 0; i < 4; ++i) frames.frame(draw);
  const double empty = frames.best(nullptr, draw, 20);
  openGcodePreview(app, benchProgram(state.range(0)));
  for (int i = 0; i < 2; ++i) frames.frame(draw);
  if (!frames.scrollToMiddle(static_cast<double>(state.range(0)) * 16)) {
    state.SkipWithError("no scroll area holds the program");
    return;
  }
  for (int i = 0; i < 2; ++i) frames.frame(draw);
  const double full = frames.best(&state, draw, 0);
  state.counters["frame_cpu_ms"] = full;
  state.counters["empty_cpu_ms"] = empty;
  state.counters["beyond_empty_ms"] = full - empty;
}
BENCHMARK(BM_GcodePreviewFrame)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
