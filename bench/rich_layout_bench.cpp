// Rich-text layout with the glyph-atlas metrics of DejaVu Sans at 14 px and a width of 700, and
// the Markdown-to-rich-text conversion against libcmark-gfm's parse alone. No program that runs
// here lays out this model, so the goals are budgets (Release build):
//   - a 20 kB note at most 2 ms, a 100 kB note at most 10 ms, growing linearly (x_20k, the
//     100 kB time over five times the 20 kB time, near 1);
//   - a 100 kB unbroken word at most 10 ms;
//   - richHitTest, richCaretRect and richCaretVertical on the 100 kB layout at most 0.2 ms;
//   - richDocFromMarkdown of the 10 MB notes document at most 3 times cmark-gfm's parse
//     (x_cmark; ours parses and converts, the peer only parses).
// Before timing, the same document laid out twice must give equal layouts. Times are the best
// of the iterations in the CPU time of the working thread.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <time.h>

#include <array>
#include <functional>
#include <string>

#include "fonts/atlas/glyph_atlas.h"
#include "markdown_documents.h"
#include "richtext/layout/layout.h"

namespace {

using namespace torlen;

double threadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Runs every work once per iteration; the best time of each.
std::vector<double> bestOf(benchmark::State& state,
                           const std::vector<std::function<void()>>& works) {
  std::vector<double> best(works.size(), 1e30);
  for (auto _ : state) {
    for (std::size_t i = 0; i < works.size(); ++i) {
      const double t0 = threadMilliseconds();
      works[i]();
      best[i] = std::min(best[i], threadMilliseconds() - t0);
    }
  }
  return best;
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

// A note of about the given size with a 5 x 20 table and code.
std::string note(std::size_t bytes) {
  std::string table = "| a | b | c | d | e |\n|---|---|:-:|--:|---|\n";
  for (int r = 0; r < 20; ++r) table += "| one | *two* | `three` | 4 | five six |\n";
  std::string text = table + "\n```cpp\nint main() {\n\treturn 0;\n}\n```\n\n";
  return text + bench::notesDocument(bytes - text.size());
}

RichLayout layOut(const RichDoc& doc) {
  RichLayout out;
  layoutRichText(doc, metrics(), 700, {}, out);
  return out;
}

bool sameLayouts(const RichLayout& a, const RichLayout& b) {
  if (a.lines.size() != b.lines.size() || a.height != b.height) return false;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const RichLine& p = a.lines[i];
    const RichLine& q = b.lines[i];
    if (p.y != q.y || p.height != q.height || p.items.size() != q.items.size() ||
        p.carets.size() != q.carets.size())
      return false;
    for (std::size_t k = 0; k < p.items.size(); ++k)
      if (p.items[k].x != q.items[k].x || p.items[k].w != q.items[k].w ||
          p.items[k].text != q.items[k].text)
        return false;
    for (std::size_t k = 0; k < p.carets.size(); ++k)
      if (p.carets[k].stops != q.carets[k].stops) return false;
  }
  return true;
}

bool checked(benchmark::State& state, const RichDoc& doc) {
  if (sameLayouts(layOut(doc), layOut(doc))) return true;
  state.SkipWithError("the same document laid out twice gave different layouts");
  return false;
}

void BM_Note(benchmark::State& state) {
  static const RichDocRef small = richDocFromMarkdown(note(20 << 10));
  static const RichDocRef large = richDocFromMarkdown(note(100 << 10));
  if (!checked(state, *small) || !checked(state, *large)) return;
  const std::vector<double> ms =
      bestOf(state, {[] { benchmark::DoNotOptimize(layOut(*small).height); },
                     [] { benchmark::DoNotOptimize(layOut(*large).height); }});
  state.counters["ms_20k"] = ms[0];
  state.counters["ms_100k"] = ms[1];
  state.counters["x_20k"] = ms[1] / (5 * ms[0]);
}

void BM_LongWord(benchmark::State& state) {
  static const RichDocRef doc = richDocFromMarkdown(std::string(100 << 10, 'x'));
  if (!checked(state, *doc)) return;
  state.counters["ms"] =
      bestOf(state, {[] { benchmark::DoNotOptimize(layOut(*doc).height); }})[0];
}

void BM_HitTesting(benchmark::State& state) {
  static const RichDocRef doc = richDocFromMarkdown(note(100 << 10));
  static const RichLayout layout = layOut(*doc);
  const std::vector<RichLine>& lines = layout.lines;
  // Points and positions spread over the layout, down to its last line.
  const int n = 50;
  std::vector<RichPos> positions;
  for (int i = 1; i <= n; ++i)
    positions.push_back(richHitTest(lines, 300, layout.height * i / n - 1));
  const std::vector<double> ms = bestOf(
      state, {[&] {
                for (int i = 1; i <= n; ++i)
                  benchmark::DoNotOptimize(richHitTest(lines, 300, layout.height * i / n - 1));
              },
              [&] {
                for (const RichPos& p : positions)
                  benchmark::DoNotOptimize(richCaretRect(lines, p).x);
              },
              [&] {
                for (const RichPos& p : positions)
                  benchmark::DoNotOptimize(richCaretVertical(lines, p, 300, true).first);
              }});
  state.counters["hit_ms"] = ms[0] / n;
  state.counters["caret_ms"] = ms[1] / n;
  state.counters["vertical_ms"] = ms[2] / n;
}

void BM_FromMarkdown(benchmark::State& state) {
  static const std::string text = bench::notesDocument(10 << 20);
  double ours = 1e30, peer = 1e30;
  for (auto _ : state) {
    double t0 = threadMilliseconds();
    { benchmark::DoNotOptimize(richDocFromMarkdown(text)->blocks.size()); }
    ours = std::min(ours, threadMilliseconds() - t0);
    t0 = threadMilliseconds();
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
    for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* root = cmark_parser_finish(parser);
    cmark_node_free(root);
    cmark_parser_free(parser);
    peer = std::min(peer, threadMilliseconds() - t0);
  }
  state.counters["torlen_ms"] = ours;
  state.counters["cmark_ms"] = peer;
  state.counters["x_cmark"] = ours / peer;
}

BENCHMARK(BM_Note)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LongWord)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HitTesting)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FromMarkdown)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
