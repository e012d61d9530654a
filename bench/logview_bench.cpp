// The log view against Dear ImGui's ImGuiListClipper over the same lines, off-screen on Mesa's
// software OpenGL (EGL, surfaceless). Goal: one frame at most 1.5 x ImGui's CPU time, and the
// same at 10,000 and 1,000,000 lines, since only the visible lines cost. The colour picker's
// frame with its popup open is timed beside it.
#include <imgui/imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "side_by_side.h"
#include "ui/logview/logview_steps.h"
#include "ui/render/primitives.h"
#include "ui/widgets/color_picker.h"
#include "ui/widgets/widget_ids.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kLogRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLogBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kLogWidth = 1920, kLogHeight = 1080;
constexpr UiRect kLogViewRect{20, 20, 1200, 800};

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A console line of 40 to 120 bytes made from its id when asked for: nothing is stored but the
// ids, as the controller link's list keeps them.
std::string consoleLine(std::int64_t id) {
  std::uint64_t h = static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  const std::size_t length = 40 + h % 81;
  std::string line = "ok " + std::to_string(id) + " <Idle|MPos:";
  static constexpr char kTail[] = "12.500,-3.250,0.000|FS:1200,18000|Ov:100,100,100> [G1 X4 Y7] ";
  while (line.size() < length) line += kTail[(line.size() + h) % (sizeof kTail - 1)];
  line.resize(length);
  return line;
}

struct LogFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  UiContextRef ctx;
  GpuFramebuffer target;
  LogFrames() {
    bench::startOffscreenGl();
    window->width = kLogWidth;
    window->height = kLogHeight;
    ctx = newUiContext(window, newRenderer2D(), loadGlyphAtlas(kLogRegular, gpuAtlasTextureMaker()),
                       loadGlyphAtlas(kLogBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(kLogWidth, kLogHeight, false, 1, tfRGBA8, false);
  }
  // Milliseconds from the frame's start to the flush; the flush and the GPU's work are left
  // out, as they are for ImGui, whose Render only builds the draw lists.
  template <class F>
  double frame(F&& widgets) {
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const auto t0 = Clock::now();
    beginUiFrame(*ctx, 1.0 / 60);
    widgets(*ctx);
    const double ms = msSince(t0);
    endUiFrame(*ctx);
    endRenderTo(nullptr);
    return ms;
  }
};

struct ImguiLog {
  ImGuiContext* ctx;
  ImguiLog() {
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kLogWidth, kLogHeight);
    io.IniFilename = nullptr;
    io.Fonts->AddFontFromFileTTF(kLogRegular, 12);
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ImguiLog() { ImGui::DestroyContext(ctx); }
  ImguiLog(const ImguiLog&) = delete;
  ImguiLog& operator=(const ImguiLog&) = delete;
  template <class F>
  void frame(F&& widgets) {
    ImGui::SetCurrentContext(ctx);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    widgets();
    ImGui::Render();
  }
};

// range(0) lines; range(1) 1 follows the end, 0 is scrolled to the middle.
void logViewFrame(benchmark::State& state) {
  const auto n = static_cast<std::int64_t>(state.range(0));
  const bool follow = state.range(1) != 0;
  std::vector<std::int64_t> ids(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = i;
  LogFrames ours;
  ImguiLog peer;
  const LogViewStateRef view = newLogViewState();
  view->follow = follow;
  view->topLine = follow ? -1 : n / 2;
  int fetched = 0;
  std::int64_t firstFetched = -1;
  const LogLineText text = [&](std::int64_t id) {
    if (fetched++ == 0) firstFetched = id;
    return consoleLine(id);
  };
  const Color ink = ours.ctx->theme.textColor;
  const LogLineColor colour = [&](std::int64_t) { return ink; };
  const auto ourWidgets = [&](UiContext& c) {
    fetched = 0;
    logView(c, "consolelog", *view, kLogViewRect, ids, text, colour, "Nothing yet", "console",
            "Open Log File");
  };

  int peerFirst = -1, peerShown = 0;
  int peerScrolls = 0;
  const auto peerWidgets = [&] {
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(kLogViewRect.x), 20));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kLogViewRect.w), 800));
    ImGui::Begin("console", nullptr, ImGuiWindowFlags_NoDecoration);
    const float lh = ImGui::GetTextLineHeightWithSpacing();
    // A scroll past the end is clamped to the bottom, as ImGui's own console follows it.
    if (follow)
      ImGui::SetScrollY(lh * static_cast<float>(n));
    else if (peerScrolls++ < 2)
      ImGui::SetScrollY(lh * static_cast<float>(n / 2));
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(n), lh);
    peerShown = 0;
    // The clipper's first step may show line 0 to measure it; the view's range comes last.
    while (clipper.Step()) {
      peerFirst = clipper.DisplayStart;
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const std::string line = consoleLine(i);
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(ink.r, ink.g, ink.b, ink.a));
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
        ImGui::PopStyleColor();
        ++peerShown;
      }
    }
    ImGui::End();
  };

  // Both show the same stretch of lines, and ours fetches no more than the visible ones.
  for (int i = 0; i < 3; ++i) {
    ours.frame(ourWidgets);
    peer.frame(peerWidgets);
  }
  const double lh = logMetrics(*ours.ctx).lh;
  // Lines that reach into the view, plus one each side.
  const auto visible = static_cast<int>(std::ceil(kLogViewRect.h / lh)) + 1;
  const std::int64_t expectedFirst = follow ? n - visible + 1 : n / 2;
  if (fetched > visible + 2 || std::abs(firstFetched - expectedFirst) > 2 ||
      std::abs(peerFirst - expectedFirst) > 3) {
    std::fprintf(stderr, "log view: fetched %d lines from %lld, ImGui from %d, expected %lld\n",
                 fetched, static_cast<long long>(firstFetched), peerFirst,
                 static_cast<long long>(expectedFirst));
    std::exit(1);
  }

  // For reading the figure: the frame's own cost without the view, and the visible lines'
  // text alone, made and drawn at the view's places.
  double bestEmpty = 1e30, bestText = 1e30;
  const auto textOnly = [&](UiContext& c) {
    const std::int64_t first = follow ? n - visible + 1 : n / 2;
    for (int k = 0; k < visible; ++k) {
      const std::string line = consoleLine(first + k);
      drawText(*c.renderer, *c.regularAtlas, line, kLogViewRect.x + 6, kLogViewRect.y + 16 + lh * k,
               logMetrics(c).ts, ink);
    }
  };
  for (int i = 0; i < 20; ++i) bestEmpty = std::min(bestEmpty, ours.frame([](UiContext&) {}));
  double best = 1e30, bestPeer = 1e30;
  for (auto _ : state) {
    best = std::min(best, ours.frame(ourWidgets));
    const auto t0 = Clock::now();
    peer.frame(peerWidgets);
    bestPeer = std::min(bestPeer, msSince(t0));
    bestText = std::min(bestText, ours.frame(textOnly));
  }
  state.counters["torlen_ms"] = best;
  state.counters["imgui_ms"] = bestPeer;
  state.counters["time_x"] = best / bestPeer;
  state.counters["empty_frame_ms"] = bestEmpty;
  state.counters["text_only_ms"] = bestText;
  state.counters["lines_drawn"] = fetched;
  state.counters["imgui_lines"] = peerShown;
}
BENCHMARK(logViewFrame)
    ->ArgsProduct({{10'000, 1'000'000}, {0, 1}})
    ->ArgNames({"lines", "follow"})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

// The colour picker with its popup open: swatch, saturation/value field, hue bar, 16 presets,
// hex field and preview.
void colorPickerOpen(benchmark::State& state) {
  LogFrames ours;
  UiContext& c = *ours.ctx;
  std::vector<Color> presets;
  for (int i = 0; i < 16; ++i) presets.push_back(hsvToRgb(i / 16.0, 0.8, 0.9));
  Color colour{0.2f, 0.4f, 0.6f, 0.5f};
  const WidgetId id = joinedWidgetId(c, "colorpick", "layer");
  const auto frame = [&](UiContext& u) {
    beginArea(u, UiRect{20, 20, 100, 40});
    colorPicker(u, "layer", colour, presets, 0, "Colour");
    endArea(u);
  };
  ours.frame(frame);
  openPopup(c, id, UiRect{20, 20, 38, 24});
  for (int i = 0; i < 2; ++i) ours.frame(frame);
  if (!isPopupOpen(c, id)) {
    std::fprintf(stderr, "colour picker: the popup closed\n");
    std::exit(1);
  }
  double best = 1e30;
  for (auto _ : state) best = std::min(best, ours.frame(frame));
  state.counters["torlen_ms"] = best;
}
BENCHMARK(colorPickerOpen)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
