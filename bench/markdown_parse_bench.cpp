// Markdown parsing against libcmark-gfm 0.29 (table, strikethrough, tasklist and autolink
// attached): a 10 MB notes-like document, the 652 CommonMark examples one by one, and the
// pathological families at 100 kB and 1 MB. Each iteration times both parsers in turn, trees
// released inside the timing: torlen_ms, cmark_ms and their ratio x_cmark, the best of the
// iterations in the CPU time of the parsing thread, so that other work on the machine does not
// weigh in. Goals: x_cmark at most 2.0 on the document and 2.5 on the examples; each family at
// most 12 times longer at 1 MB than at 100 kB (x_100k) and under 1 s at 1 MB. cmark-gfm is
// given "reference expansion" at 100 kB only: it copies the link destination into every link,
// so its memory grows with the square of that input (250 MB at 100 kB, 25 GB at 1 MB).

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "markdown_documents.h"
#include "richtext/markdown/markdown.h"

namespace {

using namespace torlen;

double threadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double millisecondsOf(const std::function<void()>& f) {
  const double t0 = threadMilliseconds();
  f();
  return threadMilliseconds() - t0;
}

cmark_node* cmarkParse(const std::string& text, cmark_parser** parserOut) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"}) {
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  }
  cmark_parser_feed(parser, text.data(), text.size());
  *parserOut = parser;
  return cmark_parser_finish(parser);
}

void cmarkParseAndFree(const std::string& text) {
  cmark_parser* parser = nullptr;
  cmark_node* doc = cmarkParse(text, &parser);
  cmark_node_free(doc);
  cmark_parser_free(parser);
}

void oursParseAndFree(const std::string& text) {
  MdNodeRef root = parseMarkdown(text, true);
  benchmark::DoNotOptimize(root.get());
}

// Node counts by kind name, text left out (cmark-gfm need not merge adjacent texts).
std::map<std::string, int> ourCounts(const MdNode& root) {
  static const char* const names[] = {
      "document",       "block_quote", "list",       "item",       "paragraph", "heading",
      "thematic_break", "code_block",  "html_block", "table",      "table_row", "table_cell",
      "text",           "softbreak",   "linebreak",  "code",       "emph",      "strong",
      "strikethrough",  "link",        "image",      "html_inline"};
  std::map<std::string, int> counts;
  std::vector<const MdNode*> stack{&root};
  while (!stack.empty()) {
    const MdNode* n = stack.back();
    stack.pop_back();
    if (n->kind != MdNodeKind::mdText) ++counts[names[static_cast<int>(n->kind)]];
    for (const MdNode* c = n->firstChild.get(); c; c = c->next.get()) stack.push_back(c);
  }
  return counts;
}

std::map<std::string, int> cmarkCounts(const std::string& text) {
  cmark_parser* parser = nullptr;
  cmark_node* doc = cmarkParse(text, &parser);
  std::map<std::string, int> counts;
  cmark_iter* iter = cmark_iter_new(doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
    if (ev != CMARK_EVENT_ENTER) continue;
    std::string type = cmark_node_get_type_string(cmark_iter_get_node(iter));
    // cmark-gfm names header rows and task items apart.
    if (type == "table_header") type = "table_row";
    if (type == "tasklist") type = "item";
    if (type != "text") ++counts[type];
  }
  cmark_iter_free(iter);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return counts;
}

// Times both in turns; a peer of nullptr is not timed. Gives our best time.
double timeInTurns(benchmark::State& state, const std::function<void()>& ours,
                   const std::function<void()>& peer) {
  double oursMs = 1e30, peerMs = 1e30;
  for (auto _ : state) {
    oursMs = std::min(oursMs, millisecondsOf(ours));
    if (peer) peerMs = std::min(peerMs, millisecondsOf(peer));
  }
  state.counters["torlen_ms"] = oursMs;
  if (peer) {
    state.counters["cmark_ms"] = peerMs;
    state.counters["x_cmark"] = oursMs / peerMs;
  }
  return oursMs;
}

void BM_NotesDocument(benchmark::State& state) {
  static const std::string text = bench::notesDocument(10 << 20);
  static const bool same = ourCounts(*parseMarkdown(text, true)) == cmarkCounts(text);
  if (!same) {
    state.SkipWithError("the two trees differ in their counts of nodes by kind");
    return;
  }
  timeInTurns(
      state, [] { oursParseAndFree(text); }, [] { cmarkParseAndFree(text); });
}

std::vector<std::string> specExamples() {
  const char* dir = std::getenv("TORLEN_REFERENCE_DIR");
  const std::string path =
      (dir ? std::string(dir) : std::string(TORLEN_SOURCE_DIR) + "/tests/fixtures/markdown") +
      "/commonmark-0.31.2-examples.json";
  std::ifstream in(path);
  std::vector<std::string> out;
  if (!in) return out;
  for (const auto& e : nlohmann::json::parse(in))
    out.push_back(e.at("markdown").get<std::string>());
  return out;
}

void BM_SpecExamples(benchmark::State& state) {
  static const std::vector<std::string> examples = specExamples();
  if (examples.empty()) {
    state.SkipWithError("commonmark-0.31.2-examples.json not found (set TORLEN_REFERENCE_DIR)");
    return;
  }
  timeInTurns(
      state,
      [] {
        for (const auto& e : examples) oursParseAndFree(e);
      },
      [] {
        for (const auto& e : examples) cmarkParseAndFree(e);
      });
}

std::string repeat(std::string_view piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

// The families of cmark's pathological tests, each made at the given size.
std::string family(int which, std::size_t bytes) {
  switch (which) {
    case 0:
      return repeat("*a **a ", bytes / 2) + "b" + repeat(" a** a*", bytes / 2);
    case 1:
      return repeat("a_ ", bytes);
    case 2:
      return repeat("_a ", bytes);
    case 3:
      return "a**b" + repeat("c* ", bytes);
    case 4:
      return repeat("[ a_", bytes);
    case 5:
      return repeat("[ (](", bytes);
    case 6:
      return repeat("[", bytes / 2) + "a" + repeat("]", bytes / 2);
    case 7:
      return repeat("[a](<b", bytes);
    case 8:
      return repeat("[a](b \"", bytes);
    case 9: {
      std::string s;
      for (int i = 1; s.size() < bytes; ++i)
        s += std::string(static_cast<std::size_t>(i), '`') + "a";
      return s;
    }
    case 10:
      return repeat("a <!--", bytes);
    case 11:
      return repeat("a <?", bytes);
    case 12:
      return repeat("a <!X", bytes);
    case 13:
      return repeat("a <![CDATA[", bytes);
    case 14:
      return repeat(std::string_view("a\0*", 3), bytes);
    case 15:
      return repeat(">", bytes) + repeat("\n", bytes / 10);
    case 16:
      return repeat("- ", bytes / 2) + "a" + repeat("\n", bytes);
    case 17: {
      const std::string url(bytes / 10, 'u');
      return "[a]: /" + url + "\n\n" + repeat("[a] ", bytes);
    }
    case 18: {
      const std::size_t columns = bytes / 40;
      return repeat("|a", columns * 2) + "|\n" + repeat("|-", columns * 2) + "|\n" +
             repeat("x\n", bytes / 2);
    }
    default:
      return repeat("(www.x_y", bytes);
  }
}

const char* const kFamilyNames[] = {"nested strong",
                                    "closers without openers",
                                    "openers without closers",
                                    "multiple of 3",
                                    "links and emphasis",
                                    "[ (](",
                                    "nested brackets",
                                    "[a](<b",
                                    "[a](b \"",
                                    "backtick runs",
                                    "<!--",
                                    "<?",
                                    "<!X",
                                    "<![CDATA[",
                                    "NUL bytes",
                                    "deep quotes",
                                    "deep list, blank lines",
                                    "reference expansion",
                                    "wide table, short rows",
                                    "(www.x_y"};

// Whether cmark-gfm grows quadratically on a family: timed at 4 kB and 16 kB, it takes over 8
// times longer at 16 kB (4 times is linear). It would take minutes at 1 MB, so it is timed only
// at those two sizes, which are reported.
struct PeerProbe {
  double small = 0, large = 0;
  bool quadratic() const { return large > 8 * small; }
};

PeerProbe probePeer(int which) {
  const std::string small = family(which, 4000), large = family(which, 16000);
  PeerProbe probe;
  probe.small = 1e30;
  for (int i = 0; i < 3; ++i) {
    probe.small = std::min(probe.small, millisecondsOf([&] { cmarkParseAndFree(small); }));
  }
  probe.large = millisecondsOf([&] { cmarkParseAndFree(large); });
  // A slow first run at the larger size is taken again before it counts as growth.
  if (probe.quadratic() && probe.large < 1000) {
    probe.large = std::min(probe.large, millisecondsOf([&] { cmarkParseAndFree(large); }));
  }
  return probe;
}

// The largest "reference expansion" input cmark-gfm is given (see the goals above).
constexpr std::int64_t kPeerReferenceExpansionBytes = 100000;
constexpr int kReferenceExpansion = 17;

void BM_Pathological(benchmark::State& state) {
  static std::map<int, PeerProbe> probes;
  // Both parsers' times at 100 kB, for their growth to 1 MB (x_100k ours, cmark_x_100k the
  // peer's, which shows what the machine's caches add on linear work).
  static std::map<int, std::pair<double, double>> at100k;
  const int which = static_cast<int>(state.range(0));
  const bool large = state.range(1) > 100000;
  if (!probes.count(which)) probes[which] = probePeer(which);
  const PeerProbe& probe = probes[which];
  const std::string text = family(which, static_cast<std::size_t>(state.range(1)));
  std::string label = kFamilyNames[which];
  if (probe.quadratic()) {
    char note[120];
    std::snprintf(note, sizeof note,
                  " (cmark-gfm grows quadratically, not timed: %.1f ms at 4 kB, %.1f ms at 16 kB)",
                  probe.small, probe.large);
    label += note;
  }
  const bool peerTooLarge =
      which == kReferenceExpansion && state.range(1) > kPeerReferenceExpansionBytes;
  if (peerTooLarge && !probe.quadratic())
    label += " (cmark-gfm not given this size: a copy of the destination in every link)";
  state.SetLabel(label);
  const bool peerTimed = !probe.quadratic() && !peerTooLarge;
  const double ours = timeInTurns(
      state, [&] { oursParseAndFree(text); },
      peerTimed ? [&] { cmarkParseAndFree(text); } : std::function<void()>());
  const double peer = peerTimed ? static_cast<double>(state.counters["cmark_ms"]) : 0;
  if (!large) {
    at100k[which] = {ours, peer};
  } else if (at100k.count(which)) {
    state.counters["x_100k"] = ours / at100k[which].first;
    if (peer > 0) state.counters["cmark_x_100k"] = peer / at100k[which].second;
  }
}

// Nested strong and CDATA grow fastest: they are also timed at 200, 400 and 800 kB, for the
// exponent of their growth from 100 kB to 8 times that.
void families(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < 20; ++f) {
    for (int size : {100000, 1000000}) b->Args({f, size});
    if (f == 0 || f == 13)
      for (int size : {200000, 400000, 800000}) b->Args({f, size});
  }
  b->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK(BM_NotesDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpecExamples)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Pathological)->Apply(families);

}  // namespace

BENCHMARK_MAIN();
