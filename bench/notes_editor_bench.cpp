// The Project Notes editor on a private Xvfb with Mesa's software OpenGL (`make bench` starts
// one), drawn as the Project Notes window draws it. No program here edits rich text in a frame
// like this one, so the goals are budgets, for the Release build:
// - one frame of the editor with nothing typed, on a 20 kB note (headings, lists, a 5 x 20
//   table, code and three pictures): at most 4 ms of CPU;
// - a typed character on the same note, with the edit, the commit (embedLocalImages and the
//   Markdown writer), the new layout and the drawing: at most 12 ms;
// - both grow linearly with the note: each is also measured on a 100 kB note (x_20k is the
//   ratio), where the keystroke keeps to the same 12 ms.
// The figures are the best of the iterations, in the CPU time of the thread spent in
// notesEditor. Before timing, the typed character must be in the project's notes and the
// pictures must be on screen.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/program.h"
#include "bench_window.h"
#include "document/document.h"
#include "document/sheets.h"
#include "gpu/gpu.h"
#include "imaging/png/png.h"
#include "markdown_documents.h"
#include "platform/platform.h"
#include "paperwork/notes/notes.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {
namespace {

[[noreturn]] void notesBenchFail(const char* what) {
  std::fprintf(stderr, "notes editor bench: %s\n", what);
  std::exit(1);
}

// A picture of one colour, as the project stores it.
Bytes picturePng(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image;
  image.width = 240;
  image.height = 140;
  image.channels = 3;
  for (std::int64_t i = 0; i < image.width * image.height; ++i)
    image.pixels.insert(image.pixels.end(), {r, g, b});
  return encodePng(image, true);
}

// The notes of about the given size: a 5 x 20 table and three embedded pictures in the first
// screenful, then the shared notes document (headings, lists, quotes, tables and code).
std::string benchNotes(std::size_t bytes) {
  std::string head = "# Job notes\n\nThe stock and its pictures:\n\n";
  for (int i = 1; i <= 3; ++i)
    head += "![picture " + std::to_string(i) + "](embedded:picture-" + std::to_string(i) + ".png) ";
  head += "\n\n| Part | Tool | Depth | Passes | Note |\n|---|---|--:|--:|---|\n";
  for (int r = 0; r < 20; ++r)
    head += "| part " + std::to_string(r) + " | 6 mm end mill | " + std::to_string(r + 2) +
            " mm | " + std::to_string(r % 4 + 1) + " | *check the clamps* |\n";
  head += "\n```gcode\nG0 X0 Y0\nG1 Z-1 F200\n```\n\n";
  return head + bench::notesDocument(bytes > head.size() ? bytes - head.size() : 0);
}

using NotesBenchApp = bench::BenchProgram;

NotesBenchApp& benchApp() {
  static NotesBenchApp held = bench::startBenchProgram("notes", 960, 760);
  return held;
}

// A new project with the notes, the editor focused with its caret in the first paragraph of
// plain words.
void loadNotes(NotesBenchApp& b, std::size_t bytes) {
  AppState& app = *b.app;
  app.doc = newDocument();
  app.doc->notes = benchNotes(bytes);
  const std::uint8_t colours[3][3] = {{200, 40, 40}, {40, 160, 60}, {40, 80, 200}};
  for (int i = 0; i < 3; ++i)
    app.doc->noteFiles.push_back({"picture-" + std::to_string(i + 1) + ".png",
                                  picturePng(colours[i][0], colours[i][1], colours[i][2])});
  app.projectNotes = ProjectNotesState{};
  ensureNotesDoc(app);
  app.projectNotes.focusRequest = true;
}

const UiRect kEditorRect{70, 100, 820, 560};

// One UI frame of the editor; the CPU time of notesEditor alone.
double notesFrame(NotesBenchApp& b) {
  UiContext& ui = *b.app->ui;
  bench::beginBenchWindowFrame(*b.window, 1);
  beginUiFrame(ui, 1.0 / 60);
  const double t0 = bench::threadCpuMs();
  notesEditor(*b.app, kEditorRect);
  const double t1 = bench::threadCpuMs();
  endUiFrame(ui);
  presentWindow(*b.window);
  return t1 - t0;
}

void caretInPlainText(RichEditor& ed) {
  for (std::size_t i = 0; i < ed.doc->blocks.size(); ++i) {
    const RichBlock& block = *ed.doc->blocks[i];
    if (i > 8 && block.kind == RichBlockKind::rbParagraph && block.listPath.empty() &&
        block.quoteDepth == 0 && block.text.size() > 20) {
      setRichCaret(ed, richPos(static_cast<std::int64_t>(i), 6), false);
      return;
    }
  }
  notesBenchFail("no paragraph for the caret");
}

std::map<std::pair<std::string, std::int64_t>, double>& times() {
  static std::map<std::pair<std::string, std::int64_t>, double> t;
  return t;
}

void report(benchmark::State& state, const std::string& name, double best) {
  const std::int64_t bytes = state.range(0);
  times()[{name, bytes}] = best;
  state.counters["torlen_ms"] = best;
  const auto small = times().find({name, 20 << 10});
  if (bytes != (20 << 10) && small != times().end()) state.counters["x_20k"] = best / small->second;
}

void BM_NotesFrameIdle(benchmark::State& state) {
  NotesBenchApp& b = benchApp();
  loadNotes(b, static_cast<std::size_t>(state.range(0)));
  // The pictures fill in over the first frames.
  for (int i = 0; i < 30; ++i) notesFrame(b);
  if (b.app->projectNotes.textures.size() < 3 || b.app->projectNotes.layout->lines.empty()) {
    state.SkipWithError("the notes and their pictures were not drawn");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const double ms = notesFrame(b);
    best = std::min(best, ms);
    state.SetIterationTime(ms / 1000);
  }
  report(state, "idle", best);
}
BENCHMARK(BM_NotesFrameIdle)
    ->Arg(20 << 10)
    ->Arg(100 << 10)
    ->UseManualTime()
    ->Iterations(40)  // a frame on llvmpipe takes far longer than the time measured in it
    ->Unit(benchmark::kMillisecond);

void BM_NotesKeystroke(benchmark::State& state) {
  NotesBenchApp& b = benchApp();
  loadNotes(b, static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < 30; ++i) notesFrame(b);
  caretInPlainText(*b.app->projectNotes.editor);
  // The first commit writes the notes as the editor writes Markdown.
  typeRichText(*b.app->projectNotes.editor, "q");
  notesFrame(b);
  {
    const std::string before = b.app->doc->notes;
    typeRichText(*b.app->projectNotes.editor, "q");
    notesFrame(b);
    if (b.app->doc->notes.size() != before.size() + 1 ||
        b.app->doc->notes.find('q') == std::string::npos) {
      state.SkipWithError("the typed character is not in the project's notes");
      return;
    }
  }
  double best = 1e30;
  for (auto _ : state) {
    // Each character starts a run of typing of its own, as after a click: the edit keeps its
    // undo step.
    resetPendingStyle(*b.app->projectNotes.editor);
    const double t0 = bench::threadCpuMs();
    typeRichText(*b.app->projectNotes.editor, "q");
    const double edit = bench::threadCpuMs() - t0;
    const double ms = edit + notesFrame(b);
    best = std::min(best, ms);
    state.SetIterationTime(ms / 1000);
  }
  report(state, "keystroke", best);
}
BENCHMARK(BM_NotesKeystroke)
    ->Arg(20 << 10)
    ->Arg(100 << 10)
    ->UseManualTime()
    ->Iterations(40)  // a frame on llvmpipe takes far longer than the time measured in it
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
