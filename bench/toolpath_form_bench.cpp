// One frame of the busiest toolpath forms in off-screen frames on Mesa's software OpenGL (EGL,
// surfaceless), at UI scale 1 in a 360 px panel with every conditional row shown: widget calls
// and batching before the GPU flush. Goals: every kind's form at most 1 ms of CPU (Laser Cut with
// tabs by hand, wobble, perforation and overlaps on among them); Moulding over a 200 mm profile
// of 2,000 segments and Thread Milling with "Diameter from the vectors" over 10,000 selected
// circles at most 2 ms, linear in the selected paths. As a scale, Dear ImGui building the same
// count of rows, labels and buttons (BM_ImguiToolpathFormScale).
#include <benchmark/benchmark.h>
#include <imgui/imgui.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/selection.h"
#include "fonts/ttf/ttf.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpath_params.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// The form benches share one path: build a FormBenchFrames, let setUpKind choose the form and its
// tool, add paths and select them, then have best() draw frames and keep the quickest. That figure
// becomes the frame_cpu_ms counter, and a form over its budget turns the run into an error. The
// time the library itself prints covers the whole loop body, clearing and GPU wait included, so
// the counter is the one to compare with the goals. The Dear ImGui bench reads the same clock but
// draws nothing.
constexpr const char* kFormBenchRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFormBenchBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The panel ends at x 368 and y 2408, inside the 400 x 2420 target.
constexpr UiRect kFormBenchPanel{8, 8, 360, 2400};

// This clock counts only the calling thread's CPU time, so waits and work done on other threads
// are left out. Seconds and nanoseconds are joined into milliseconds: 0 s and 1,500,000 ns give
// 1.5.
double formBenchCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct FormBenchFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  AppStateRef app = newAppState(nullptr);
  GpuFramebuffer target;
  FormBenchFrames() {
    // GL has to be up before the renderer, the atlas textures and the framebuffer below are made.
    bench::startOffscreenGl();
    window->width = 400;
    window->height = 2420;
    app->ui = newUiContext(window, newRenderer2D(),
                           loadGlyphAtlas(kFormBenchRegular, gpuAtlasTextureMaker()),
                           loadGlyphAtlas(kFormBenchBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(400, 2420, false, 1, tfRGBA8, false);
    app->doc = newDocument();
    app->toolpathForm = startingToolpathParams();
  }
  // Draws one complete form frame and returns the CPU time from beginUiFrame to endUiFrame. The
  // clear comes before the clock starts.
  double frame() {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const double start = formBenchCpuMs();
    beginUiFrame(*app->ui, 1.0 / 60);
    beginArea(*app->ui, kFormBenchPanel);
    toolpathForm(*app);
    endArea(*app->ui);
    endUiFrame(*app->ui);
    const double ms = formBenchCpuMs() - start;
    // The wait comes after the clock is read, so it is not counted, and it keeps this frame's GPU
    // work from running into the next one.
    gpuFinish();
    endRenderTo(nullptr);
    return ms;
  }
  // Draws four untimed frames first, so that first-use work stays out of the result, then takes
  // the minimum, as disturbances mostly add time. It uses up the state's loop, so a benchmark can
  // call it only once per run.
  double best(benchmark::State& state) {
    for (int i = 0; i < 4; ++i) frame();
    double ms = 1e30;
    for (auto _ : state) ms = std::min(ms, frame());
    return ms;
  }
};

// Returns the tool's index in app.tools, which is one less than its id: in an empty library the
// tool gets id 1 and the result is 0.
std::int64_t addBenchTool(AppState& app, const char* name, ToolKind kind, double diameter) {
  ToolPtr tool = newTool(name, kind, diameter);
  tool->id = static_cast<std::int64_t>(app.tools.size()) + 1;
  app.tools.push_back(tool);
  return tool->id - 1;
}

// Takes the document's next id and moves the counter on, so ids stay distinct. The document and
// the caller share the object, and the callers use its id for the selection.
DocObjectPtr addPath(Document& doc, Path path) {
  auto o = std::make_shared<DocObject>();
  o->id = doc.nextId++;
  o->path = std::move(path);
  doc.objects.push_back(o);
  return o;
}

// The first point is not repeated at the end, because the path is built closed. Four sides with r
// = 20 around (50, 50) give (70, 50), (50, 70), (30, 50) and (50, 30), a square standing on its
// corner.
Path circle(Vec2 centre, double r, int sides) {
  std::vector<Vec2> points;
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * std::numbers::pi * i / sides;
    points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return pathFromPoints(points, true);
}

// The kinds, each with a tool of its own and its conditional rows open.
void setUpKind(AppState& app, FeatureKey kind) {
  ToolpathParams& f = app.toolpathForm;
  app.dock.activeFeature = kind;
  // The index is stored before applyToolRates, which is handed only the app and so has to find the
  // chosen tool there.
  const auto use = [&](const char* name, ToolKind k, double d) {
    f.toolIdx = addBenchTool(app, name, k, d);
    applyToolRates(app);
  };
  // This field takes the index plus one, unlike toolIdx, which takes the plain index. If the
  // library starts empty, the clearance tool sits at index 0 and is stored as 1, while the kind's
  // own tool, added next, sits at index 1 and is also stored as 1.
  f.clearanceToolIdx = addBenchTool(app, "Clear", tkEndMill, 6) + 1;
  switch (kind) {
    case fkVCarve:
      use("V", tkVBit, 12);
      f.vcarve.useFlatDepth = true;
      f.vcarve.startDepth = 1;
      f.vcarve.clearanceStrategy = clAdaptive;
      break;
    case fkInlay:
      use("V", tkVBit, 12);
      f.inlay.kind = ikMale;
      f.inlay.clearanceStrategy = clAdaptive;
      break;
    case fkPrism:
    case fkFluting:
    case fkEngrave:
      use("V", tkVBit, 12);
      break;
    case fkChamfer:
      use("Mill", tkEndMill, 6);
      f.chamfer.ramp.kind = rkLinear;
      f.chamfer.lead.kind = lkArc;
      break;
    case fkEdgeForm:
      use("Form", tkFormTool, 12);
      f.edgeForm.clearChips = true;
      break;
    case fkRough3D:
      use("Ball", tkBallNose, 6);
      f.rough3d.strategy = clRaster;
      f.rough3d.ramp.kind = rkLinear;
      break;
    case fkFinish3D:
      use("Ball", tkBallNose, 3);
      break;
    case fkTexture:
      use("Ball", tkBallNose, 6);
      break;
    case fkLaserCut:
      use("Laser", tkLaser, 0.2);
      f.laserCut.tabs = f.laserCut.manualTabs = f.laserCut.wobble = true;
      f.laserCut.perforate = f.laserCut.removeOverlaps = true;
      // Dividing by 40.0 keeps the fractions, spreading the tabs from 0 to 0.975 in steps of
      // 0.025; an integer division would put them all at 0.
      for (int i = 0; i < 40; ++i) f.laserCut.tabPositions.push_back({1, i / 40.0});
      break;
    case fkLaserFill:
      use("Laser", tkLaser, 0.2);
      f.laserFill.passes = 3;
      f.laserFill.rampLength = 1;
      break;
    case fkLaserPicture:
      use("Laser", tkLaser, 0.2);
      break;
    case fkPhotoVCarve:
      use("V", tkVBit, 12);
      f.photoVCarve.lines = plWave;
      break;
    case fkThreadMill:
      use("Thread", tkThreadMill, 4);
      // BM_ThreadMillFormFrame switches this back on, so it must do so after calling setUpKind.
      f.threadMill.useVectorSize = false;
      f.threadMill.tpi = true;
      break;
    case fkMoulding:
      use("Ball", tkBallNose, 6);
      f.moulding.useClearance = f.moulding.rampPlunge = true;
      break;
    default:
      break;
  }
}

void BM_ToolpathFormFrame(benchmark::State& state) {
  FormBenchFrames frames;
  AppState& app = *frames.app;
  const auto kind = static_cast<FeatureKey>(state.range(0));
  setUpKind(app, kind);
  const DocObjectPtr square = addPath(*app.doc, circle({50, 50}, 20, 4));
  selectByIds(*app.doc, std::vector<std::int64_t>{square->id});
  const double best = frames.best(state);
  state.SetLabel(std::string(toolpathFormTitle(kind)));
  state.counters["frame_cpu_ms"] = best;
  state.counters["budget_ms"] = 1.0;
  // The check follows the timed loop, so all frames are drawn before the run is marked as failed.
  // Exactly 1.0 ms still passes.
  if (best > 1.0) state.SkipWithError("over its budget");
}
// A single list in ArgsProduct gives one run per kind, with the enum value as its argument.
BENCHMARK(BM_ToolpathFormFrame)
    ->ArgsProduct({{fkVCarve, fkEngrave, fkRough3D, fkFinish3D, fkFluting, fkPrism, fkInlay,
                    fkTexture, fkLaserCut, fkLaserFill, fkLaserPicture, fkEdgeForm, fkMoulding,
                    fkThreadMill, fkChamfer, fkPhotoVCarve}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// The moulding profile of 2,000 segments, 200 mm across, after one rail.
void BM_MouldingFormFrame(benchmark::State& state) {
  FormBenchFrames frames;
  AppState& app = *frames.app;
  setUpKind(app, fkMoulding);
  const DocObjectPtr rail = addPath(*app.doc, circle({100, 100}, 50, 500));
  std::vector<Vec2> points;
  // The loop includes 2000, as 2,001 points make 2,000 segments. They run from x = 200 to 400 in
  // steps of 0.1, with y between 1 and 9.
  for (int i = 0; i <= 2000; ++i) points.push_back({200 + i * 0.1, 5 + 4 * std::sin(i * 0.01)});
  const DocObjectPtr profile = addPath(*app.doc, pathFromPoints(points, false));
  selectByIds(*app.doc, std::vector<std::int64_t>{rail->id, profile->id});
  const double best = frames.best(state);
  state.counters["frame_cpu_ms"] = best;
  state.counters["budget_ms"] = 2.0;
  if (best > 2.0) state.SkipWithError("over its budget");
}
BENCHMARK(BM_MouldingFormFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// "Diameter from the vectors" over n selected circles.
void BM_ThreadMillFormFrame(benchmark::State& state) {
  FormBenchFrames frames;
  AppState& app = *frames.app;
  setUpKind(app, fkThreadMill);
  app.toolpathForm.threadMill.useVectorSize = true;
  std::vector<std::int64_t> ids;
  const auto n = static_cast<int>(state.range(0));
  // Circles stand in rows of 100 at a pitch of 10, so with a radius of 3 they never touch. For i =
  // 250 the centre is (500, 20), the row coming from the integer division.
  for (int i = 0; i < n; ++i)
    ids.push_back(addPath(*app.doc, circlePath({(i % 100) * 10.0, (i / 100) * 10.0}, 3))->id);
  selectByIds(*app.doc, ids);
  const double best = frames.best(state);
  state.counters["frame_cpu_ms"] = best;
  state.counters["circles"] = n;
  state.counters["budget_ms"] = 2.0;
  if (best > 2.0) {
    // The console report shows a failed run's message in place of its counters, so the time is
    // printed here as well.
    std::fprintf(stderr, "thread milling over %d circles: %.3f ms\n", n, best);
    state.SkipWithError("over its budget");
  }
}
BENCHMARK(BM_ThreadMillFormFrame)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// The peer's frame of a form of the same size: 40 labelled number rows, 10 tick boxes, 6 radio
// buttons, 3 combos, 4 buttons and 12 wrapped notes, NewFrame to Render.
void BM_ImguiToolpathFormScale(benchmark::State& state) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(400, 2420);
  // Without a file name, Dear ImGui neither loads nor saves window settings, so earlier runs
  // cannot affect the layout.
  io.IniFilename = nullptr;
  io.Fonts->AddFontFromFileTTF(kFormBenchRegular, 13);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which must exist before NewFrame as no renderer
  // backend is set up. The pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  std::vector<float> values(40, 1.5f);
  bool ticks[10] = {};
  int radio = 0, combo = 0;
  const char* items[] = {"Offset", "Raster", "Adaptive"};
  const auto frame = [&] {
    const double start = formBenchCpuMs();
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(8, 8));
    ImGui::SetNextWindowSize(ImVec2(360, 2400));
    ImGui::Begin("Form", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("Laser Cut");
    ImGui::PushItemWidth(200);
    for (int i = 0; i < 40; ++i) {
      // Rows with the same label would otherwise share one ID. The later groups start at 100, 200,
      // 300 and 400, which keeps them apart from these rows and from each other.
      ImGui::PushID(i);
      ImGui::InputFloat("Length field", &values[static_cast<std::size_t>(i)], 0, 0, "%.3f mm");
      ImGui::PopID();
    }
    for (int i = 0; i < 10; ++i) {
      ImGui::PushID(100 + i);
      ImGui::Checkbox("Tick box label", &ticks[i]);
      ImGui::PopID();
    }
    for (int i = 0; i < 6; ++i) {
      ImGui::PushID(200 + i);
      // Odd buttons join the one before, so six make three rows of two.
      if (i % 2) ImGui::SameLine();
      ImGui::RadioButton("Choice", &radio, i);
      ImGui::PopID();
    }
    for (int i = 0; i < 3; ++i) {
      ImGui::PushID(300 + i);
      ImGui::Combo("Combo", &combo, items, 3);
      ImGui::PopID();
    }
    ImGui::PopItemWidth();
    for (int i = 0; i < 12; ++i)
      ImGui::TextWrapped("A note of the form that wraps over two lines of the side panel's width.");
    for (int i = 0; i < 4; ++i) {
      ImGui::PushID(400 + i);
      if (i % 2) ImGui::SameLine();
      ImGui::Button("Calculate", ImVec2(170, 0));
      ImGui::PopID();
    }
    ImGui::End();
    // Render only prepares the draw lists; nothing is sent to a GPU, so the clock can be read
    // straight after it.
    ImGui::Render();
    return formBenchCpuMs() - start;
  };
  // Four warm-up frames and a minimum, as in FormBenchFrames::best, keep the two figures
  // comparable.
  for (int i = 0; i < 4; ++i) frame();
  double best = 1e30;
  for (auto _ : state) best = std::min(best, frame());
  state.counters["frame_cpu_ms"] = best;
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_ImguiToolpathFormScale)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
