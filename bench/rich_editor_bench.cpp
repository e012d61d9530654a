// The rich-text editor's keys as the notes editor runs them on each key: the edit, then
// finishRichEdit, richEditorMarkdown and layoutRichText with the glyph-atlas metrics of DejaVu
// Sans at 14 px and a width of 700, through the layout and Markdown caches that the frames before
// the key left. No program that runs here edits this model, so the goals are budgets for the
// Release build on a 100 kB note: a keystroke, a Backspace and an Enter that splits a block at most
// 12 ms each; pasting 100 kB of Markdown at most 50 ms; select all and selectedRichMarkdown at most
// 10 ms. Each is also measured on a 20 kB note (x_20k is the ratio). The figures are the best of
// the iterations in the CPU time of the thread; before timing, the scripted keys must give the
// expected Markdown, and the layout and the Markdown through their caches must equal fresh ones.

#include <benchmark/benchmark.h>

#include <time.h>

#include <functional>
#include <map>

#include "fonts/atlas/glyph_atlas.h"
#include "markdown_documents.h"
#include "richtext/editor/editor.h"
#include "richtext/layout/layout.h"

namespace {

using namespace torlen;

double threadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

const RichMetrics& metrics() {
  static const RichMetrics m = [] {
    const std::string dir = std::string(TORLEN_SOURCE_DIR) + "/assets/assets/fonts/";
    std::array<GlyphAtlasPtr, 5> fonts;
    const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"};
    for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i] = loadGlyphAtlas(dir + files[i], {});
    RichMetrics out;
    out.widthOf = [fonts](std::string_view text, std::uint8_t font, double size) {
      return measureText(*fonts[font], text, size);
    };
    out.ascentOf = [fonts](std::uint8_t font, double size) {
      return fontAscent(*fonts[font], size);
    };
    out.descentOf = [fonts](std::uint8_t font, double size) {
      return -fontDescent(*fonts[font], size);
    };
    out.imageSizeOf = [](std::string_view) { return std::pair<double, double>{0, 0}; };
    out.fontSize = 14;
    return out;
  }();
  return m;
}

RichLayout layOut(const RichDoc& doc, RichLayoutCache* cache) {
  RichLayout layout;
  layoutRichText(doc, metrics(), 700, {}, layout, cache);
  return layout;
}

// What the notes editor does after each key: the stored Markdown and a new layout, through the
// caches that the commit and the frame before left, the new layout taking over that frame's.
std::size_t afterKey(RichEditor& ed, RichLayoutCache& cache, RichMarkdownCache& written,
                     RichLayout& shown) {
  const std::string markdown = richEditorMarkdown(ed, &written);
  layoutRichText(*ed.doc, metrics(), 700, {}, shown, &cache);
  return markdown.size() + shown.lines.size();
}

bool sameLines(const RichLayout& a, const RichLayout& b) {
  if (a.lines.size() != b.lines.size() || a.height != b.height) return false;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const RichLine& p = a.lines[i];
    const RichLine& q = b.lines[i];
    if (p.y != q.y || p.height != q.height || p.block != q.block ||
        p.items.size() != q.items.size() || p.carets.size() != q.carets.size())
      return false;
    for (std::size_t k = 0; k < p.items.size(); ++k)
      if (p.items[k].x != q.items[k].x || p.items[k].y != q.items[k].y ||
          p.items[k].w != q.items[k].w || p.items[k].text != q.items[k].text)
        return false;
    for (std::size_t k = 0; k < p.carets.size(); ++k)
      if (p.carets[k].pos != q.carets[k].pos || p.carets[k].stops != q.carets[k].stops)
        return false;
  }
  return true;
}

std::map<std::pair<std::string, std::int64_t>, double>& times() {
  static std::map<std::pair<std::string, std::int64_t>, double> t;
  return t;
}

// Times one operation on a fresh editor per iteration (made before the timing).
void timeKey(benchmark::State& state, const std::string& name,
             const std::function<void(RichEditor&)>& prepare,
             const std::function<void(RichEditor&)>& key) {
  const std::int64_t bytes = state.range(0);
  const std::string text = bench::notesDocument(static_cast<std::size_t>(bytes));
  {
    RichEditorRef ed = newRichEditor(text);
    prepare(*ed);
    RichLayoutCache cache;
    RichMarkdownCache written;
    layOut(*ed->doc, &cache);
    RichLayout shown = layOut(*ed->doc, &cache);
    richEditorMarkdown(*ed, &written);
    key(*ed);
    layoutRichText(*ed->doc, metrics(), 700, {}, shown, &cache);
    if (!sameLines(shown, layOut(*ed->doc, nullptr))) {
      state.SkipWithError("the layout through the cache differs from a fresh one");
      return;
    }
    if (richEditorMarkdown(*ed, &written) != richEditorMarkdown(*ed)) {
      state.SkipWithError("the Markdown through the cache differs from a fresh writing");
      return;
    }
  }
  double best = 1e30;
  for (auto _ : state) {
    RichEditorRef ed = newRichEditor(text);
    prepare(*ed);
    RichLayoutCache cache;
    RichMarkdownCache written;
    layOut(*ed->doc, &cache);  // the frames before the key, at the same width
    RichLayout shown = layOut(*ed->doc, &cache);
    richEditorMarkdown(*ed, &written);  // the commit before
    const double t0 = threadMilliseconds();
    key(*ed);
    benchmark::DoNotOptimize(afterKey(*ed, cache, written, shown));
    best = std::min(best, threadMilliseconds() - t0);
  }
  times()[{name, bytes}] = best;
  state.counters["torlen_ms"] = best;
  const auto small = times().find({name, 20 << 10});
  if (bytes != (20 << 10) && small != times().end()) state.counters["x_20k"] = best / small->second;
}

// The middle of the first paragraph of the note.
void caretInText(RichEditor& ed) {
  for (std::size_t b = 0; b < ed.doc->blocks.size(); ++b) {
    const RichBlock& block = *ed.doc->blocks[b];
    if (block.kind == RichBlockKind::rbParagraph && block.text.size() > 8) {
      setRichCaret(ed, richPos(static_cast<std::int64_t>(b), 4), false);
      return;
    }
  }
}

bool keysChecked(benchmark::State& state) {
  RichEditorRef ed = newRichEditor("ab\n");
  setRichCaret(*ed, richPos(0, 1), false);
  for (const char* key : {"*", "x", "*"}) typeRichText(*ed, key);
  richEnter(*ed);
  richBackspace(*ed);
  typeRichText(*ed, "!");
  if (richEditorMarkdown(*ed) == "a<em>x!</em>b\n") return true;
  state.SkipWithError("the scripted keys gave other Markdown");
  return false;
}

void BM_Keystroke(benchmark::State& state) {
  if (!keysChecked(state)) return;
  timeKey(state, "keystroke", caretInText, [](RichEditor& ed) { typeRichText(ed, "x"); });
}

void BM_Backspace(benchmark::State& state) {
  timeKey(state, "backspace", caretInText, [](RichEditor& ed) { richBackspace(ed); });
}

void BM_EnterSplits(benchmark::State& state) {
  timeKey(state, "enter", caretInText, [](RichEditor& ed) { richEnter(ed); });
}

void BM_Paste(benchmark::State& state) {
  static const std::string pasted = bench::notesDocument(100 << 10);
  timeKey(state, "paste", caretInText, [](RichEditor& ed) { pasteRichMarkdown(ed, pasted); });
}

void BM_SelectAllCopy(benchmark::State& state) {
  const std::int64_t bytes = state.range(0);
  RichEditorRef ed = newRichEditor(bench::notesDocument(static_cast<std::size_t>(bytes)));
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = threadMilliseconds();
    selectAllRich(*ed);
    benchmark::DoNotOptimize(selectedRichMarkdown(*ed).size());
    best = std::min(best, threadMilliseconds() - t0);
  }
  times()[{"copy", bytes}] = best;
  state.counters["torlen_ms"] = best;
  const auto small = times().find({"copy", 20 << 10});
  if (bytes != (20 << 10) && small != times().end()) state.counters["x_20k"] = best / small->second;
}

BENCHMARK(BM_Keystroke)->Arg(20 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backspace)->Arg(20 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterSplits)->Arg(20 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->Arg(20 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllCopy)->Arg(20 << 10)->Arg(100 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
