// The rich-text writer and editor. The writer is measured against libcmark-gfm 0.29's
// cmark_render_commonmark, each on its own tree of the 10 MB notes-like document, both trees
// built before the timing; before timing, cmark-gfm must read our output with the same count of
// block nodes of each kind as its own output (lists
// and quotes apart, which the flat model joins where they follow each other). On notes of 100 kB
// and 1 MB: richEditorMarkdown, pushRichUndo and finishRichEdit. Each figure is the best of the
// iterations in the CPU time of the thread. Goals: x_cmark at most 2.0; at 100 kB
// richEditorMarkdown at most 3 ms, pushRichUndo at most 1 ms, finishRichEdit at most 0.3 ms; each
// about 10 times longer at 1 MB (x_100k), as linear work grows.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "markdown_documents.h"
#include "richtext/editor/editor.h"

namespace {

using namespace torlen;

double threadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double bestOf(benchmark::State& state, const std::function<void()>& f) {
  double best = 1e30;
  for (auto _ : state) {
    const double t0 = threadMilliseconds();
    f();
    best = std::min(best, threadMilliseconds() - t0);
  }
  return best;
}

struct CmarkTree {
  cmark_parser* parser = nullptr;
  cmark_node* root = nullptr;
  explicit CmarkTree(const std::string& text) {
    cmark_gfm_core_extensions_ensure_registered();
    parser = cmark_parser_new(CMARK_OPT_UNSAFE);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, text.data(), text.size());
    root = cmark_parser_finish(parser);
  }
  ~CmarkTree() {
    cmark_node_free(root);
    cmark_parser_free(parser);
  }
  std::string commonmark() const {
    char* out = cmark_render_commonmark(root, CMARK_OPT_UNSAFE, 0);
    std::string text(out);
    free(out);
    return text;
  }
  // Block nodes by kind; cmark-gfm names header rows and task items apart.
  std::map<std::string, int> blockCounts() const {
    std::map<std::string, int> counts;
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
      if (ev != CMARK_EVENT_ENTER) continue;
      std::string type = cmark_node_get_type_string(cmark_iter_get_node(iter));
      static const std::set<std::string> blocks = {
          "document",  "block_quote",  "list",       "item",          "tasklist",
          "paragraph", "heading",      "code_block", "html_block",    "table",
          "table_row", "table_header", "table_cell", "thematic_break"};
      if (!blocks.count(type)) continue;
      if (type == "table_header") type = "table_row";
      if (type == "tasklist") type = "item";
      ++counts[type];
    }
    cmark_iter_free(iter);
    return counts;
  }
};

const std::string& tenMegabytes() {
  static const std::string text = bench::notesDocument(10 << 20);
  return text;
}

void BM_WriterAgainstCmark(benchmark::State& state) {
  const std::string& text = tenMegabytes();
  const RichDocRef doc = richDocFromMarkdown(text);
  const CmarkTree tree(text);
  const std::string ours = richDocToMarkdown(*doc);
  // The flat model keeps no bounds between lists, or quotes, that follow each other: they come
  // back as one, where cmark-gfm's renderer parts lists with an HTML comment block. Only the
  // other kinds are counted.
  auto ourCounts = CmarkTree(ours).blockCounts();
  auto theirCounts = CmarkTree(tree.commonmark()).blockCounts();
  for (auto* counts : {&ourCounts, &theirCounts}) {
    counts->erase("list");
    counts->erase("block_quote");
    counts->erase("html_block");
  }
  if (ourCounts != theirCounts) {
    for (const auto& [kind, count] : theirCounts)
      std::fprintf(stderr, "%s: ours %d, cmark-gfm's %d\n", kind.c_str(),
                   ourCounts.count(kind) ? ourCounts.at(kind) : 0, count);
    state.SkipWithError("cmark-gfm reads our output with other counts of blocks");
    return;
  }
  double oursMs = 1e30, peerMs = 1e30;
  for (auto _ : state) {
    double t0 = threadMilliseconds();
    benchmark::DoNotOptimize(richDocToMarkdown(*doc).size());
    oursMs = std::min(oursMs, threadMilliseconds() - t0);
    // cmark-gfm's table renderer keeps state in the tree it wrote, so each turn renders a fresh
    // tree, built before the timing.
    const CmarkTree fresh(text);
    t0 = threadMilliseconds();
    char* out = cmark_render_commonmark(fresh.root, CMARK_OPT_UNSAFE, 0);
    benchmark::DoNotOptimize(out[0]);
    free(out);
    peerMs = std::min(peerMs, threadMilliseconds() - t0);
  }
  state.counters["torlen_ms"] = oursMs;
  state.counters["cmark_ms"] = peerMs;
  state.counters["x_cmark"] = oursMs / peerMs;
}
BENCHMARK(BM_WriterAgainstCmark)->Unit(benchmark::kMillisecond)->Iterations(5);

// Milliseconds of one editor operation on a note of the given size, by name.
std::map<std::pair<std::string, std::size_t>, double>& editorTimes() {
  static std::map<std::pair<std::string, std::size_t>, double> times;
  return times;
}

void reportEditor(benchmark::State& state, const std::string& name, std::size_t bytes, double ms) {
  editorTimes()[{name, bytes}] = ms;
  state.counters["torlen_ms"] = ms;
  auto small = editorTimes().find({name, 100 << 10});
  if (bytes != (100u << 10) && small != editorTimes().end())
    state.counters["x_100k"] = ms / small->second;
}

void BM_EditorMarkdown(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const RichEditorRef ed = newRichEditor(bench::notesDocument(bytes));
  if (richDocToMarkdown(*richDocFromMarkdown(richEditorMarkdown(*ed))) != richEditorMarkdown(*ed)) {
    state.SkipWithError("the note does not write back the same");
    return;
  }
  reportEditor(state, "markdown", bytes,
               bestOf(state, [&] { benchmark::DoNotOptimize(richEditorMarkdown(*ed).size()); }));
}

void BM_PushUndo(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const RichEditorRef ed = newRichEditor(bench::notesDocument(bytes));
  reportEditor(state, "pushRichUndo", bytes, bestOf(state, [&] {
                 pushRichUndo(*ed, RichEditKind::ekOther);
                 if (ed->undo.size() > 20) {
                   ed->undoBytes -= ed->undo.front().bytes;
                   ed->undo.erase(ed->undo.begin());
                 }
               }));
}

void BM_FinishEdit(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const RichEditorRef ed = newRichEditor(bench::notesDocument(bytes));
  reportEditor(state, "finishRichEdit", bytes, bestOf(state, [&] {
                 insertRichText(*ed, "x", 0, 0);
                 finishRichEdit(*ed);
               }));
}

BENCHMARK(BM_EditorMarkdown)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushUndo)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinishEdit)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
