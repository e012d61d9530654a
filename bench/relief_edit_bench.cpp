// Goals: on the composition benchmarks' relief of 100 components at a 0.5 mm cell (2000 x 2000
// cells), a 10 mm brush dabbing along a stroke takes at most 2 ms per sculptDab, with its
// recomposeRegion, on a top-level component, and at most 20 ms on a child of a group of five; a
// full composeRelief of the same relief is the reference (ratio), and the grouped dab's growth
// with the group's footprint is reported (five children spread over 250 to 2000 cells a side),
// as are dabs on the whole visible model made into one component.
// smoothComponent at radius 12 on a 2000 x 2000 component at most 1.5 times scipy's
// ndimage.correlate1d along both axes of the same grid (the outline that grows against the same
// for its padded heights and coverage); reduceHeightGrid (30 bisection rounds) on 2000 x 2000
// cells within the time of numpy computing the same E(s) thirty times, vectorised in float64.
// The peers are timed inside /usr/bin/python3, best of three. Each benchmark checks its output
// once against its peer's (the dabs against a full composition, bit for bit) before it times.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief_compose_mix.h"

namespace torlen {
namespace {

constexpr double kEditCell = 0.5;

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The peers' files, removed at exit.
struct EditBenchDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("torlen_relief_edit_bench_" + std::to_string(getpid()));
  EditBenchDir() { std::filesystem::create_directories(path); }
  ~EditBenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& editBenchDir() {
  static const EditBenchDir dir;
  return dir.path;
}

std::string runEditPeer(const char* script, const std::string& args) {
  const std::filesystem::path file = editBenchDir() / "peer.py";
  std::ofstream(file) << script;
  std::string out;
  if (FILE* pipe =
          popen(("/usr/bin/python3 -W ignore " + file.string() + " " + args).c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

void writeFloats(const std::filesystem::path& p, const std::vector<float>& v) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()),
             static_cast<std::streamsize>(v.size() * sizeof(float)));
}

Relief copyRelief(const Relief& r) {
  Relief copy = r;
  copy.composed = std::make_shared<HeightGrid>(*r.composed);
  copy.components.clear();
  for (const ComponentRef& c : r.components) copy.components.push_back(cloneComponent(*c));
  return copy;
}

// Whether a full composition of a copy gives the relief's composed grid, bit for bit.
bool matchesFullComposition(const Relief& r) {
  Relief copy = copyRelief(r);
  copy.composed = nullptr;
  copy.dirty = true;
  composeRelief(copy);
  const std::vector<float>& a = r.composed->data;
  const std::vector<float>& b = copy.composed->data;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  }
  return a.size() == b.size();
}

const Relief& dabBaseRelief() {
  static const Relief relief = newComposeMix(kEditCell).relief;
  return relief;
}

double composeMs(Relief& r) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    composeRelief(r);
    best = std::min(best, msSince(start));
  }
  return best;
}

struct StrokeTimes {
  double meanMs = 0;
  double maxMs = 0;
  double wide = 0;  // the share of dabs whose rectangle was more than the brush's cells
};

// A stroke of dabs 2 mm apart (a fifth of the brush) back and forth across the component's
// middle, each dab timed.
StrokeTimes strokeAcross(Relief& r, Component& c, BrushKind kind, int dabs) {
  SculptBrush brush;
  initSculptBrush(brush);
  brush.kind = kind;
  brush.diameter = 10;
  brush.strength = 60;
  const double x0 = r.ox + (static_cast<double>(c.cellX) + 10) * r.cell;
  const double span = std::max(1.0, (static_cast<double>(c.field->w) - 20) * r.cell);
  const double y =
      r.oy + (static_cast<double>(c.cellY) + 0.5 * static_cast<double>(c.field->h)) * r.cell;
  const double target = componentHeightAt(r, &c, {x0, y});
  StrokeTimes t;
  Vec2 last{x0, y};
  for (int k = 0; k < dabs; ++k) {
    const double along = std::fmod(2.0 * k, 2 * span);
    const Vec2 p{x0 + (along < span ? along : 2 * span - along), y + std::sin(0.3 * k) * 3};
    const auto start = std::chrono::steady_clock::now();
    const ReliefCellRect rect = sculptDab(r, &c, p, brush, target, {p.x - last.x, p.y - last.y});
    const double ms = msSince(start);
    t.meanMs += ms / dabs;
    t.maxMs = std::max(t.maxMs, ms);
    if (!rect.empty() && (rect.x1 - rect.x0 > 24 || rect.y1 - rect.y0 > 24)) t.wide += 1.0 / dabs;
    last = p;
  }
  return t;
}

// Argument: the brush.
void BM_DabTopLevel(benchmark::State& state) {
  Relief r = copyRelief(dabBaseRelief());
  // The largest unlinked top-level leaf.
  Component* target = nullptr;
  for (const ComponentRef& c : r.components) {
    if (hasChildren(*c) || c->src) continue;
    if (!target || c->field->data.size() > target->field->data.size()) target = c.get();
  }
  const auto kind = static_cast<BrushKind>(state.range(0));
  strokeAcross(r, *target, kind, 20);
  if (!matchesFullComposition(r)) {
    state.SkipWithError("the recomposed grid differs from a full composition");
    return;
  }
  StrokeTimes times;
  for (auto _ : state) times = strokeAcross(r, *target, kind, 100);
  state.counters["dab_ms"] = times.meanMs;
  state.counters["dab_max_ms"] = times.maxMs;
  state.counters["wide_share"] = times.wide;
  state.counters["compose_ms"] = composeMs(r);
  state.counters["ratio"] = times.meanMs / state.counters["compose_ms"];
  state.counters["component_cells"] = static_cast<double>(target->field->data.size());
  state.SetLabel(brushKindName(kind));
}
BENCHMARK(BM_DabTopLevel)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

// Argument: the brush. Sculpting the whole visible model made into one 2000 x 2000 component.
void BM_DabVisibleModel(benchmark::State& state) {
  Relief r = copyRelief(dabBaseRelief());
  Component& model = *componentFromVisibleModel(r, "Model");
  composeRelief(r);
  const auto kind = static_cast<BrushKind>(state.range(0));
  strokeAcross(r, model, kind, 20);
  if (!matchesFullComposition(r)) {
    state.SkipWithError("the recomposed grid differs from a full composition");
    return;
  }
  StrokeTimes times;
  for (auto _ : state) times = strokeAcross(r, model, kind, 100);
  state.counters["dab_ms"] = times.meanMs;
  state.counters["dab_max_ms"] = times.maxMs;
  state.counters["wide_share"] = times.wide;
  state.counters["component_cells"] = static_cast<double>(model.field->data.size());
  state.SetLabel(brushKindName(kind));
}
BENCHMARK(BM_DabVisibleModel)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Argument: the side of the box the group's five children are spread over; 0 for the mix's own
// first group.
void BM_DabGroupChild(benchmark::State& state) {
  Relief r = copyRelief(dabBaseRelief());
  const std::int64_t side = state.range(0);
  Component* group = nullptr;
  if (side == 0) {
    for (const ComponentRef& c : r.components) {
      if (hasChildren(*c)) {
        group = c.get();
        break;
      }
    }
  } else {
    // Four children in the corners of the box and one in its middle, 120 cells a side.
    std::mt19937 rng(7);
    ComponentRef g = newComponent();
    g->id = r.nextId++;
    const std::int64_t x0 = (kComposeSide - side) / 2;
    const std::int64_t at[5][2] = {{0, 0},
                                   {side - 120, 0},
                                   {0, side - 120},
                                   {side - 120, side - 120},
                                   {side / 2 - 60, side / 2 - 60}};
    for (const auto& [dx, dy] : at) {
      ComponentRef c = composeBenchLeaf(rng, r.nextId++, kEditCell);
      c->field = newHeightGrid(
          120, 120,
          {static_cast<double>(x0 + dx) * kEditCell, static_cast<double>(x0 + dy) * kEditCell},
          kEditCell, 1.5f);
      c->mask = composeBenchMask(120, 120);
      c->cellX = x0 + dx;
      c->cellY = x0 + dy;
      g->children.push_back(c);
    }
    r.components.push_back(g);
    group = g.get();
    composeRelief(r);
  }
  Component& child = *group->children.front();
  strokeAcross(r, child, brushDeposit, 10);
  if (!matchesFullComposition(r)) {
    state.SkipWithError("the recomposed grid differs from a full composition");
    return;
  }
  StrokeTimes times;
  for (auto _ : state) times = strokeAcross(r, child, brushDeposit, 40);
  state.counters["dab_ms"] = times.meanMs;
  state.counters["dab_max_ms"] = times.maxMs;
  state.counters["group_cells"] = static_cast<double>(group->field->data.size());
  state.counters["compose_ms"] = composeMs(r);
  state.counters["ratio"] = times.meanMs / state.counters["compose_ms"];
}
BENCHMARK(BM_DabGroupChild)
    ->Arg(0)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

HeightGrid editBenchSurface() {
  constexpr std::int64_t kSide = 2000;
  HeightGrid g;
  g.w = g.h = kSide;
  g.cell = kEditCell;
  g.data.resize(static_cast<std::size_t>(kSide * kSide));
  for (std::int64_t y = 0; y < kSide; ++y) {
    for (std::int64_t x = 0; x < kSide; ++x) {
      g.data[static_cast<std::size_t>(x + y * kSide)] = static_cast<float>(
          3 + std::sin(0.01 * static_cast<double>(x)) + std::cos(0.013 * static_cast<double>(y)) +
          static_cast<double>((x * 7 + y * 13) % 17) * 0.05);
    }
  }
  return g;
}

constexpr const char* kSmoothPeer = R"(
import sys, time, math, numpy as np
from scipy import ndimage
a = np.fromfile(sys.argv[1], np.float32).reshape(2000, 2000)
r, grow = float(sys.argv[2]), sys.argv[3] == '1'
c = max(1, math.ceil(r)); j = np.arange(-c, c + 1, dtype=np.float64)
k = np.exp(-j * j / (0.5 * r * r)); k /= k.sum()
def blur(x):
    return ndimage.correlate1d(ndimage.correlate1d(x, k, axis=1, mode='nearest'), k, axis=0, mode='nearest')
def run():
    if not grow: return blur(a)
    g = c + 1
    h = np.pad(a, g); w = np.pad(np.ones(a.shape, np.float32), g)
    h, w = blur(h), blur(w)
    return np.where(w > 0.01, h, np.float32(0))
best = 1e9
for _ in range(3):
    t = time.perf_counter(); out = run(); best = min(best, time.perf_counter() - t)
print(best * 1000, float(out.astype(np.float64).sum()))
)";

// Argument: 1 to keep the outline, 0 to let it grow.
void BM_SmoothComponent(benchmark::State& state) {
  const bool outline = state.range(0) == 1;
  ComponentRef c = newComponent();
  c->field = std::make_shared<HeightGrid>(editBenchSurface());
  const HeightGridRef opened = c->field;
  const std::filesystem::path file = editBenchDir() / "surface.bin";
  writeFloats(file, opened->data);
  const std::string args = file.string() + " 12 " + (outline ? "0" : "1");
  double peerMs = 0, peerSum = 0;
  std::sscanf(runEditPeer(kSmoothPeer, args).c_str(), "%lf %lf", &peerMs, &peerSum);
  const auto reset = [&] {
    c->field = opened;
    c->mask.clear();
    c->cellX = c->cellY = 0;
  };
  smoothComponent(*c, 12, outline ? 1 : 0);
  double sum = 0;
  for (float v : c->field->data) sum += v;
  if (!(std::abs(sum - peerSum) <= 1e-6 * std::abs(peerSum)) || !(peerMs > 0)) {
    state.SkipWithError("the output differs from the peer's");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    reset();
    const auto start = std::chrono::steady_clock::now();
    smoothComponent(*c, 12, outline ? 1 : 0);
    best = std::min(best, msSince(start));
    state.PauseTiming();
    double ms = 0;
    std::sscanf(runEditPeer(kSmoothPeer, args).c_str(), "%lf", &ms);
    if (ms > 0) peerMs = std::min(peerMs, ms);
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = best;
  state.counters["peer_ms"] = peerMs;
  state.counters["ratio"] = best / peerMs;
  state.SetLabel(outline ? "keep the outline" : "grow");
}
BENCHMARK(BM_SmoothComponent)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr const char* kReducePeer = R"(
import sys, time, numpy as np
F = np.fromfile(sys.argv[1], np.float32).astype(np.float64)
B = np.fromfile(sys.argv[2], np.float32).astype(np.float64)
f = float(sys.argv[3])
def run():
    G = max(0.0, F.max()) * f
    E = lambda s: max(0.0, (F - B * (1 - s)).max())
    if E(0) > G: return 0.0
    lo, hi = 0.0, 1.0
    for _ in range(30):
        mid = (lo + hi) / 2
        if E(mid) > G: hi = mid
        else: lo = mid
    return (lo + hi) / 2
best = 1e9
for _ in range(3):
    t = time.perf_counter(); s = run(); best = min(best, time.perf_counter() - t)
print(best * 1000, repr(s))
)";

void BM_ReduceHeight(benchmark::State& state) {
  const HeightGrid field = editBenchSurface();
  const HeightGridRef base = maskedBlur(field, {}, 6);
  writeFloats(editBenchDir() / "field.bin", field.data);
  writeFloats(editBenchDir() / "base.bin", base->data);
  const std::string args = (editBenchDir() / "field.bin").string() + " " +
                           (editBenchDir() / "base.bin").string() + " 0.6";
  double peerMs = 0, peerFactor = -1;
  std::sscanf(runEditPeer(kReducePeer, args).c_str(), "%lf %lf", &peerMs, &peerFactor);
  const ReducedHeights check = reduceHeightGrid(field, *base, {}, 0.6);
  if (!(std::abs(check.factor - peerFactor) <= std::ldexp(1.0, -30)) || !(peerMs > 0)) {
    state.SkipWithError("the factor differs from the peer's");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ReducedHeights r = reduceHeightGrid(field, *base, {}, 0.6);
    benchmark::DoNotOptimize(r.grid->data.data());
    best = std::min(best, msSince(start));
    state.PauseTiming();
    double ms = 0;
    std::sscanf(runEditPeer(kReducePeer, args).c_str(), "%lf", &ms);
    if (ms > 0) peerMs = std::min(peerMs, ms);
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = best;
  state.counters["peer_ms"] = peerMs;
  state.counters["ratio"] = best / peerMs;
  state.counters["factor"] = check.factor;
}
BENCHMARK(BM_ReduceHeight)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
