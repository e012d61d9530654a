// G-code output: generateMapped on one finishing-like toolpath (a zigzag of feeds with an arc
// every few moves) through the grbl mm post, and on a laser toolpath through the grbl laser post,
// beside a loop that only formats the same numbers (every word the output writes) with
// std::to_chars into one buffer, the physical limit. Goal: the whole output within 1.5 times that
// loop's time, linear in the number of moves, and its text's buffer at most twice the text's size.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/constants.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "side_by_side.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {
namespace {

PostPtr builtIn(std::string_view fileName) {
  for (const BuiltInPost& p : builtInPosts())
    if (p.fileName == fileName) return buildPostFromText(p.text, std::string(p.fileName), {});
  return nullptr;
}

// Rows 0.3 mm apart along X, a slowly varying Z, and every seventh move an arc.
ToolpathPtr zigzag(std::size_t moves, bool laser) {
  ToolPtr tool = newTool(laser ? "Diode" : "3 mm Ball Nose", laser ? tkLaser : tkBallNose, 3);
  tool->power = 60;
  ToolpathPtr tp = newToolpath("Finish", "3D Finish", tool);
  tp->moves.reserve(moves);
  double x = 0, y = 0;
  Move first;
  first.kind = mkRapid, first.z = 5;
  tp->moves.push_back(first);
  for (std::size_t i = 1; i < moves; ++i) {
    Move m;
    double row = std::floor(static_cast<double>(i) / 400);
    double along = static_cast<double>(i % 400) * 0.25;
    double nx = static_cast<int>(row) % 2 ? 100 - along : along;
    double ny = row * 0.3;
    m.x = nx, m.y = ny;
    m.z = laser ? 0 : -1 - 0.5 * std::sin(nx * 0.05) * std::cos(ny * 0.07);
    if (i % 7 == 0 && std::abs(ny - y) < 1e-9) {
      m.kind = mkArcCW;
      m.cx = (x + nx) / 2, m.cy = y + 0.05;
      m.y = y;  // on the circle through the start: a shallow arc to the next point
      m.x = nx;
      double r = std::hypot(x - m.cx, y - m.cy);
      m.y = m.cy - std::sqrt(std::max(r * r - (nx - m.cx) * (nx - m.cx), 0.0));
    } else {
      m.kind = mkFeed;
    }
    if (laser) m.power = 40 + static_cast<double>(i % 3) * 10;
    tp->moves.push_back(m);
    x = m.x, y = m.y;
  }
  return tp;
}

// The numbers the output writes, each with its post's decimals: X, Y and Z where their written
// values change (the laser post writes no Z), I and J of every arc, the laser's power (S,
// tenths of a percent) on every move, and the feed on the first cut after a rapid or a change
// between line and arc. Returns how many.
std::size_t formatOnly(const Toolpath& tp, int decimals, bool laser, std::string& buffer) {
  buffer.resize(tp.moves.size() * 7 * 24);
  char* out = buffer.data();
  char* end = out + buffer.size();
  std::size_t count = 0;
  auto put = [&](double v, int places) {
    out = std::to_chars(out, end, v, std::chars_format::fixed, places).ptr;
    *out++ = ' ';
    ++count;
  };
  const double scale = std::pow(10.0, decimals);
  auto written = [scale](double v) { return std::llround(v * scale); };
  long long wx = -1, wy = -1, wz = -1;
  double x = 0, y = 0;
  int kind = -1;
  for (const Move& m : tp.moves) {
    if (written(m.x) != wx || kind < 0) put(m.x, decimals);
    if (written(m.y) != wy || kind < 0) put(m.y, decimals);
    if (!laser && (written(m.z) != wz || kind < 0)) put(m.z, decimals);
    const bool arc = m.kind == mkArcCW || m.kind == mkArcCCW;
    if (arc) {
      put(m.cx - x, decimals);
      put(m.cy - y, decimals);
    }
    if (laser) put(m.power * 10, 0);
    if (m.kind != mkRapid && m.kind != kind) put(tp.tool->feedRate, 1);
    wx = written(m.x), wy = written(m.y), wz = written(m.z);
    x = m.x, y = m.y, kind = m.kind;
  }
  return count;
}

void run(benchmark::State& state, const char* postFile, bool laser) {
  const auto moves = static_cast<std::size_t>(state.range(0));
  PostPtr post = builtIn(postFile);
  ToolpathPtr tp = zigzag(moves, laser);
  OutputJob job;
  job.fileName = "bench.torlen";
  job.width = 100, job.height = static_cast<double>(moves) / 400 * 0.3, job.thickness = 5;
  int decimals = laser ? 3 : 4;
  // The output must hold the numbers the plain loop writes.
  GcodeOutput check = generateMapped(post, {tp}, job, "", OutputOptions{});
  std::string buffer;
  const std::size_t numbers = formatOnly(*tp, decimals, laser, buffer);
  char last[64];
  *std::to_chars(last, last + 63, tp->moves.back().x, std::chars_format::fixed, decimals).ptr = 0;
  if (check.text.find(std::string("X") + last) == std::string::npos) {
    state.SkipWithError("the output lacks the last X");
    return;
  }
  // The loop formats as many numbers as the output's words hold, give or take the header's.
  std::size_t words = 0;
  for (std::size_t i = 1; i < check.text.size(); ++i) {
    char c = check.text[i - 1], d = check.text[i];
    words += std::strchr("XYZIJFS", c) && c != 0 && (d == '-' || (d >= '0' && d <= '9'));
  }
  if (words > numbers + 20 || numbers > words + 20) {
    std::fprintf(stderr, "the output has %zu numbers, the loop formats %zu\n", words, numbers);
    state.SkipWithError("the loop does not format what the output writes");
    return;
  }
  double textMb = static_cast<double>(check.text.size()) / 1e6;
  double capacityMb = static_cast<double>(check.text.capacity()) / 1e6;
  check = {};
  std::size_t formatted = 0;
  bench::timeInTurns(
      state, "to_chars",
      [&] {
        GcodeOutput out = generateMapped(post, {tp}, job, "", OutputOptions{});
        benchmark::DoNotOptimize(out.text.data());
      },
      [&] {
        formatted = formatOnly(*tp, decimals, laser, buffer);
        benchmark::DoNotOptimize(buffer.data());
      });
  state.counters["text_MB"] = textMb;
  state.counters["buffer_MB"] = capacityMb;
  state.counters["ns_per_number"] =
      state.counters["to_chars_ms"] * 1e6 / static_cast<double>(numbers);
  benchmark::DoNotOptimize(formatted);
}

void BM_GrblMm(benchmark::State& state) { run(state, "Grbl_mm.pp", false); }
void BM_GrblLaser(benchmark::State& state) { run(state, "Grbl_Laser_mm.pp", true); }

BENCHMARK(BM_GrblMm)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Arg(5'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_GrblLaser)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
