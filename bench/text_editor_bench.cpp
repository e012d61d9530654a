// The text editor on a 5 MB text of 100,000 lines against GTK's GtkTextBuffer doing the same
// inserts, deletes and searches. Goal: each operation at most 2 times GtkTextBuffer's time.
// Also reported: undo and redo of 300 steps (GtkTextBuffer has no undo in GTK 3), the memory
// that 300 undo steps add, and the widget's frame CPU scrolled to the middle of the text
// (budget 0.5 ms, independent of the text's length).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "fonts/atlas/atlas.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "offscreen_gl.h"
#include "ui/texteditor/texteditor_steps.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using Clock = std::chrono::steady_clock;

// 100,000 lines of G-code-like text, 50 bytes each with the line break; every 1,000th line holds
// the word searched for.
const std::string& largeText() {
  // Built once on the first call and kept for the whole run, so the returned reference stays valid
  // and no benchmark pays for generating the text.
  static const std::string text = [] {
    std::string t;
    t.reserve(5'000'000);
    char line[64];
    for (int i = 0; i < 100'000; ++i) {
      std::snprintf(line, sizeof line, "G1 X%07.3f Y%07.3f F1200 %s %05d\n", (i % 997) * 0.125,
                    (i % 991) * 0.25, i % 1000 == 500 ? "needle" : "moving", i);
      t += line;
    }
    // Dropping the last line break keeps the count at exactly 100,000 lines; otherwise an empty
    // line would follow the last one.
    t.pop_back();
    return t;
  }();
  return text;
}

// 1 MB of the same lines, for pasting.
const std::string& pasteText() {
  static const std::string text = largeText().substr(0, 1'000'000);
  return text;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// GtkTextBuffer holding the same text, with its insert mark where ours has the caret.
struct GtkPeer {
  // The initializer runs before the constructor body, so reset() already has a buffer to fill.
  // This object owns the reference and gives it back in the destructor, which is why copying is
  // deleted: a copy would release the same buffer twice.
  GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
  GtkPeer() { reset(); }
  ~GtkPeer() { g_object_unref(buffer); }
  GtkPeer(const GtkPeer&) = delete;
  GtkPeer& operator=(const GtkPeer&) = delete;
  void reset() {
    gtk_text_buffer_set_text(buffer, largeText().data(), static_cast<int>(largeText().size()));
  }
  void placeCursor(int line, int column) {
    GtkTextIter at;
    // GTK counts the column in characters, not bytes. The generated text is plain ASCII, so the
    // same number names the same place in both editors.
    gtk_text_buffer_get_iter_at_line_offset(buffer, &at, line, column);
    gtk_text_buffer_place_cursor(buffer, &at);
  }
  void typeAtCursor(const char* text, int length) {
    // The insert mark moves past the new text, so repeated calls append in order as typing does.
    gtk_text_buffer_insert_at_cursor(buffer, text, length);
  }
  void backspace() {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    GtkTextIter before = at;
    // At the start of the buffer there is no character to step back over, and the call does
    // nothing. At column 0 of a later line the step covers the line break, so the delete joins two
    // lines.
    if (gtk_text_iter_backward_char(&before)) gtk_text_buffer_delete(buffer, &before, &at);
  }
  std::string text() {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    // GTK allocates the returned string, so it is copied before being freed.
    char* s = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
    std::string out(s);
    g_free(s);
    return out;
  }
  // The start offset of the next match after the cursor, wrapping to the top, selected.
  int findForward(const char* needle) {
    GtkTextIter from, start, end;
    gtk_text_buffer_get_iter_at_mark(buffer, &from, gtk_text_buffer_get_insert(buffer));
    const auto flags = static_cast<GtkTextSearchFlags>(GTK_TEXT_SEARCH_CASE_INSENSITIVE |
                                                       GTK_TEXT_SEARCH_TEXT_ONLY);
    // Without a limit the search runs to the end of the buffer. If that fails it runs once more
    // from the top, so -1 means that the text holds no match at all.
    if (!gtk_text_iter_forward_search(&from, needle, flags, &start, &end, nullptr)) {
      gtk_text_buffer_get_start_iter(buffer, &from);
      if (!gtk_text_iter_forward_search(&from, needle, flags, &start, &end, nullptr)) return -1;
    }
    // The first iterator receives the insert mark and the second the other end of the selection.
    // With the mark at the end of the match the next search starts behind it; at the start it
    // would find the same match again.
    gtk_text_buffer_select_range(buffer, &end, &start);
    // The result is the match's line, counted from zero, so that it can be compared with our
    // caret's line.
    return gtk_text_iter_get_line(&start);
  }
};

// Ends the whole program with status 1, so no timings follow a result that differs.
void checkOrExit(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "text editor bench: %s differs from GtkTextBuffer\n", what);
  std::exit(1);
}

// Each iteration: put both texts back (untimed), then time ours and the peer in turn.
void timeInTurns(benchmark::State& state, const std::function<void()>& resetOurs,
                 const std::function<void()>& ours, const std::function<void()>& resetPeer,
                 const std::function<void()>& peer) {
  // Each side keeps its fastest run, measured with its own clock. The library's reported time
  // covers both sides together, so compare the counters: a ratio of 2 or less meets the goal.
  double bestOurs = 1e30, bestPeer = 1e30;
  for (auto _ : state) {
    state.PauseTiming();
    resetOurs();
    state.ResumeTiming();
    auto t = Clock::now();
    ours();
    bestOurs = std::min(bestOurs, msSince(t));
    state.PauseTiming();
    resetPeer();
    state.ResumeTiming();
    t = Clock::now();
    peer();
    bestPeer = std::min(bestPeer, msSince(t));
  }
  state.counters["ours_ms"] = bestOurs;
  state.counters["gtk_ms"] = bestPeer;
  state.counters["ratio"] = bestOurs / bestPeer;
}

struct Editors {
  TextEditorRef ours = newTextEditor(largeText());
  GtkPeer peer;
  void reset() { setEditorText(*ours, largeText()); }
};

// One pair of editors serves the typing, deleting, pasting, searching and undo benchmarks. Each
// inherits whatever the previous one left, so it must put back the texts it uses before it relies
// on them.
Editors& editors() {
  static Editors e;
  return e;
}

constexpr int kMiddleLine = 50'000;

void BM_Type1000Characters(benchmark::State& state) {
  Editors& e = editors();
  const auto ours = [&] {
    // The last argument rises by 0.01 per character, against 2.0 per edit in the undo benchmark,
    // where each edit has to become a step of its own.
    for (int i = 0; i < 1000; ++i) typeEditorText(*e.ours, "x", 0.01 * i);
  };
  const auto peer = [&] {
    for (int i = 0; i < 1000; ++i) e.peer.typeAtCursor("x", 1);
  };
  const auto resetOurs = [&] {
    e.reset();
    setCaret(*e.ours, textPos(kMiddleLine, 10), false);
  };
  const auto resetPeer = [&] {
    e.peer.reset();
    e.peer.placeCursor(kMiddleLine, 10);
  };
  // One untimed run of each side lets the complete texts be compared. The edits it leaves behind
  // do no harm, because every timed run starts with a reset.
  resetOurs();
  ours();
  resetPeer();
  peer();
  checkOrExit(editorText(*e.ours) == e.peer.text(), "typing");
  timeInTurns(state, resetOurs, ours, resetPeer, peer);
}
BENCHMARK(BM_Type1000Characters)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Backspace1000(benchmark::State& state) {
  Editors& e = editors();
  const auto ours = [&] {
    // Starting at column 10, the first ten deletes empty the line up to the caret and the eleventh
    // removes the line break before it, so the run also measures joining lines.
    for (int i = 0; i < 1000; ++i) editorBackspace(*e.ours, false, 0.01 * i);
  };
  const auto peer = [&] {
    for (int i = 0; i < 1000; ++i) e.peer.backspace();
  };
  const auto resetOurs = [&] {
    e.reset();
    setCaret(*e.ours, textPos(kMiddleLine, 10), false);
  };
  const auto resetPeer = [&] {
    e.peer.reset();
    e.peer.placeCursor(kMiddleLine, 10);
  };
  resetOurs();
  ours();
  resetPeer();
  peer();
  checkOrExit(editorText(*e.ours) == e.peer.text(), "backspace");
  timeInTurns(state, resetOurs, ours, resetPeer, peer);
}
BENCHMARK(BM_Backspace1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Paste1MB(benchmark::State& state) {
  Editors& e = editors();
  const std::string& clip = pasteText();
  // The paste takes the same path as typing, with the whole clip in a single call.
  const auto ours = [&] { typeEditorText(*e.ours, clip, 0); };
  const auto peer = [&] { e.peer.typeAtCursor(clip.data(), static_cast<int>(clip.size())); };
  const auto resetOurs = [&] {
    e.reset();
    setCaret(*e.ours, textPos(kMiddleLine, 10), false);
  };
  const auto resetPeer = [&] {
    e.peer.reset();
    e.peer.placeCursor(kMiddleLine, 10);
  };
  resetOurs();
  ours();
  resetPeer();
  peer();
  checkOrExit(editorText(*e.ours) == e.peer.text(), "paste");
  timeInTurns(state, resetOurs, ours, resetPeer, peer);
}
BENCHMARK(BM_Paste1MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Find100Forwards(benchmark::State& state) {
  Editors& e = editors();
  std::int64_t oursLine = 0;
  int peerLine = 0;
  const auto ours = [&] {
    for (int i = 0; i < 100; ++i) findInEditor(*e.ours, "NEEDLE", false);
    oursLine = e.ours->caret.line;
  };
  const auto peer = [&] {
    for (int i = 0; i < 100; ++i) peerLine = e.peer.findForward("NEEDLE");
  };
  // Searching leaves the text alone, so moving the caret back is enough and the texts are loaded
  // just once below. Without the move, the next run would start behind the last match and have to
  // wrap.
  const auto resetOurs = [&] { setCaret(*e.ours, textPos(0, 0), false); };
  const auto resetPeer = [&] { e.peer.placeCursor(0, 0); };
  e.reset();
  e.peer.reset();
  resetOurs();
  ours();
  resetPeer();
  peer();
  checkOrExit(oursLine == peerLine && oursLine == 99'500, "search");
  timeInTurns(state, resetOurs, ours, resetPeer, peer);
}
BENCHMARK(BM_Find100Forwards)->Unit(benchmark::kMillisecond)->Iterations(5);

std::size_t heapInUse() { return mallinfo2().uordblks; }

// 300 separate one-character edits spread over the text, then undone and redone.
void BM_UndoRedo300(benchmark::State& state) {
  Editors& e = editors();
  double undoMs = 1e30, redoMs = 1e30;
  double addedMb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.reset();
    malloc_trim(0);
    const std::size_t before = heapInUse();
    for (int i = 0; i < 300; ++i) {
      // The largest product is 299 * 331 = 98,969, so the remainder never wraps and each edit
      // lands on a line of its own.
      setCaret(*e.ours, textPos(i * 331 % 100'000, 5), false);
      typeEditorText(*e.ours, "7", 2.0 * i);
    }
    // Taking the smaller value as the subtrahend keeps the unsigned difference from wrapping round
    // when the heap has shrunk; the result is then 0.
    addedMb = static_cast<double>(heapInUse() - std::min(heapInUse(), before)) / (1 << 20);
    state.ResumeTiming();
    auto t = Clock::now();
    for (int i = 0; i < 300; ++i) editorUndo(*e.ours);
    undoMs = std::min(undoMs, msSince(t));
    t = Clock::now();
    for (int i = 0; i < 300; ++i) editorRedo(*e.ours);
    redoMs = std::min(redoMs, msSince(t));
  }
  checkOrExit(e.ours->lines[331][5] == '7' && e.ours->undoStack.size() == 300, "undo");
  state.counters["undo300_ms"] = undoMs;
  state.counters["redo300_ms"] = redoMs;
  state.counters["history_MB"] = addedMb;
}
BENCHMARK(BM_UndoRedo300)->Unit(benchmark::kMillisecond)->Iterations(3);

// The widget's frame, from the frame's start to the renderer's flush, scrolled to the middle
// of the text with the caret there and a colourer on every line; against the same frame on a
// text of 100 lines.
void BM_WidgetFrame(benchmark::State& state) {
  // The GL context has to exist before the renderer, atlas textures and framebuffer below are
  // created.
  bench::startOffscreenGl();
  auto window = std::make_shared<OsWindow>();
  window->width = 1280;
  window->height = 900;
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const UiContextRef ctx =
      newUiContext(window, newRenderer2D(), loadGlyphAtlas(font, gpuAtlasTextureMaker()),
                   loadGlyphAtlas(font, gpuAtlasTextureMaker()));
  const GpuFramebuffer target = newGpuFramebuffer(1280, 900, false, 1, tfRGBA8, false);
  const TextColorizer colorizer = [](std::string_view line) {
    std::vector<TextSpan> spans;
    if (line.size() > 2) spans.push_back({0, 2, Color{0.1f, 0.3f, 0.8f, 1}});
    return spans;
  };
  const std::string small = largeText().substr(0, 50 * 100 - 1);
  double best[2] = {1e30, 1e30}, bestWidget[2] = {1e30, 1e30};
  for (int which = 0; which < 2; ++which) {
    const TextEditorRef editor = newTextEditor(which == 0 ? largeText() : small);
    const std::int64_t middle = static_cast<std::int64_t>(editor->lines.size()) / 2;
    setCaret(*editor, textPos(middle, 4), false);
    // The focus id must be made from the same name that the widget call below receives, or the
    // focus would belong to another widget.
    ctx->focusId = widgetId(*ctx, "pp");
    const auto frame = [&] {
      renderTo(target, clearOp(1, 1, 1, 1, false));
      // The clock starts after the target is cleared and is read again before the frame ends and
      // the GPU is waited for, so the figure is CPU time up to the flush. Waiting at the end keeps
      // one frame's GPU work from running into the next.
      const auto t0 = Clock::now();
      beginUiFrame(*ctx, 1.0 / 60);
      const auto t1 = Clock::now();
      textEditorWidget(*ctx, "pp", editor, UiRect{0, 0, 1280, 900}, *ctx->regularAtlas, colorizer,
                       13, true, false, false);
      bestWidget[which] = std::min(bestWidget[which], msSince(t1));
      flushRenderer2D(*ctx->renderer);
      const double ms = msSince(t0);
      endUiFrame(*ctx);
      gpuFinish();
      endRenderTo(nullptr);
      return ms;
    };
    for (int i = 0; i < 3; ++i) frame();  // measures every line once, fills the atlas
    for (int i = 0; i < 50; ++i) best[which] = std::min(best[which], frame());
  }
  // The frames were already measured above. This loop only satisfies the library, which expects
  // the state to be iterated, so the counters carry the results.
  for (auto _ : state) benchmark::DoNotOptimize(best[0]);
  state.counters["frame_ms_5MB"] = best[0];
  state.counters["frame_ms_100_lines"] = best[1];
  state.counters["widget_ms_5MB"] = bestWidget[0];
  state.counters["widget_ms_100_lines"] = bestWidget[1];
}
BENCHMARK(BM_WidgetFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
