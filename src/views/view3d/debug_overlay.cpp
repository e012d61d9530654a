/*
 * Collects figures kept in the app state into lines of text, folds them to the view's width,
 * shrinks the text if it still does not fit, and paints the rows on one panel. drawDebugOverlay
 * starts the chain and checks the pointers that layoutDebugOverlay uses unchecked. Wrapping is
 * done once, at the small text size, and a later shrink keeps those rows. The separator ties the
 * building and wrapping steps together: lines are joined with it and can only be cut at it.
 */
#include "views/view3d/debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gpu/gpu.h"
#include "gpu/graphics_api.h"
#include "platform/platform.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/color.h"
#include "ui/render/primitives.h"
#include "ui/widgets/text.h"
#include "views/view3d/scene_cache.h"

namespace torlen {
namespace {

// Text joined in another way, such as the two blanks in partsText, stays in one piece when a row
// is too wide.
constexpr std::string_view kSeparator = "  |  ";
// Compared with activeView in layoutDebugOverlay, so it must keep step with the numbering of the
// views.
constexpr std::int64_t kMachineView = 2;

// NaN and infinity print as 0. A finite value too long for the buffer is cut by snprintf, which
// still ends the string.
std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}
std::string f1(double value) { return fixed(value, 1); }
std::string f2(double value) { return fixed(value, 2); }
// Truncated toward zero; what is not a number or out of range prints 0.
std::string whole(double value) {
  // The limit lies just below the largest 64-bit integer, about 9.22e18, because casting a double
  // outside that range is undefined.
  if (!std::isfinite(value) || std::abs(value) > 9e18) return "0";
  return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}
std::string whole(std::int64_t value) { return std::to_string(value); }

// The parts arrive sorted, so the first name after the head is the slowest one.
std::string partsText(std::string head, const PhaseTimer& times, std::size_t k) {
  for (const auto& [name, ms] : topPartTimes(times, k)) head += "  " + name + " " + f1(ms);
  return head;
}

}  // namespace

// The limits are tested from the top. Division cuts rather than rounds, so 10999 gives "10k" and
// 999999 gives "999k", while 1000000 gives "1.00M". Negative counts fall through and print in
// full.
std::string compactCount(std::int64_t n) {
  if (n > 999999) return fixed(static_cast<double>(n) / 1e6, 2) + "M";
  if (n > 9999) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

// Equal or reversed ends print the first alone: 4 and 4 give "4", 8 and 2 give "8".
std::string rangeText(std::int64_t a, std::int64_t b) {
  return a < b ? std::to_string(a) + "-" + std::to_string(b) : std::to_string(a);
}

std::vector<std::pair<std::string, double>> topPartTimes(const PhaseTimer& times, std::size_t k) {
  std::vector<std::pair<std::string, double>> parts;
  // Names and times are paired by index, so the shorter list sets how many pairs exist.
  const std::size_t n = std::min(times.names.size(), times.ms.size());
  for (std::size_t i = 0; i < n; ++i) parts.emplace_back(times.names[i], times.ms[i]);
  std::stable_sort(parts.begin(), parts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Resizing without this test would pad a short list with nameless parts of 0 ms.
  if (parts.size() > k) parts.resize(k);
  return parts;
}

std::vector<std::string> debugOverlayLines(AppState& app, const UiRect& view) {
  const View3DStats s = app.view3D.stats;
  const ViewFrameValues& f = app.frameValues;
  // May be null here, in which case the window size prints as 0x0 and the scale as 1.00.
  const UiContext* ui = app.ui.get();
  std::vector<std::string> lines;
  lines.emplace_back("Torlen debug (View > 3D Debug Info, Ctrl+Shift+D)");
  const GpuInfo info = gpuInfo();
  lines.push_back("Renderer: " + info.renderer + std::string(kSeparator) + info.vendor);
  const std::string windows = std::string(kSeparator) + "windows: " + platformName();
  if (graphicsApi() == gaOpenGL)
    lines.push_back("OpenGL " + info.version + std::string(kSeparator) + "GLSL " +
                    info.shadingLanguageVersion + windows);
  else
    lines.push_back(info.version + std::string(kSeparator) +
                    "shaders: " + info.shadingLanguageVersion + windows);
  std::string sizes = "Window " + whole(ui ? static_cast<double>(ui->windowWidth) : 0) + "x" +
                      whole(ui ? static_cast<double>(ui->windowHeight) : 0) + " @ " +
                      f2(ui ? ui->scale : 1) + std::string(kSeparator) + "view " + whole(view.w) +
                      "x" + whole(view.h) + std::string(kSeparator) + "3D MSAA " +
                      whole(s.samples) + "x";
  if (f.idleRedraw) sizes += std::string(kSeparator) + "idle";
  lines.push_back(sizes);
  const View3DState& v = app.view3D;
  // The parts of the same passes, so that they add up to the frame; a part not run shows 0.
  const FrameParts& p = f.partsMs;
  // The frame time is the sum of the parts, not 1000 divided by the rate, so the two figures need
  // not match exactly.
  lines.push_back("FPS " + f1(f.frameRate) + "  frame " + f1(p.total()) + " ms  =  ui " + f1(p.ui) +
                  " + 2D " + f1(p.view2d) + " + 3D " + f1(p.view3d) + " + sim " + f1(p.sim) +
                  " + submit " + f1(p.submit) + " + swap/vsync " + f1(p.present) + " + other " +
                  f1(p.other));
  lines.push_back(partsText("ui parts:", app.phaseTiming.frame, 5));
  lines.push_back(partsText("loop (outside frame):", app.phaseTiming.loop, 4));
  const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  // The CPU message needs a cache whose frame timer is missing or does not work. With no cache at
  // all the other branch runs and its simulation time reads 0.
  if (cache && !(cache->frameTimer && cache->frameTimer->works)) {
    lines.push_back("GPU: no timer queries on this driver (sim step timed on the CPU: " +
                    f1(v.simStepMs) + " ms)");
  } else {
    const double sim = cache && cache->simulationTimer ? cache->simulationTimer->lastMs : 0;
    lines.push_back("GPU: 3D pass " + f1(s.gpuMs) + " ms" + std::string(kSeparator) +
                    "2D toolpaths " + f1(f.toolpathGpuMs2D) + " ms" + std::string(kSeparator) +
                    "sim step " + f1(sim) + " ms");
  }
  const std::string memory = gpuMemoryText();
  if (!memory.empty()) lines.push_back("GPU memory: " + memory);
  lines.push_back("UI batch " + compactCount(f.uiVertices) + " verts / " + whole(f.uiDrawCalls) +
                  " draws" + std::string(kSeparator) + "toolpath lines " +
                  compactCount(s.toolpathSegments + f.toolpathSegments2D) + " segments");
  const View3DSurfaceFigures& st = s.stockSurface;
  // Both stock lines depend on the surface having vertices, so without a drawn stock they are left
  // out instead of showing zeros.
  if (st.vertices > 0) {
    std::string stock =
        "Stock " + whole(s.simWidth) + "x" + whole(s.simHeight) + " cells, " +
        whole(st.tilesOnScreen) + " of " + whole(st.tiles) + " tiles on screen, LOD step " +
        rangeText(st.finestSpacing, st.coarsestSpacing) + ": " + compactCount(st.vertices) +
        " verts, " + compactCount(st.triangles) + " tris";
    if (s.undersideHidden) stock += ", underside hidden";
    lines.push_back(stock);
    const HeightFieldOptions* o = app.renderer3d ? &app.renderer3d->hfOptions : nullptr;
    // Simplify counts only together with per pixel: with frag off it reads "off" even if ease is
    // set. Without a renderer both read "off".
    const bool perPixel = o && o->frag, simplify = perPixel && o->ease;
    std::string blocks = "Stock blocks " + compactCount(st.blocks) + ", " +
                         compactCount(st.blocksSimplified) + " simplified (flat)";
    if (st.blocksWaiting > 0) blocks += ", " + whole(st.blocksWaiting) + " waiting";
    blocks += std::string(kSeparator) + "per pixel " + (perPixel ? "on" : "off") + ", simplify " +
              (simplify ? "on" : "off");
    lines.push_back(blocks);
  }
  const View3DSurfaceFigures& re = s.reliefSurface;
  if (re.vertices > 0)
    lines.push_back("Relief mesh " + whole(re.tilesOnScreen) + " of " + whole(re.tiles) +
                    " tiles on screen, LOD step " +
                    rangeText(re.finestSpacing, re.coarsestSpacing) + ": " +
                    compactCount(re.vertices) + " verts, " + compactCount(re.triangles) + " tris");
  // This test also keeps the percentage below from dividing by zero; 250 drawn of 1000 queued
  // gives 25.0%.
  if (s.simMovesQueued > 0) {
    std::string sim =
        "Simulation " + compactCount(s.simMovesDrawn) + " / " + compactCount(s.simMovesQueued) +
        " segments (" +
        f1(static_cast<double>(s.simMovesDrawn) * 100 / static_cast<double>(s.simMovesQueued)) +
        "%)";
    if (app.simulation.playing)
      sim += ", animating at " + whole(app.simulation.speed) + " segs per 1/60 s";
    lines.push_back(sim);
  }
  lines.push_back("Last toolpath calc " + f1(app.command.lastCalcMs) + " ms" +
                  std::string(kSeparator) + "autosave " + f1(f.autosaveMs) + " ms" +
                  std::string(kSeparator) + "rendered " + whole(f.framesDrawn) + ", skipped " +
                  whole(f.idlePasses) + " idle iterations");
  return lines;
}

// Packs greedily, measuring with the caller's function. If each character is 1 wide and the width
// is 20, "aaaaaaaa  |  bbbbbbbb  |  cc" first tries 21 characters, so "aaaaaaaa" gets its own row.
// The next row is "    bbbbbbbb  |  cc", 19 wide with its indent.
std::vector<DebugRow> wrapDebugLines(const std::vector<std::string>& lines, double width,
                                     const std::function<double(std::string_view)>& measure) {
  std::vector<DebugRow> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Only the first line is the title; if it is wrapped, its continuation rows keep the title
    // colour too.
    const bool title = i == 0;
    if (measure(line) <= width) {
      rows.push_back({line, title});
      continue;
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0;;) {
      const std::size_t next = line.find(kSeparator, at);
      pieces.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) break;
      at = next + kSeparator.size();
    }
    std::string row;
    for (const std::string& piece : pieces) {
      // True only for the first piece that has text, since a row begun after a cut already holds
      // four blanks.
      if (row.empty()) {
        row = piece;
        continue;
      }
      std::string candidate = row + std::string(kSeparator) + piece;
      if (measure(candidate) > width) {
        rows.push_back({row, title});
        row = "    " + piece;
      } else {
        row = std::move(candidate);
      }
    }
    // The loop stores a row only when the next piece does not fit, so the last one is still
    // pending here.
    rows.push_back({row, title});
  }
  return rows;
}

DebugOverlayLayout layoutDebugOverlay(AppState& app, const UiRect& view) {
  UiContext& ui = *app.ui;
  DebugOverlayLayout out;
  double z = smallTextPx(ui);
  // The floor of 40 keeps a collapsed or non-finite view from giving a zero or negative size. The
  // 32 taken from the width is 8 outside and 8 inside on each side; the 28 from the height is 8
  // outside at top and bottom plus 12 inside.
  const auto atLeast40 = [](double x) { return std::isfinite(x) ? std::max(x, 40.0) : 40.0; };
  const double w = atLeast40(view.w - 32), h = atLeast40(view.h - 28);
  auto widthAt = [&](double size) {
    return [&ui, size](std::string_view text) { return textWidth(ui, text, size, false); };
  };
  out.rows = wrapDebugLines(debugOverlayLines(app, view), w, widthAt(z));
  auto widest = [&](double size) {
    double m = 0;
    for (const DebugRow& row : out.rows) m = std::max(m, textWidth(ui, row.text, size, false));
    // At least 1, so that dividing by the widest row stays finite when all rows are empty.
    return m < 1 ? 1.0 : m;
  };
  double m = widest(z);
  const auto n = static_cast<double>(out.rows.size());
  // The tighter of height and width decides. With 30 rows, 12 pixel text and a height of 300, fit
  // is 300 / (30 * 16) = 0.625, so the size becomes floor(7.5) = 7, above the lower bound of 6.
  const double fit = std::min(n > 0 ? h / (n * (z + 4)) : 1.0, w / m);
  if (fit < 1) {
    z = std::max(std::floor(fit * z), z / 2);
    // Measured again because the panel must match the width at the new size.
    m = widest(z);
  }
  out.size = z;
  const double pw = m + 16, ph = n * (z + 4) + 12;
  const double x = app.view.activeView == kMachineView ? view.x + view.w - pw - 8 : view.x + 8;
  out.panel = {x, view.y + 8, pw, ph};
  return out;
}

void drawDebugOverlay(AppState& app, const UiRect& view) {
  if (!app.view.show3dDebug || !app.ui || !app.ui->renderer) return;
  UiContext& ui = *app.ui;
  const DebugOverlayLayout layout = layoutDebugOverlay(app, view);
  fillRoundRect(*ui.renderer, layout.panel, 4, rgba(0.08, 0.09, 0.11, 0.78));
  const Color title = hexColor(0xFFD24D, 1), text = hexColor(0xE8ECF0, 1);
  // Uses the same 6 pixel padding and size + 4 row step as the panel height. Three rows at size 12
  // make a panel 60 high with baselines at 18, 34 and 50 from its top, so a change here needs one
  // in layoutDebugOverlay.
  double baseline = layout.panel.y + 6 + layout.size;
  for (const DebugRow& row : layout.rows) {
    drawUiTextAt(ui, row.text, layout.panel.x + 8, baseline, row.title ? title : text, layout.size,
                 false);
    baseline += layout.size + 4;
  }
}

}  // namespace torlen
