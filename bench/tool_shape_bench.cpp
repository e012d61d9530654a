// Goals: with the outline current, formHeightAt, solidStartAt and solidTopAt
// on the built-in form tools and thread mills take at most 3 times as long as
// reading the same answers straight from the outline's level table (timed
// in turns with them), allocate nothing per query (counted by the operator new below
// and checked before anything is timed), and cost at most linearly more with
// the number of profile points (BM_FormHeightByPoints); toolHeightAt of the
// plain kinds runs alongside; buildToolOutline takes under 1 ms.
//
// Each run asks for 256 radii from the axis to a little beyond the widest
// radius, as the simulation samples a tool.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "allocation_count.h"
#include "base/constants.h"
#include "side_by_side.h"
#include "tools/tool_fixtures.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr int kRadii = 256;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "tool_shape_bench: %s\n", what);
    std::exit(1);
  }
}

const std::vector<ToolPtr>& profileTools() {
  static const std::vector<ToolPtr> tools = test::builtinProfileTools();
  return tools;
}

std::vector<double> radii(const Tool& tool) {
  std::vector<double> out(kRadii);
  double widest = profileMaxRadius(tool) * 1.05;
  for (int i = 0; i < kRadii; ++i) out[i] = widest * (i + 0.5) / kRadii;
  return out;
}

// The same answers read from the level table alone, with no shape check: the
// level found through std::floor and std::round of the scaled radius, which
// the queries find without the library calls (same levels, as the tests show).
double tableFormHeight(const ToolOutline& outline, double r) {
  double h = std::fabs(r), widest = outline.maxRadius;
  if (!(h <= widest + 1e-9) || !(widest > 0)) return kInf;
  double t = h / widest * (kOutlineLevels - 1);
  double f = std::floor(t);
  int i0 = f > 0 ? (f >= kOutlineLevels - 1 ? kOutlineLevels - 1 : static_cast<int>(f)) : 0;
  int i1 = std::min(i0 + 1, kOutlineLevels - 1);
  const auto& l0 = outline.levels[i0];
  const auto& l1 = outline.levels[i1];
  double z0 = l0.empty() ? kInf : l0.front().low, z1 = l1.empty() ? kInf : l1.front().low;
  if (z0 == kInf || z1 == kInf) return std::min(z0, z1);
  return z0 + (t - i0) * (z1 - z0);
}

const std::vector<OutlineInterval>* tableLevel(const ToolOutline& outline, double r) {
  double h = std::fabs(r);
  if (!(h <= outline.maxRadius + 1e-9) || !(outline.maxRadius > 0)) return nullptr;
  double s = std::round(h / outline.maxRadius * (kOutlineLevels - 1));
  int i = s > 0 ? (s >= kOutlineLevels - 1 ? kOutlineLevels - 1 : static_cast<int>(s)) : 0;
  return &outline.levels[i];
}

double tableSolidStart(const ToolOutline& outline, double r) {
  double start = kInf;
  if (const auto* level = tableLevel(outline, r)) {
    for (const OutlineInterval& interval : *level) {
      if (interval.high >= kOutlineIntoShank) start = std::min(start, interval.low);
    }
  }
  return start;
}

double tableSolidTop(const ToolOutline& outline, double r) {
  const auto* level = tableLevel(outline, r);
  return level && !level->empty() ? level->front().high : -kInf;
}

using ToolQuery = double (*)(const Tool&, double);
using TableQuery = double (*)(const ToolOutline&, double);

struct Query {
  ToolQuery tool;
  TableQuery table;
};

const Query kQueries[] = {
    {formHeightAt, tableFormHeight},
    {solidStartAt, tableSolidStart},
    {solidTopAt, tableSolidTop},
};

// Every query equals its table reading, and none allocates.
void checkQueries() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  for (const ToolPtr& tool : profileTools()) {
    const ToolOutline& outline = buildToolOutline(*tool);
    for (const Query& q : kQueries) {
      std::vector<double> rs = radii(*tool);
      long before = heapAllocations.load();
      for (double r : rs) {
        double a = q.tool(*tool, r), b = q.table(outline, r);
        check(a == b || (std::isnan(a) && std::isnan(b)), "a query differs from the table");
      }
      check(heapAllocations.load() == before, "a cached query allocated");
    }
  }
}

// The query and its table reading over the same radii, in turns within each iteration; each
// arm answers them 16 times over, so that a run lasts tens of microseconds.
void runQuery(benchmark::State& state, int query) {
  checkQueries();
  const ToolPtr& tool = profileTools()[state.range(0)];
  const ToolOutline& outline = buildToolOutline(*tool);
  std::vector<double> rs = radii(*tool);
  const Query& q = kQueries[query];
  constexpr int kRepeats = 16;
  double sum = 0;
  bench::timeInTurns(
      state, "table",
      [&] {
        for (int k = 0; k < kRepeats; ++k)
          for (double r : rs) sum += q.tool(*tool, r);
      },
      [&] {
        for (int k = 0; k < kRepeats; ++k)
          for (double r : rs) sum += q.table(outline, r);
      });
  benchmark::DoNotOptimize(sum);
  state.SetLabel(tool->name);
}

void BM_FormHeightAt(benchmark::State& state) { runQuery(state, 0); }
void BM_SolidStartAt(benchmark::State& state) { runQuery(state, 1); }
void BM_SolidTopAt(benchmark::State& state) { runQuery(state, 2); }

void toolArgs(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < test::builtinProfileTools().size(); ++i) b->Arg(static_cast<long>(i));
}
BENCHMARK(BM_FormHeightAt)->Apply(toolArgs);
BENCHMARK(BM_SolidStartAt)->Apply(toolArgs);
BENCHMARK(BM_SolidTopAt)->Apply(toolArgs);

// A wavy form tool of n profile points: the shape check reads every point.
ToolPtr wavyTool(int points) {
  std::vector<Vec2> profile;
  for (int i = 0; i < points; ++i) {
    double y = 20.0 * i / (points - 1);
    profile.push_back({i == 0 ? 0 : 6 + 2 * std::sin(y), y});
  }
  ToolPtr tool = newTool("Wavy", tkFormTool, 16);
  setProfile(*tool, profile);
  tool->shankDiameter = 6;
  return tool;
}

// 256 form heights of a tool whose outline is current, none allocating.
void timeFormHeights(benchmark::State& state, const Tool& tool) {
  buildToolOutline(tool);
  std::vector<double> rs = radii(tool);
  long before = heapAllocations.load();
  for (auto _ : state) {
    double sum = 0;
    for (double r : rs) sum += formHeightAt(tool, r);
    benchmark::DoNotOptimize(sum);
  }
  check(heapAllocations.load() == before, "a cached query allocated");
  state.SetItemsProcessed(state.iterations() * kRadii);
}

void BM_FormHeightByPoints(benchmark::State& state) {
  timeFormHeights(state, *wavyTool(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FormHeightByPoints)->RangeMultiplier(4)->Range(16, 4096);

// Thread mills of more and more teeth: their profile is never built for the
// check, only their numbers compared.
void BM_ThreadMillHeightByTeeth(benchmark::State& state) {
  ToolPtr tool = test::builtinThreadMills()[0];
  tool->threadTeeth = state.range(0);
  tool->fluteLength = static_cast<double>(state.range(0));
  timeFormHeights(state, *tool);
}
BENCHMARK(BM_ThreadMillHeightByTeeth)->Arg(12)->Arg(100)->Arg(kMaxThreadTeeth);

void BM_ToolHeightAt(benchmark::State& state) {
  ToolPtr tools[] = {test::builtinEndMill6(), newTool("Ball Nose 6mm", tkBallNose, 6),
                     newTool("V-Bit 90deg 12.7mm", tkVBit, 12.7),
                     newTool("Tapered Ball Nose 1mm 5.4deg", tkTaperedBallNose, 6),
                     newTool("Radiused End Mill", tkRadiusedEndMill, 6)};
  tools[3]->tipDiameter = 1;
  tools[3]->includedAngle = 10.8;
  tools[4]->cornerRadius = 1;
  const ToolPtr& tool = tools[state.range(0)];
  std::vector<double> rs(kRadii);
  for (int i = 0; i < kRadii; ++i) rs[i] = tool->diameter / 2 * 1.05 * (i + 0.5) / kRadii;
  for (auto _ : state) {
    double sum = 0;
    for (double r : rs) sum += toolHeightAt(*tool, r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRadii);
  state.SetLabel(tool->name);
}
BENCHMARK(BM_ToolHeightAt)->DenseRange(0, 4);

void BM_BuildToolOutline(benchmark::State& state) {
  ToolPtr tool = profileTools()[state.range(0)];
  for (auto _ : state) {
    tool->outlineCache.reset();
    benchmark::DoNotOptimize(&buildToolOutline(*tool));
  }
  state.SetLabel(tool->name);
}
BENCHMARK(BM_BuildToolOutline)->Apply(toolArgs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
