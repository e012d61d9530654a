// Reading G-code back: parseGcode on programs of about 10, 30 and 100 MB written through the grbl
// mm post (rows of G1 moves in X, Y and Z with an arc every few moves), beside a bare scanner that
// reads every number of the same text with std::from_chars, the physical limit. Goal: at least
// 200 MB/s for the 100 MB program, linear in the size, peak memory no more than the text plus the
// moves. estimateLineTimes on the same program is timed too, with the controller's limits.

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "post/readback/readback.h"
#include "side_by_side.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// Rows 0.3 mm apart along X, a slowly varying Z, every seventh move a shallow arc.
std::string program(std::size_t moves) {
  ToolPtr tool = newTool("3 mm Ball Nose", tkBallNose, 3);
  ToolpathPtr tp = newToolpath("Finish", "3D Finish", tool);
  tp->moves.reserve(moves);
  Move first;
  first.kind = mkRapid, first.z = 5;
  tp->moves.push_back(first);
  double x = 0, y = 0;
  for (std::size_t i = 1; i < moves; ++i) {
    Move m;
    double row = std::floor(static_cast<double>(i) / 400);
    double along = static_cast<double>(i % 400) * 0.25;
    m.x = static_cast<int>(row) % 2 ? 100 - along : along;
    m.y = row * 0.3;
    m.z = -1 - 0.5 * std::sin(m.x * 0.05) * std::cos(m.y * 0.07);
    m.kind = mkFeed;
    if (i % 7 == 0 && std::abs(m.y - y) < 1e-9) {
      m.kind = mkArcCW;
      m.cx = (x + m.x) / 2, m.cy = y + 0.05;
      double r = std::hypot(x - m.cx, y - m.cy);
      m.y = m.cy - std::sqrt(std::max(r * r - (m.x - m.cx) * (m.x - m.cx), 0.0));
    }
    tp->moves.push_back(m);
    x = m.x, y = m.y;
  }
  for (const BuiltInPost& p : builtInPosts()) {
    if (p.fileName != "Grbl_mm.pp") continue;
    OutputJob job;
    job.width = 100, job.height = static_cast<double>(moves) / 400 * 0.3, job.thickness = 5;
    return generateGcode(buildPostFromText(p.text, std::string(p.fileName), {}), {tp}, job, "",
                         OutputOptions{});
  }
  return {};
}

// Every run of number characters after a letter read with from_chars; the sum of the values.
double scanNumbers(const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  double sum = 0;
  while (p < end) {
    char c = *p++;
    if (c < 'A' || c > 'Z') continue;
    const char* first = p;
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')) ++p;
    double v = 0;
    if (p > first && std::from_chars(first, p, v).ec == std::errc()) sum += v;
  }
  return sum;
}

void BM_ParseGcode(benchmark::State& state) {
  // About 24 bytes a line.
  const auto moves = static_cast<std::size_t>(state.range(0)) * 1'000'000 / 24;
  std::string text = program(moves);
  ParsedGcode check = parseGcode(text, {0, 0, 0});
  if (!check.errors.empty() || check.moves.size() + 10 < moves) {
    state.SkipWithError("the program does not read back");
    return;
  }
  const double movesMb = static_cast<double>(check.moves.capacity() * sizeof(GcodeMove)) / 1e6;
  check = {};
  double sum = 0;
  bench::timeInTurns(
      state, "from_chars",
      [&] {
        ParsedGcode p = parseGcode(text, {0, 0, 0});
        benchmark::DoNotOptimize(p.moves.data());
      },
      [&] { sum += scanNumbers(text); });
  const double mb = static_cast<double>(text.size()) / 1e6;
  state.counters["text_MB"] = mb;
  state.counters["moves_MB"] = movesMb;
  state.counters["torlen_MB_per_s"] = mb / state.counters["torlen_ms"] * 1e3;
  state.counters["from_chars_MB_per_s"] = mb / state.counters["from_chars_ms"] * 1e3;
  benchmark::DoNotOptimize(sum);
}

void BM_EstimateLineTimes(benchmark::State& state) {
  const auto moves = static_cast<std::size_t>(state.range(0)) * 1'000'000 / 24;
  std::string text = program(moves);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  text = {};
  MotionLimits limits{5000, 5000, 1000, 500, 500, 100, 0.02};
  for (auto _ : state) {
    std::vector<double> c = cumulativeLineTimes(lines, 1000, limits);
    benchmark::DoNotOptimize(c.data());
    state.counters["estimate_s"] = c.empty() ? 0 : c.back();
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

BENCHMARK(BM_ParseGcode)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EstimateLineTimes)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
