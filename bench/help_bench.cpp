// Goals: buildHelpBook at most 3 times cmark-gfm's cmark_parse_document of the same chapters
// (ours also preprocesses, converts to rich text and builds topics and search entries); a
// two-word searchHelpEntries at most 2 ms over the manual, growing linearly (1 and 10 times the
// manual); runJob with a file to write at most 5 s on one core. The input is a generated
// 24-chapter manual of about 600 kB. The book is checked once to have as many topics as
// cmark-gfm finds top-level headings.

#include <benchmark/benchmark.h>
#include <cmark-gfm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "help/book/book.h"
#include "help/book/book_steps.h"
#include "help/manualbuild/manualbuild_steps.h"
#include "help/search/search.h"

namespace torlen {
namespace {

// Words for the generated prose. The two that BM_SearchHelpEntries looks up, "spindle" and
// "depth", have to stay in this list, or its check for hits may skip the run.
const char* const kWords[] = {"spindle", "feed",    "depth",  "toolpath", "vector", "offset",
                              "pocket",  "profile", "laser",  "clamp",    "stock",  "material",
                              "cut",     "pass",    "router", "surface",  "finish", "rough"};

// Steps a linear congruential generator kept in the caller's seed, so successive calls go on
// through one sequence. The choice uses bits 16 and up because the low bits of such a generator
// repeat after short cycles. Unsigned overflow wraps, as the step needs.
std::string word(unsigned& seed) {
  seed = seed * 1103515245u + 12345u;
  return kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
}

std::string sentence(unsigned& seed, int words) {
  std::string out;
  for (int i = 0; i < words; ++i) out += (i ? " " : "") + word(seed);
  return out + ".";
}

// One chapter of about 25 kB: a level-1 heading, level-2 sections with paragraphs, lists,
// a table, a box and links.
std::string chapter(int index) {
  // The seed depends on the index alone, so a chapter's text stays the same from run to run while
  // chapters differ; chapter 2 starts at 15839.
  unsigned seed = static_cast<unsigned>(index) * 7919u + 1;
  std::string out = "# Chapter " + std::to_string(index) + " {#chapter-" + std::to_string(index) +
                    "}\n\n" + sentence(seed, 30) + "\n\n";
  for (int s = 0; s < 12; ++s) {
    // Chapter and section number both go into the id, as in s3-7, so no two sections of the book
    // share one.
    out += "## Section " + std::to_string(index) + "." + std::to_string(s) + " {#s" +
           std::to_string(index) + "-" + std::to_string(s) + "}\n\n";
    out += sentence(seed, 60) + " See [the start](#chapter-0).\n\n";
    out += "- " + sentence(seed, 8) + "\n- " + sentence(seed, 8) + "\n\n";
    // Boxes come in sections 0, 3, 6 and 9, and tables in 0, 4 and 8, so section 0 has both.
    if (s % 3 == 0) out += ":::tip Hint\n" + sentence(seed, 20) + "\n:::\n\n";
    if (s % 4 == 0) out += "| a | b |\n|---|---|\n| " + word(seed) + " | " + word(seed) + " |\n\n";
    out += sentence(seed, 80) + "\n\n";
  }
  return out;
}

// Generated on the first call and then shared by reference; the benchmarks call this before their
// timing loops, which keeps the generation out of the measured time.
const HelpSource& manual() {
  static const HelpSource source = [] {
    HelpSource out;
    for (int c = 0; c < 24; ++c) {
      char name[32];
      // Two digits make the names sort as text in chapter order: 02-chapter.md comes before
      // 10-chapter.md.
      std::snprintf(name, sizeof name, "%02d-chapter.md", c);
      out.chapters.push_back({name, chapter(c)});
    }
    return out;
  }();
  return source;
}

// Counts the headings of whatever level that are direct children of the document node; one inside
// a list or a quote would not count. A generated chapter writes 1 + 12 of them, so the manual has
// 24 * 13 = 312. Heading ids and box marks are processed first, with the help code's own steps.
std::size_t cmarkTopLevelHeadings(const HelpSource& source) {
  std::size_t count = 0;
  for (const HelpSourceChapter& c : source.chapters) {
    const std::string text = markHelpBoxes(extractHeadingIds(c.text).text);
    cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
    for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n))
      if (cmark_node_get_type(n) == CMARK_NODE_HEADING) ++count;
    // The caller owns the parsed tree; freeing the root frees its children too.
    cmark_node_free(doc);
  }
  return count;
}

void BM_BuildHelpBook(benchmark::State& state) {
  const HelpSource& source = manual();
  if (buildHelpBook(source)->topics.size() != cmarkTopLevelHeadings(source)) {
    state.SkipWithError("topics differ from cmark-gfm's headings");
    return;
  }
  std::int64_t bytes = 0;
  for (const HelpSourceChapter& c : source.chapters)
    bytes += static_cast<std::int64_t>(c.text.size());
  for (auto _ : state) benchmark::DoNotOptimize(buildHelpBook(source));
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BuildHelpBook)->Unit(benchmark::kMillisecond);

// One iteration parses all the chapters, as one of BM_BuildHelpBook builds them all, so the two
// times compare directly. The text goes in raw, with no preprocessing in the timed part.
void BM_CmarkParse(benchmark::State& state) {
  const HelpSource& source = manual();
  for (auto _ : state)
    for (const HelpSourceChapter& c : source.chapters) {
      cmark_node* doc = cmark_parse_document(c.text.data(), c.text.size(), CMARK_OPT_DEFAULT);
      benchmark::DoNotOptimize(doc);
      cmark_node_free(doc);
    }
}
BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMillisecond);

void BM_SearchHelpEntries(benchmark::State& state) {
  const HelpBookRef book = buildHelpBook(manual());
  std::vector<HelpSearchEntry> entries;
  // Repeats the whole book's entries, so that an argument of 10 gives ten times the entries with
  // the same mix of text.
  for (int i = 0; i < state.range(0); ++i)
    entries.insert(entries.end(), book->searchEntries.begin(), book->searchEntries.end());
  if (searchHelpEntries(entries, "spindle depth", 60).empty()) {
    state.SkipWithError("no hits");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(searchHelpEntries(entries, "spindle depth", 60));
}
BENCHMARK(BM_SearchHelpEntries)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_RunJob(benchmark::State& state) {
  // The process id in the name keeps runs at the same time out of each other's folders.
  const auto folder =
      std::filesystem::temp_directory_path() / ("torlen-help-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const HelpSourceChapter& c : manual().chapters)
    std::ofstream(folder / c.name, std::ios::binary) << c.text;
  setenv("TORLEN_HELP", folder.c_str(), 1);
  ManualJob job;
  job.kind = kManualBuild;
  job.fonts[0] = readWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  job.fonts[1] = readWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  job.version = "1.1.2";
  job.outputPath = (folder / "manual.pdf").string();
  const ManualResult first = runJob(job);
  // No return here: after SkipWithError the timing loop runs no iterations, and control still
  // reaches the lines that unset the variable and remove the folder.
  if (!first.error.empty()) state.SkipWithError(first.error.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(runJob(job));
  state.counters["pages"] = static_cast<double>(first.pageCount);
  unsetenv("TORLEN_HELP");
  std::filesystem::remove_all(folder);
}
// The fixed count keeps the library from repeating this slow job until its usual minimum time is
// reached.
BENCHMARK(BM_RunJob)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
