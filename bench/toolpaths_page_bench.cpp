// One frame of the Toolpaths page and of the Sheets and Layers page in off-screen frames on
// Mesa's software OpenGL (EGL, surfaceless), at UI scale 1 in a 360 px panel, all sections open:
// widget calls and batching before the GPU flush. Goals: with 50 toolpaths of 2,000,000 moves in
// all on the current sheet (50 more on a second sheet, a 500-tool library lacking 10 of the
// project's tools, one toolpath selected) at most 2 ms of CPU and within 10 % of the same page
// with 50 toolpaths of 100 moves, since nothing a frame does grows with the moves; the Sheets
// and Layers page with 20 sheets and 100 layers at most 1 ms. As a scale, Dear ImGui building
// 50 Selectable rows, 22 buttons and the labels of the same page (BM_ImguiToolpathsPageScale).
#include <benchmark/benchmark.h>
#include <imgui/imgui.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/sheets.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/sheets/sheets.h"
#include "panels/toolpaths/toolpaths.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

constexpr const char* kPageBenchRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kPageBenchBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr UiRect kPageBenchPanel{8, 8, 360, 2400};

double pageBenchCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct PageBenchFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  PageBenchFrames() {
    bench::startOffscreenGl();
    window->width = 400;
    window->height = 2420;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kPageBenchRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kPageBenchBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(400, 2420, false, 1, tfRGBA8, false);
    app->doc = newDocument();
  }
  // The page drawn as the shell draws a panel: each of its sections alone.
  double frame(void (*page)(AppState&), std::initializer_list<const char*> sections) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = pageBenchCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    beginArea(*app->ui, kPageBenchPanel);
    for (const char* key : sections) {
      app->dock.soloSection = key;
      page(*app);
    }
    app->dock.soloSection.clear();
    endArea(*app->ui);
    endUiFrame(*app->ui);
    const double ms = pageBenchCpuMs() - start;
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
};

// 50 toolpaths of movesEach moves on sheet 1, 50 more on sheet 2, a 500-tool library and ten
// project tools it lacks.
void fillToolpathsJob(AppState& app, int movesEach) {
  Document& doc = *app.doc;
  addSheet(doc, "");
  for (int i = 0; i < 500; ++i)
    app.tools.push_back(newTool("Library " + std::to_string(i), tkEndMill, 1 + i * 0.01));
  for (int sheet = 0; sheet < 2; ++sheet)
    for (int i = 0; i < 50; ++i) {
      const ToolPtr tool = i < 10 && sheet == 0
                               ? newTool("Project " + std::to_string(i), tkEndMill, 20 + i)
                               : app.tools[static_cast<std::size_t>(i)];
      ToolpathPtr tp =
          newToolpath("Profile " + std::to_string(sheet * 50 + i + 1), "Profile", tool);
      tp->id = newObjectId(doc);
      tp->sheet = sheet;
      tp->moves.reserve(static_cast<std::size_t>(movesEach));
      for (int m = 0; m < movesEach; ++m)
        tp->moves.push_back(
            {m % 2 ? mkFeed : mkRapid, m * 0.01, (m % 7) * 3.0, m % 2 ? -3.0 : 5.0});
      touchToolpathMoves(*tp);
      doc.toolpaths.push_back(tp);
    }
  app.command.selectedToolpathId = doc.toolpaths[7]->id;
}

void BM_ToolpathsPageFrame(benchmark::State& state) {
  PageBenchFrames frames;
  AppState& app = *frames.app;
  const auto movesEach = static_cast<int>(state.range(0));
  fillToolpathsJob(app, movesEach);
  for (int i = 0; i < 4; ++i) frames.frame(toolpathsPage, {"material", "tpops", "tplist"});
  if (app.sidePages.missingTools.tools.size() != 10) {
    state.SkipWithError("the page does not find the ten missing tools");
    return;
  }
  double best = 1e30;
  for (auto _ : state)
    best = std::min(best, frames.frame(toolpathsPage, {"material", "tpops", "tplist"}));
  state.counters["frame_cpu_ms"] = best;
  state.counters["moves"] = 50.0 * movesEach;
  state.counters["budget_ms"] = 2.0;
  if (best > 2.0) state.SkipWithError("over its budget");
}
BENCHMARK(BM_ToolpathsPageFrame)
    ->Arg(100)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_SheetsLayersPageFrame(benchmark::State& state) {
  PageBenchFrames frames;
  AppState& app = *frames.app;
  Document& doc = *app.doc;
  for (int i = 1; i < 20; ++i) addSheet(doc, "");
  for (int i = 1; i < 100; ++i) addLayer(doc, "Layer " + std::to_string(i + 1));
  for (int i = 0; i < 4; ++i) frames.frame(sheetsLayersPage, {"sheets", "layers", "layerprops"});
  double best = 1e30;
  for (auto _ : state)
    best = std::min(best, frames.frame(sheetsLayersPage, {"sheets", "layers", "layerprops"}));
  state.counters["frame_cpu_ms"] = best;
  state.counters["budget_ms"] = 1.0;
  if (best > 1.0) state.SkipWithError("over its budget");
}
BENCHMARK(BM_SheetsLayersPageFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// The peer's frame of the same widgets: the page's labels, its 22 buttons and tiles and 50 list
// rows, NewFrame to Render (which only builds the draw lists).
void BM_ImguiToolpathsPageScale(benchmark::State& state) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 2420);
  io.IniFilename = nullptr;
  io.Fonts->AddFontFromFileTTF(kPageBenchRegular, 13);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  std::vector<std::string> rows;
  for (int i = 0; i < 50; ++i) rows.push_back("Profile " + std::to_string(i + 1));
  const auto frame = [&] {
    const double start = pageBenchCpuMs();
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(8, 8));
    ImGui::SetNextWindowSize(ImVec2(360, 2400));
    ImGui::Begin("Toolpaths", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextDisabled("Thickness 18 mm   Z zero: Material Surface");
    ImGui::TextUnformatted("Safe Z and Home Z are above the material's top.");
    for (int i = 0; i < 22; ++i) {
      ImGui::PushID(i);
      if (i % 3) ImGui::SameLine();
      ImGui::Button("Operation", ImVec2(56, 66));
      ImGui::PopID();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) ImGui::Selectable(rows[i].c_str(), i == 7);
    ImGui::TextUnformatted("Tool: Library 7   Time: 1:02:03");
    ImGui::TextDisabled("Z range: -3.00 to 5 mm  .  40000 moves");
    ImGui::TextUnformatted("Total machining time: 12:34:56");
    ImGui::End();
    ImGui::Render();
    return pageBenchCpuMs() - start;
  };
  for (int i = 0; i < 4; ++i) frame();
  double best = 1e30;
  for (auto _ : state) best = std::min(best, frame());
  state.counters["frame_cpu_ms"] = best;
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_ImguiToolpathsPageScale)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
