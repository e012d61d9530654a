// The UI toolkit against Dear ImGui building the same panels, off-screen on Mesa's software
// OpenGL (EGL, surfaceless); polygon filling against mapbox earcut; ids against libfarmhash.
#include <farmhash.h>
#include <imgui/imgui.h>

#include <unistd.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "side_by_side.h"
#include "ui/render/render_steps.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using Clock = std::chrono::steady_clock;
// Both toolkits load the regular face, so their text is drawn from the same glyph shapes. The bold
// face is loaded on our side alone. The paths are absolute, so the fonts have to be installed
// there.
constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// kColumns sets the row length on both sides: it is the step of our row loop and the point where
// the ImGui loop stops calling SameLine. The ImGui windows hold 1,000 widgets, a multiple of 100,
// so each window starts on a new row.
constexpr int kWidth = 7680, kHeight = 4320, kColumns = 100;

// Our toolkit on an off-screen target: one frame is beginUiFrame, the widget calls, the tooltip
// and endUiFrame's flush.
struct OurFrames {
  OsWindowRef window = std::make_shared<OsWindow>();
  UiContextRef ctx;
  GpuFramebuffer target;
  // The order matters: the off-screen GL has to be running before the renderer, the atlas textures
  // and the framebuffer are made, and the window has its size before the context is built on it.
  // The target gets the same size as the window.
  OurFrames(int width, int height) {
    bench::startOffscreenGl();
    window->width = width;
    window->height = height;
    ctx = newUiContext(window, newRenderer2D(), loadGlyphAtlas(kRegular, gpuAtlasTextureMaker()),
                       loadGlyphAtlas(kBold, gpuAtlasTextureMaker()));
    target = newGpuFramebuffer(width, height, false, 1, tfRGBA8, false);
  }
  // The two times split the frame at the end of drawTooltip, and the two counts overlap:
  // frameAllocations also takes in beginUiFrame, the tooltip and the flush, so it is at least
  // widgetAllocations unless the counter is changed elsewhere meanwhile.
  struct Times {
    double widgetsMs = 0, flushMs = 0;
    long widgetAllocations = 0, frameAllocations = 0;
  };
  // Milliseconds from the frame's start to the flush, and of the flush with the GPU's work; the
  // heap allocations of the widget calls and of the whole frame.
  template <class F>
  Times frame(F&& widgets) {
    // Binding and clearing the target come before the first readings, so they are in neither the
    // times nor the allocation counts.
    renderTo(target, clearOp(0, 0, 0, 0, false));
    const long a0 = heapAllocations.load();
    const auto t0 = Clock::now();
    beginUiFrame(*ctx, 1.0 / 60);
    const long a1 = heapAllocations.load();
    widgets(*ctx);
    const long a2 = heapAllocations.load();
    drawTooltip(*ctx);
    const auto t1 = Clock::now();
    endUiFrame(*ctx);
    // GL may return from draw calls before the work is done. Waiting here puts that work into
    // flushMs; without it the flush time would cover little more than handing over the commands,
    // and the rest would spill into a later frame.
    gpuFinish();
    const auto t2 = Clock::now();
    const long a3 = heapAllocations.load();
    endRenderTo(nullptr);
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t2 - t1).count(), a2 - a1, a3 - a0};
  }
};

// Dear ImGui from NewFrame to Render; a frame returns the draw commands, and the draw lists'
// vertices and indices are kept.
struct ImguiFrames {
  // Owned by this struct: created in the constructor and destroyed in the destructor. Copying is
  // deleted because two copies would destroy the same context twice.
  ImGuiContext* ctx;
  ImguiFrames(int width, int height) {
    ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // With no ini file, ImGui neither loads nor saves window positions, so one run can't change
    // the layout of the next.
    io.IniFilename = nullptr;
    io.Fonts->AddFontFromFileTTF(kRegular, 13);
    unsigned char* pixels;
    int w, h;
    // Asking for the pixels makes ImGui build its font atlas, which NewFrame needs. The pixels
    // themselves are not used, since the draw lists are counted here and not drawn.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ImguiFrames() { ImGui::DestroyContext(ctx); }
  long long lastVertices = 0, lastIndices = 0;
  ImguiFrames(const ImguiFrames&) = delete;
  ImguiFrames& operator=(const ImguiFrames&) = delete;
  // Runs one whole ImGui frame around the given calls. ImGui works on a global current context, so
  // it is set again first. The command count is the sum over the draw lists; the totals are copied
  // out because the draw data is good only until the next NewFrame.
  template <class F>
  int frame(F&& widgets) {
    ImGui::SetCurrentContext(ctx);
    // ImGui has no platform backend here to supply the time step, so it is set by hand, to the
    // same 1/60 s our frames get.
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    widgets();
    ImGui::Render();
    int commands = 0;
    const ImDrawData* d = ImGui::GetDrawData();
    for (int i = 0; i < d->CmdListsCount; ++i) commands += d->CmdLists[i]->CmdBuffer.Size;
    lastVertices = d->TotalVtxCount;
    lastIndices = d->TotalIdxCount;
    return commands;
  }
};

// Both toolkits' best times over the iterations, taken in turns, with our draw calls, vertices
// and steady-frame allocations and both frames' triangles and bytes handed to the GPU. Exits when
// our frame queued fewer than minVertices (four a quad).
template <class Ours, class Theirs>
void ourFramesAgainstImgui(benchmark::State& state, OurFrames& ours, Ours&& ourWidgets,
                           ImguiFrames& peer, Theirs&& peerWidgets, long long minVertices) {
  // Three untimed frames let one-time work and first-frame actions, such as setting focus or
  // opening a menu, finish before anything is measured. The vertex check below reads the third
  // frame's count.
  for (int i = 0; i < 3; ++i) ours.frame(ourWidgets);
  // Dear ImGui hides a new popup for its first frame: its commands are counted from the second.
  peer.frame(peerWidgets);
  const int imguiCommands = peer.frame(peerWidgets);
  // A reference, not a copy: after the loop the same fields hold the numbers of the last timed
  // frame.
  const Renderer2D& r = *ours.ctx->renderer;
  if (r.lastVertexCount < minVertices) {
    std::fprintf(stderr, "ui frame: %lld draw calls, %lld vertices, under %lld\n",
                 static_cast<long long>(r.lastDrawCalls), static_cast<long long>(r.lastVertexCount),
                 minVertices);
    std::exit(1);
  }
  // The allocation counters come from this single frame after the warm-up, so they show what a
  // settled frame costs and not what filling caches and growing buffers costs.
  const OurFrames::Times steady = ours.frame(ourWidgets);
  // The starting values are larger than a real frame time, so the first iteration replaces them.
  // The minimum is kept because interruptions by the system can only make a frame slower.
  double best = 1e30, bestFlush = 1e30, bestPeer = 1e30;
  // Each iteration runs one frame of ours and then one of ImGui's, so a slow spell of the machine
  // tends to hit both. The benchmark's own time therefore covers both toolkits and the flush; the
  // counters below are the ones to compare.
  for (auto _ : state) {
    const OurFrames::Times t = ours.frame(ourWidgets);
    best = std::min(best, t.widgetsMs);
    bestFlush = std::min(bestFlush, t.flushMs);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(peer.frame(peerWidgets));
    bestPeer =
        std::min(bestPeer, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  state.counters["torlen_ms"] = best;
  state.counters["imgui_ms"] = bestPeer;
  // Our CPU time over ImGui's: 3 ms against 2 ms gives 1.5, so below 1 means ours is faster. Our
  // flush is left out of the ratio and reported by itself, as ImGui's time ends at Render without
  // any drawing.
  state.counters["time_x"] = best / bestPeer;
  state.counters["flush_ms"] = bestFlush;
  state.counters["draw_calls"] = static_cast<double>(r.lastDrawCalls);
  state.counters["imgui_cmds"] = imguiCommands;
  state.counters["vertices"] = static_cast<double>(r.lastVertexCount);
  // Our quads index one shared buffer uploaded once, so a frame's bytes are its vertices'.
  state.counters["bytes"] = static_cast<double>(r.lastVertexCount) * sizeof(Vertex2D);
  // A quad is four vertices and two triangles, so triangles are half the vertices: 4,000 vertices
  // are 1,000 quads and 2,000 triangles. ImGui's count comes from its indices instead, three to a
  // triangle.
  state.counters["triangles"] = static_cast<double>(r.lastVertexCount / 2);
  state.counters["imgui_triangles"] = static_cast<double>(peer.lastIndices / 3);
  // ImGui builds new indices along with its vertices each frame, so both count towards its bytes.
  state.counters["imgui_bytes"] = static_cast<double>(peer.lastVertices * sizeof(ImDrawVert) +
                                                      peer.lastIndices * sizeof(ImDrawIdx));
  state.counters["widget_allocs"] = static_cast<double>(steady.widgetAllocations);
  state.counters["frame_allocs"] = static_cast<double>(steady.frameAllocations);
}

// Even positions give a label's text and odd ones a button's, matching the parity tests in
// uiFrame. The number wraps at 10,000, so item 12,345 reads "Btn 2345" and texts stay at most four
// digits long; above 10,000 items they repeat.
std::vector<std::string> mixedTexts(int n) {
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i)
    texts.push_back((i % 2 ? "Btn " : "Label ") + std::to_string(i % 10000));
  return texts;
}

// Rows of labels and buttons in turn, kColumns to a row.
void uiFrame(benchmark::State& state) {
  // The texts are built once, outside the frames, so neither side's time includes making strings
  // for them.
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::string> texts = mixedTexts(n);
  OurFrames ours(kWidth, kHeight);
  ImguiFrames peer(kWidth, kHeight);
  const std::vector<double> shares(kColumns, -1.0);
  const auto ourWidgets = [&](UiContext& c) {
    for (int i = 0; i < n; i += kColumns) {
      row(c, rowPx(c), shares.data(), shares.size());
      for (int j = i; j < std::min(n, i + kColumns); ++j) {
        const std::string& t = texts[static_cast<std::size_t>(j)];
        if (j % 2 == 0)
          label(c, t, 0, 0, false, false, {});
        else
          button(c, t);
      }
      endRow(c);
    }
  };
  const auto peerWidgets = [&] {
    // One window per 1,000 widgets: a draw list holds at most 65,536 vertices.
    for (int block = 0; block * 1000 < n; ++block) {
      ImGui::SetNextWindowPos(ImVec2(0, static_cast<float>(block) * 10 * 30));
      ImGui::SetNextWindowSize(ImVec2(kWidth, 10 * 30));
      ImGui::Begin(("panel" + std::to_string(block)).c_str(), nullptr,
                   ImGuiWindowFlags_NoDecoration);
      for (int i = block * 1000; i < std::min(n, (block + 1) * 1000); ++i) {
        if (i % kColumns != 0) ImGui::SameLine();
        // The pushed index goes into the button's id, so ids don't depend on the texts being
        // different.
        ImGui::PushID(i);
        if (i % 2 == 0)
          ImGui::TextUnformatted(texts[static_cast<std::size_t>(i)].c_str());
        else
          ImGui::Button(texts[static_cast<std::size_t>(i)].c_str());
        ImGui::PopID();
      }
      ImGui::End();
    }
  };
  // At least one quad for each widget. A frame that drew less would look fast for the wrong
  // reason, so it ends the run instead of being reported.
  ourFramesAgainstImgui(state, ours, ourWidgets, peer, peerWidgets, 4LL * n);
  // Checks batching: however many widgets there are, the frame must go out in at most two draw
  // calls. A change that makes labels and buttons break the batch shows up here as a failure and
  // not just as a slower time.
  if (ours.ctx->renderer->lastDrawCalls > 2) {
    std::fprintf(stderr, "ui frame: %lld draw calls for %d widgets\n",
                 static_cast<long long>(ours.ctx->renderer->lastDrawCalls), n);
    std::exit(1);
  }
}
BENCHMARK(uiFrame)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

constexpr int kPanelWidth = 1920, kPanelHeight = 1080;

// A scroll area of rows with icons, one selected, beside 20 choices in two columns.
void listPanel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> labels, texts, options;
  for (int i = 0; i < n; ++i) {
    labels.push_back("row" + std::to_string(i));
    texts.push_back("Toolpath " + std::to_string(i) + " profile outside");
  }
  for (int i = 0; i < 20; ++i) options.push_back("Option " + std::to_string(i));
  OurFrames ours(kPanelWidth, kPanelHeight);
  ImguiFrames peer(kPanelWidth, kPanelHeight);
  // The same choice is held twice, as our choice takes a 64-bit value and ImGui's RadioButton
  // writes through an int pointer.
  std::int64_t chosen = 3;
  int peerChosen = 3;
  const double twoColumns[2] = {-1, -1};
  const auto ourWidgets = [&](UiContext& c) {
    beginScroll(c, "list", {0, 0, 400, 1000}, c.theme.panelFill, true);
    // All n rows are submitted each frame, including those scrolled out of view, so the time shows
    // what a hidden row costs. The icon index runs from 1 to kIconCount - 1 and then starts again
    // at 1, which leaves out icon 0.
    for (int i = 0; i < n; ++i)
      listItem(c, labels[static_cast<std::size_t>(i)], texts[static_cast<std::size_t>(i)], i == 7,
               static_cast<Icon>(1 + i % (kIconCount - 1)));
    endScroll(c, "list");
    beginArea(c, {420, 0, 300, 1000});
    for (int i = 0; i < 20; i += 2) {
      row(c, boxPx(c), twoColumns, 2);
      choice(c, options[static_cast<std::size_t>(i)], chosen, i);
      choice(c, options[static_cast<std::size_t>(i + 1)], chosen, i + 1);
      endRow(c);
    }
    endArea(c);
  };
  const auto peerWidgets = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::BeginChild("list", ImVec2(400, 1000), true);
    for (int i = 0; i < n; ++i)
      ImGui::Selectable(texts[static_cast<std::size_t>(i)].c_str(), i == 7);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("choices", ImVec2(300, 1000));
    for (int i = 0; i < 20; ++i) {
      // Odd options go on the line of the even one before them, at x = 150, half of the 300-pixel
      // child, to match our two equal columns.
      if (i % 2) ImGui::SameLine(150);
      ImGui::RadioButton(options[static_cast<std::size_t>(i)].c_str(), &peerChosen, i);
    }
    ImGui::EndChild();
    ImGui::End();
  };
  // Rows outside the view draw nothing: at least a quad for each row in it.
  const auto rowsInView = static_cast<long long>(std::min<double>(n, 1000 / boxPx(*ours.ctx)));
  ourFramesAgainstImgui(state, ours, ourWidgets, peer, peerWidgets, 4LL * rowsInView);
}
BENCHMARK(listPanel)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(20);

// A toolbar of 40 icon buttons with tooltips, one switched on.
void toolbar(benchmark::State& state) {
  constexpr int kTools = 40;
  std::vector<std::string> tips;
  for (int i = 0; i < kTools; ++i) tips.push_back("Tool " + std::to_string(i));
  OurFrames ours(kPanelWidth, kPanelHeight);
  ImguiFrames peer(kPanelWidth, kPanelHeight);
  const auto ourWidgets = [&](UiContext& c) {
    // Buttons are 32 pixels wide at a pitch of 36, leaving gaps of 4; the last one starts at 4 +
    // 36 * 39 = 1408 and ends at 1440, inside the 1920-pixel panel. The icons used are 1 to 40, so
    // kIconCount has to stay above 40.
    for (int i = 0; i < kTools; ++i)
      toolButtonAt(c, widgetIdNum(c, "tool", i), static_cast<Icon>(1 + i),
                   {4 + 36.0 * i, 4, 32, 32}, tips[static_cast<std::size_t>(i)], i == 3, false);
  };
  const auto peerWidgets = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, 44));
    ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
    for (int i = 0; i < kTools; ++i) {
      if (i > 0) ImGui::SameLine();
      // All the ImGui buttons share one label, so the pushed index is what tells their ids apart.
      ImGui::PushID(i);
      if (i == 3)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
      ImGui::Button("", ImVec2(32, 32));
      // The pop has to run under the same condition as the push, or ImGui's style stack goes out
      // of balance.
      if (i == 3) ImGui::PopStyleColor();
      // No mouse position is fed to ImGui here, so this costs the hover test and no tooltip is
      // built.
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tips[static_cast<std::size_t>(i)].c_str());
      ImGui::PopID();
    }
    ImGui::End();
  };
  ourFramesAgainstImgui(state, ours, ourWidgets, peer, peerWidgets, 4LL * kTools);
}
BENCHMARK(toolbar)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A dialog: a modal window with a scroll area of 200 text fields, one of them being edited, and
// an open menu of 300 items. Goal: at most 2 x Dear ImGui's CPU time a frame.
void dialogPanel(benchmark::State& state) {
  constexpr int kFields = 200, kItems = 300;
  std::vector<std::string> labels, values, items;
  // InputText edits a fixed character buffer in place, so ImGui's fields need their own 64-byte
  // copies of the values. snprintf cuts longer text and keeps the final zero. Field 5 starts as
  // "16.250000 mm".
  std::vector<std::array<char, 64>> buffers(kFields);
  for (int i = 0; i < kFields; ++i) {
    labels.push_back("field" + std::to_string(i));
    values.push_back(std::to_string(i * 3.25) + " mm");
    std::snprintf(buffers[static_cast<std::size_t>(i)].data(), 64, "%s", values.back().c_str());
  }
  for (int i = 0; i < kItems; ++i) items.push_back("Menu item " + std::to_string(i));
  OurFrames ours(kPanelWidth, kPanelHeight);
  ImguiFrames peer(kPanelWidth, kPanelHeight);
  const UiWindowRef win = newUiWindow();
  win->open = true;
  // Focus and the menu are requested in the first frame of each side, which is a warm-up frame.
  // From then on the contexts have to keep both alive by themselves, as they would in a running
  // program.
  bool ourFirst = true, peerFirst = true;
  // Set from inside the callback, where the id is made within the window and the scroll area, and
  // kept for the check after the run.
  WidgetId edited = 0;
  const auto ourWidgets = [&](UiContext& c) {
    if (beginWindow(c, "dialog", "Dialog", win, 900, 900, true, true, false, true)) {
      beginScroll(c, "fields", windowContentRect(c), transparentColor, false);
      for (int i = 0; i < kFields; ++i) {
        const WidgetId id = widgetId(c, labels[static_cast<std::size_t>(i)]);
        if (i == 5) edited = id;
        if (ourFirst && i == 5) setFocus(c, id);
        textField(c, id, values[static_cast<std::size_t>(i)], nextRect(c, rowPx(c), 0));
      }
      endScroll(c, "fields");
      endWindow(c);
    }
    if (ourFirst) openContextMenu(c, "items", {1000, 20});
    // The menu's items and endMenu belong to a begin that returned true; the same holds for
    // beginWindow and endWindow above.
    if (beginContextMenu(c, "items", 0, false)) {
      for (const std::string& item : items) menuItem(c, item);
      endMenu(c);
    }
    ourFirst = false;
  };
  const auto peerWidgets = [&] {
    // The x of 510 centres the 900-pixel window in the panel: (1920 - 900) / 2.
    ImGui::SetNextWindowPos(ImVec2(510, 72));
    ImGui::SetNextWindowSize(ImVec2(900, 900));
    ImGui::Begin("Dialog", nullptr, ImGuiWindowFlags_NoCollapse);
    ImGui::BeginChild("fields");
    for (int i = 0; i < kFields; ++i) {
      ImGui::PushID(i);
      // ImGui gives the focus to the next widget submitted, so this has to come right before the
      // InputText it is meant for.
      if (peerFirst && i == 5) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##v", buffers[static_cast<std::size_t>(i)].data(), 64);
      ImGui::PopID();
    }
    // EndChild and End are called whatever their begin returned, as ImGui requires. BeginPopup
    // below is different: EndPopup may follow only when it returned true.
    ImGui::EndChild();
    ImGui::End();
    if (peerFirst) ImGui::OpenPopup("items");
    ImGui::SetNextWindowPos(ImVec2(1000, 20));
    if (ImGui::BeginPopup("items")) {
      for (const std::string& item : items) ImGui::MenuItem(item.c_str());
      ImGui::EndPopup();
    }
    peerFirst = false;
  };
  // A fixed minimum of 60 quads, 240 vertices, for the dialog and the menu together.
  ourFramesAgainstImgui(state, ours, ourWidgets, peer, peerWidgets, 4LL * 60);
  // Checked after the timed frames: if the field had stopped being edited or the menu had closed,
  // the times would be for a cheaper panel than the one described, so the run ends. A popupId of 0
  // counts as no open popup.
  if (!textFieldState(*ours.ctx, edited)->editing || !isPopupOpen(*ours.ctx, ours.ctx->popupId) ||
      ours.ctx->popupId == 0) {
    std::fprintf(stderr, "dialog panel: the fifth field is not being edited or the menu closed\n");
    std::exit(1);
  }
}
BENCHMARK(dialogPanel)->Unit(benchmark::kMicrosecond)->Iterations(100);

// A form in columns of 11 units, a unit being 4 number fields, 4 tick boxes, 2 sliders, a
// heading, a separator and a closed section header: 50 units are 200 fields, 200 tick boxes,
// 100 sliders and 50 each of the rest. Goal: at most 2 x Dear ImGui's CPU time a frame, growing
// linearly with the units (us_per_widget steady across the sizes).
void formPanel(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  // At 200 units there are 19 columns, 18 full and one of 2 units. The last starts at 18 * 320 =
  // 5760 and ends at 6060, which is why this form uses the wide target.
  constexpr int kUnitsPerColumn = 11;
  constexpr double kColumnWidth = 300, kColumnPitch = 320;
  const auto n = static_cast<std::size_t>(units);
  std::vector<std::string> fields, ticks, sliders, headings, sections;
  std::vector<std::string> peerFields, peerSliders;
  for (std::size_t i = 0; i < 4 * n; ++i) {
    fields.push_back("Depth " + std::to_string(i));
    // ImGui hides a label from "##" on but still makes the id from it, so the fields show no
    // caption and stay distinct.
    peerFields.push_back("##" + fields.back());
    ticks.push_back("Option " + std::to_string(i));
  }
  for (std::size_t i = 0; i < 2 * n; ++i) {
    sliders.push_back("Speed " + std::to_string(i));
    peerSliders.push_back("##" + sliders.back());
  }
  for (std::size_t i = 0; i < n; ++i) {
    headings.push_back("Heading " + std::to_string(i));
    sections.push_back("Section " + std::to_string(i));
  }
  std::vector<double> values(4 * n), peerValues(4 * n), speeds(2 * n);
  std::vector<float> peerSpeeds(2 * n);
  // Chars instead of vector<bool>, whose packed elements can't be bound to a bool reference or
  // pointer. The frames copy each value to a local bool, pass that to the tick box and store it
  // back; open is handled the same way.
  std::vector<char> ticked(4 * n), peerTicked(4 * n);
  std::vector<bool> open(n);
  for (std::size_t i = 0; i < 4 * n; ++i) {
    // The largest form has 800 fields, so values reach 799 * 0.125 = 99.875, inside the 0 to 1000
    // range given to numberField. Both sides start from equal numbers.
    values[i] = peerValues[i] = 0.125 * static_cast<double>(i);
    ticked[i] = peerTicked[i] = i % 3 == 0;
  }
  for (std::size_t i = 0; i < 2 * n; ++i) speeds[i] = peerSpeeds[i] = static_cast<float>(i % 100);
  OurFrames ours(kWidth, kHeight);
  ImguiFrames peer(kWidth, kHeight);
  const auto ourWidgets = [&](UiContext& c) {
    for (std::size_t u = 0; u < n; ++u) {
      // A unit that starts a column first closes the column before it; unit 0 has none to close.
      // Unit 11 closes column 0 and opens column 1 at x = 320. The last column is closed after the
      // loop, and with no units nothing is opened or closed.
      if (u % kUnitsPerColumn == 0) {
        if (u > 0) endArea(c);
        beginArea(c, {static_cast<double>(u / kUnitsPerColumn) * kColumnPitch, 0, kColumnWidth,
                      static_cast<double>(kHeight)});
      }
      heading(c, headings[u]);
      for (std::size_t k = 4 * u; k < 4 * u + 4; ++k) {
        numberField(c, fields[k], values[k], 0, 1000, 0.5, 3, "mm");
        bool on = ticked[k] != 0;
        tickBox(c, ticks[k], on);
        ticked[k] = on;
      }
      for (std::size_t k = 2 * u; k < 2 * u + 2; ++k) slider(c, sliders[k], speeds[k], 0, 100);
      separator(c);
      bool isOpen = open[u];
      section(c, sections[u], isOpen);
      open[u] = isOpen;
    }
    if (n > 0) endArea(c);
  };
  const auto peerWidgets = [&] {
    for (std::size_t u = 0; u < n; ++u) {
      if (u % kUnitsPerColumn == 0) {
        if (u > 0) ImGui::End();
        const std::size_t column = u / kUnitsPerColumn;
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(column * kColumnPitch), 0));
        ImGui::SetNextWindowSize(ImVec2(kColumnWidth, kHeight));
        ImGui::Begin(("form" + std::to_string(column)).c_str(), nullptr,
                     ImGuiWindowFlags_NoDecoration);
      }
      ImGui::TextUnformatted(headings[u].c_str());
      for (std::size_t k = 4 * u; k < 4 * u + 4; ++k) {
        // Steps of 0 make ImGui leave out the plus and minus buttons, so this is one text box.
        ImGui::InputDouble(peerFields[k].c_str(), &peerValues[k], 0, 0, "%.4f");
        bool on = peerTicked[k] != 0;
        ImGui::Checkbox(ticks[k].c_str(), &on);
        peerTicked[k] = on;
      }
      for (std::size_t k = 2 * u; k < 2 * u + 2; ++k)
        ImGui::SliderFloat(peerSliders[k].c_str(), &peerSpeeds[k], 0, 100);
      ImGui::Separator();
      // The result is ignored: the header starts closed and has no contents to submit, like our
      // section.
      ImGui::CollapsingHeader(sections[u].c_str());
    }
    if (n > 0) ImGui::End();
  };
  // 13 widgets a unit: 4 + 4 + 2 + 1 + 1 + 1. At 50 units that is 650 widgets and a minimum of
  // 3,900 vertices, or 975 quads, one and a half a widget. Change the 13 together with the widgets
  // in the loops.
  const long long widgets = 13LL * units;
  ourFramesAgainstImgui(state, ours, ourWidgets, peer, peerWidgets, 6 * widgets);
  state.counters["widgets"] = static_cast<double>(widgets);
  // Reads back a counter that ourFramesAgainstImgui has just set, so it has to follow that call.
  // For example, 1.3 ms over 650 widgets is 2 microseconds each.
  state.counters["us_per_widget"] =
      state.counters["torlen_ms"].value * 1000 / static_cast<double>(widgets);
  state.counters["imgui_us_per_widget"] =
      state.counters["imgui_ms"].value * 1000 / static_cast<double>(widgets);
}
BENCHMARK(formPanel)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(20);

// A form of closed drop-downs in rows under a menu bar of 9 closed menus. Goal: at most 2 x Dear
// ImGui's CPU time a frame (BeginCombo, BeginMenuBar, BeginMenu).
void comboForm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int kCombosPerColumn = 40;
  constexpr double kColumnWidth = 300, kColumnPitch = 320, kBarHeight = 26;
  const std::vector<std::string> menus = {"File",      "Edit",    "View",   "Drawing", "Modeling",
                                          "Toolpaths", "Machine", "Window", "Help"};
  const std::vector<std::string> units = {"Millimetres", "Inches", "Thousandths", "Metres"};
  std::vector<std::string> labels, peerLabels;
  for (int i = 0; i < n; ++i) {
    labels.push_back("Units " + std::to_string(i));
    peerLabels.push_back("##" + labels.back());
  }
  std::vector<std::int64_t> chosen(static_cast<std::size_t>(n));
  std::vector<int> peerChosen(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    chosen[static_cast<std::size_t>(i)] = peerChosen[static_cast<std::size_t>(i)] = i % 4;
  OurFrames ours(kPanelWidth, kPanelHeight);
  ImguiFrames peer(kPanelWidth, kPanelHeight);
  const auto ourWidgets = [&](UiContext& c) {
    beginMenuBar(c, {0, 0, static_cast<double>(kPanelWidth), kBarHeight});
    for (const std::string& m : menus)
      if (beginMenu(c, m)) endMenu(c);
    endMenuBar(c);
    for (int i = 0; i < n; ++i) {
      // Columns hold 40 combos, so 100 of them make columns of 40, 40 and 20 at x = 0, 320 and
      // 640. The division is between integers and happens before the multiplication, which keeps a
      // column's x the same for all its rows. The areas start 4 pixels under the bar, at y = 30.
      if (i % kCombosPerColumn == 0) {
        if (i > 0) endArea(c);
        beginArea(c, {(i / kCombosPerColumn) * kColumnPitch, kBarHeight + 4, kColumnWidth,
                      kPanelHeight - kBarHeight - 4});
      }
      const auto k = static_cast<std::size_t>(i);
      comboRow(c, labels[k], chosen[k], units, 4);
    }
    if (n > 0) endArea(c);
  };
  const auto peerWidgets = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight));
    ImGui::Begin("combos", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_MenuBar);
    if (ImGui::BeginMenuBar()) {
      for (const std::string& m : menus)
        if (ImGui::BeginMenu(m.c_str())) ImGui::EndMenu();
      ImGui::EndMenuBar();
    }
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (i % kCombosPerColumn == 0) {
        // Ending the group makes the finished column a single item, and SameLine then puts the
        // next group to its right instead of below it. The comma keeps both calls under the one
        // condition.
        if (i > 0) ImGui::EndGroup(), ImGui::SameLine();
        ImGui::BeginGroup();
      }
      ImGui::TextUnformatted(labels[k].c_str());
      ImGui::SameLine(110);
      ImGui::SetNextItemWidth(180);
      // The list inside is built while the combo is open. No input is fed to ImGui, so in this run
      // the combos stay closed and the cost is that of the closed boxes.
      if (ImGui::BeginCombo(peerLabels[k].c_str(),
                            units[static_cast<std::size_t>(peerChosen[k])].c_str())) {
        for (int u = 0; u < 4; ++u)
          if (ImGui::Selectable(units[static_cast<std::size_t>(u)].c_str(), u == peerChosen[k]))
            peerChosen[k] = u;
        ImGui::EndCombo();
      }
    }
    if (n > 0) ImGui::EndGroup();
    ImGui::End();
  };
  ourFramesAgainstImgui(state, ours, ourWidgets, peer, peerWidgets, 4LL * n);
}
BENCHMARK(comboForm)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(200);

// An open searchable list over generated font names, recently used first, with a two-letter
// query: the row source filters every name each frame; only the visible rows are drawn. Goal:
// at most 1 ms of CPU a frame at 10,000 names, growing linearly with the names.
void searchList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // A fixed seed gives the same names in each run, so times and row counts can be compared between
  // runs.
  std::mt19937 random(7);
  const std::vector<std::string> stems = {"Sans",    "Serif", "Mono",   "Display", "Condensed",
                                          "Rounded", "Slab",  "Script", "Grotesk", "Text"};
  std::vector<std::string> families;
  for (int i = 0; i < n; ++i) {
    std::string name;
    // Names get 4 to 9 letters, the first a capital. The index added at the end makes each name
    // unique even when letters and stem repeat.
    for (int letters = 4 + static_cast<int>(random() % 6); letters > 0; --letters)
      name += static_cast<char>((name.empty() ? 'A' : 'a') + random() % 26);
    families.push_back(name + " " + stems[random() % stems.size()] + " " + std::to_string(i));
  }
  // One name near the start, one from the middle and the last one. The fixed index 3 means n has
  // to be at least 4.
  const std::vector<std::string> recent = {families[3], families[n / 2], families[n - 1]};
  std::string current = families[n / 3], search, highlighted;
  OurFrames ours(kPanelWidth, kPanelHeight);
  UiContext& c = *ours.ctx;
  const WidgetId id = widgetId(c, "font");
  const UiRect field{20, 20, 240, rowPx(c)};
  // The popup is opened and its search state filled in by hand before the first frame, so no
  // clicks or key presses have to be simulated.
  openPopup(c, id, field);
  // The focus and text set below reach the list only if this is the id recentSearchCombo gives its
  // search field, so the name and the mask have to match that function. The mask keeps the low 31
  // bits of the popup's id.
  const WidgetId searchId = widgetIdNum(c, "cmbsearch", static_cast<std::int64_t>(id & 0x7FFFFFFF));
  setFocus(c, searchId);
  TextFieldState& typed = *textFieldState(c, searchId);
  typed.buffer = "an";
  // Caret and anchor both stand after the second letter, so nothing is selected. A longer or
  // shorter query needs this number changed with it.
  typed.caret = typed.anchor = 2;
  typed.editing = true;
  std::size_t rows = 0;
  const auto frame = [&](UiContext& u) {
    recentSearchCombo(u, id, current, families, recent, search, field, highlighted,
                      "Type to search fonts");
  };
  for (int i = 0; i < 3; ++i) ours.frame(frame);
  if (!isPopupOpen(c, id)) {
    std::fprintf(stderr, "search list: the list closed\n");
    std::exit(1);
  }
  // The rows are counted once, outside the timed frames, with the same query as in the search
  // field. The number tells how much the filter let through, which the time depends on.
  rows = buildRecentRows(families, recent, "an").size();
  double best = 1e30;
  for (auto _ : state) best = std::min(best, ours.frame(frame).widgetsMs);
  state.counters["torlen_ms"] = best;
  state.counters["rows"] = static_cast<double>(rows);
  // Milliseconds to nanoseconds, per name: the goal of 1 ms at 10,000 names is 100 ns. Linear
  // growth shows as about the same figure at all three sizes.
  state.counters["ns_per_name"] = best * 1e6 / n;
}
BENCHMARK(searchList)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// A field being edited over a 100,000-byte text: a steady frame, and frames that type a
// character at its end or at its start. Goal: at most 2 ms a frame.
void longTextField(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));  // 0 steady, 1 type at the end, 2 at the start
  OurFrames ours(kPanelWidth, 200);
  std::string text;
  while (text.size() < 100000) text += "toolpath 12.5mm ";
  // The repeated piece is 16 bytes and fits exactly 6,250 times, so nothing is cut now; the resize
  // holds the length at 100,000 if the piece is changed.
  text.resize(100000);
  bool first = true;
  const auto widgets = [&](UiContext& c) {
    const WidgetId id = widgetId(c, "long");
    if (first) setFocus(c, id);
    TextFieldState& st = *textFieldState(c, id);
    // The first frame just focuses the field. Later frames place the caret and queue the character
    // after beginUiFrame and before textField, so it is there when the field runs. Caret and
    // anchor are set together, which leaves no selection for the character to replace.
    if (!first) {
      st.caret = st.anchor = mode == 2 ? 0 : static_cast<std::int64_t>(st.buffer.size());
      if (mode != 0) c.typedText.push_back('x');
    }
    textField(c, id, text, {10, 10, 1200, 24});
    first = false;
  };
  for (int i = 0; i < 3; ++i) ours.frame(widgets);
  double best = 1e30, sum = 0;
  int n = 0;
  for (auto _ : state) {
    const OurFrames::Times t = ours.frame(widgets);
    best = std::min(best, t.widgetsMs);
    sum += t.widgetsMs;
    ++n;
  }
  state.counters["torlen_ms"] = best;
  // The mean is given beside the best because one fast frame could hide that the other typing
  // frames are slow. The max keeps the divisor from being 0.
  state.counters["mean_ms"] = sum / std::max(n, 1);
  state.counters["vertices"] = static_cast<double>(ours.ctx->renderer->lastVertexCount);
}
BENCHMARK(longTextField)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(50);

// evalExpression of typical field texts. Goal: at most 2 microseconds each.
void typedExpressions(benchmark::State& state) {
  const std::vector<std::string> texts = {"12.5",    "1/4in",    "x/2 + 3mm", "=*2",
                                          "100+10%", "2' + 6\"", "(1+2)*3",   "0.125"};
  const NamedValues names = {{"x", 300}, {"y", 200}, {"z", 18}};
  // With x = 300 this is 150 + 3 = 153, a value a double holds exactly, so a plain comparison
  // works. An empty result also differs from 153 and ends the run, so a parser that fails early
  // can't pass as a fast one.
  if (evalExpression("x/2 + 3mm", false, 10, names) != 153.0) {
    std::fprintf(stderr, "typed expressions: x/2 + 3mm is not 153\n");
    std::exit(1);
  }
  double sink = 0, best = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // All the texts are timed together, as one alone is short against the clock's own cost;
    // us_each divides by their number. A text without a result adds 0, and the sum is used
    // afterwards so that the calls can't be optimized away.
    for (const std::string& t : texts) sink += evalExpression(t, false, 10, names).value_or(0);
    best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  benchmark::DoNotOptimize(sink);
  state.counters["us_each"] = best / static_cast<double>(texts.size());
}
BENCHMARK(typedExpressions);

// Every icon at 24 pixels in one frame; the goal is under 1 ms for the drawIcon calls.
void iconSet(benchmark::State& state) {
  OurFrames ours(kPanelWidth, kPanelHeight);
  const auto widgets = [&](UiContext& c) {
    // Icons stand 40 to a row at a pitch of 28 pixels. Icon 45 is in column 5 of row 1, at x = 4 +
    // 140 = 144 and y = 32. The division by 40 is between integers, giving the row.
    for (int i = 0; i < kIconCount; ++i)
      drawIcon(*c.renderer, static_cast<Icon>(i),
               {4 + 28.0 * (i % 40), 4 + 28.0 * (i / 40), 24, 24}, c.theme.textColor, 1);
  };
  for (int i = 0; i < 3; ++i) ours.frame(widgets);
  const OurFrames::Times steady = ours.frame(widgets);
  double best = 1e30, bestFlush = 1e30;
  for (auto _ : state) {
    const OurFrames::Times t = ours.frame(widgets);
    best = std::min(best, t.widgetsMs);
    bestFlush = std::min(bestFlush, t.flushMs);
  }
  const Renderer2D& r = *ours.ctx->renderer;
  state.counters["torlen_ms"] = best;
  state.counters["flush_ms"] = bestFlush;
  state.counters["draw_calls"] = static_cast<double>(r.lastDrawCalls);
  state.counters["vertices"] = static_cast<double>(r.lastVertexCount);
  state.counters["widget_allocs"] = static_cast<double>(steady.widgetAllocations);
  state.counters["frame_allocs"] = static_cast<double>(steady.frameAllocations);
}
BENCHMARK(iconSet)->Unit(benchmark::kMicrosecond)->Iterations(200);

void widgetIds(benchmark::State& state) {
  std::vector<std::string> labels;
  std::mt19937 rng(3);
  // Lengths run from 4 to 40 characters, each label being one letter repeated, so both hashes meet
  // a mix of short and medium inputs. The fixed seed keeps the mix the same between runs.
  for (int i = 0; i < 1024; ++i)
    labels.push_back(std::string(4 + rng() % 37, static_cast<char>('a' + i % 26)));
  std::uint64_t sink = 0;
  bench::timeInTurns(
      state, "farmhash",
      [&] {
        // The running sum is passed in as the first argument, so each id depends on the one before
        // and the calls form a chain. Fingerprint64 takes no seed, so its calls don't. The sum is
        // unsigned and may wrap.
        for (const std::string& l : labels) sink += widgetIdFrom(sink, l);
      },
      [&] {
        for (const std::string& l : labels) sink += util::Fingerprint64(l.data(), l.size());
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(widgetIds)->Iterations(2000);

// Makes n points at evenly growing angles with one radius each, so the outline goes once round the
// origin and doesn't cross itself. The flower's radius stays within 0.75 and 1.25; the star
// alternates 1.0 with a random 0.3 to 1.0. Both are scaled by 500. The seed is fixed, so a given n
// and shape repeat exactly.
std::vector<Vec2> outline(int n, bool star) {
  std::vector<Vec2> pts;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> radius(0.3, 1.0);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    // A traced flower: a smooth wavy outline; or a star of random spikes.
    const double r =
        star ? (i % 2 ? radius(rng) : 1.0) : 1 + 0.2 * std::sin(7 * a) + 0.05 * std::sin(31 * a);
    pts.push_back({500 * r * std::cos(a), 500 * r * std::sin(a)});
  }
  return pts;
}

// Takes a flat list, three points a triangle, and adds up half the absolute cross products: (0,0),
// (4,0), (0,3) gives 12 / 2 = 6. Because of the absolute value the winding doesn't matter, and
// overlapping triangles make the sum too large instead of cancelling out. An empty list gives 0.
double triangleArea(const std::vector<Vec2>& t) {
  double sum = 0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3)
    sum += std::abs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) -
                    (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y)) /
           2;
  return sum;
}

// mapbox earcut's best time in milliseconds over the same outline, and its triangles' area.
std::pair<double, double> earcutTime(const std::vector<Vec2>& pts) {
  // The process id in the name keeps benchmarks running at the same time out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("torlen_earcut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner scopes close both files before Python is started, so their contents are written
    // out by then.
    std::ofstream f(dir / "pts.txt");
    // 17 significant digits carry a double through text unchanged, so both triangulators get the
    // same points.
    f.precision(17);
    for (const Vec2& p : pts) f << p.x << " " << p.y << "\n";
  }
  {
    std::ofstream f(dir / "earcut.py");
    // The script passes the points as a single ring, whose end index is the point count. One call
    // outside the timing gives the triangles for the area; timeit then runs 20 single calls and
    // the best, in milliseconds, is printed before the area.
    f << "import sys, timeit, numpy as np, mapbox_earcut as e\n"
         "v = np.loadtxt(sys.argv[1]).reshape(-1, 2)\n"
         "r = np.array([len(v)], dtype=np.uint32)\n"
         "t = e.triangulate_float64(v, r)\n"
         "a = sum(abs((v[t[i+1]][0]-v[t[i]][0])*(v[t[i+2]][1]-v[t[i]][1])"
         "-(v[t[i+2]][0]-v[t[i]][0])*(v[t[i+1]][1]-v[t[i]][1]))/2 for i in range(0, len(t), 3))\n"
         "best = min(timeit.repeat(lambda: e.triangulate_float64(v, r), number=1, repeat=20))\n"
         "print(best * 1000, a)\n";
  }
  const std::string command =
      "/usr/bin/python3 " + (dir / "earcut.py").string() + " " + (dir / "pts.txt").string();
  double ms = -1, area = -1;
  if (FILE* out = ::popen(command.c_str(), "r")) {
    // Anything but two numbers, as when Python or the module is not there, sets the time to -1,
    // which the caller takes as failure.
    if (std::fscanf(out, "%lf %lf", &ms, &area) != 2) ms = -1;
    ::pclose(out);
  }
  // pclose has waited for the script to end, so the files are no longer in use.
  std::filesystem::remove_all(dir);
  return {ms, area};
}

void fillPolygonOutline(benchmark::State& state) {
  const auto pts = outline(static_cast<int>(state.range(0)), state.range(1) != 0);
  const auto [earcutMs, earcutArea] = earcutTime(pts);
  const double ours = triangleArea(earClipTriangles(pts.data(), pts.size()));
  // Comparing areas checks our triangles before timing them: missing or overlapping ones change
  // the sum. The tolerance is relative, one part in a million, to allow for rounding over many
  // triangles. A failed Python run ends the benchmark here too.
  if (earcutMs < 0 || std::abs(ours - earcutArea) > 1e-6 * earcutArea) {
    std::fprintf(stderr, "fill polygon: area %.9g against earcut's %.9g\n", ours, earcutArea);
    std::exit(1);
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto t = Clock::now();
    benchmark::DoNotOptimize(earClipTriangles(pts.data(), pts.size()));
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  state.counters["torlen_ms"] = best;
  state.counters["earcut_ms"] = earcutMs;
}
// Six runs: three sizes, each as flower (0) and as star (1).
BENCHMARK(fillPolygonOutline)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A context for text work without a GPU: the renderer is built directly, the atlases get an empty
// texture maker and no off-screen GL is started. Code using it must therefore not reach a real
// flush.
struct TextPanel {
  OsWindowRef window = std::make_shared<OsWindow>();
  UiContextRef ctx;
  TextPanel() {
    window->width = 800;
    window->height = 600;
    ctx = newUiContext(window, std::make_shared<Renderer2D>(), loadGlyphAtlas(kRegular, {}),
                       loadGlyphAtlas(kBold, {}));
  }
};

void ellipsizeText(benchmark::State& state) {
  TextPanel p;
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "millimetre caf\xc3\xa9 ";
  // Half of the text's full width, so the text can't fit and ellipsize has to find a cut far from
  // both ends. The repeated piece ends in a two-byte letter, so bytes and characters don't line
  // up.
  const double w = measureText(*p.ctx->regularAtlas, text, 13) / 2;
  for (auto _ : state) benchmark::DoNotOptimize(ellipsize(*p.ctx, text, w, 13));
}
BENCHMARK(ellipsizeText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void paragraphText(benchmark::State& state) {
  TextPanel p;
  std::string text;
  // Every third word is "toolpath" and the others "cut", with single spaces between and none in
  // front, so line breaking meets words of different widths.
  for (int i = 0; i < state.range(0); ++i)
    text += (i ? " " : "") + std::string(i % 3 ? "cut" : "toolpath");
  for (auto _ : state) {
    beginUiFrame(*p.ctx, 0.016);
    benchmark::DoNotOptimize(paragraph(*p.ctx, text, false, 13, {}));
    // The queued vertices are dropped before endUiFrame because there is no GL here to draw them.
    // It also keeps them from piling up over the iterations.
    p.ctx->renderer->vertices.clear();
    endUiFrame(*p.ctx);
  }
}
BENCHMARK(paragraphText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

// The BENCHMARK lines register their functions before main starts, so the arguments are all that
// has to be passed on.
int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
