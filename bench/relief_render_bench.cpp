// Goals: renderSourcePatch of a 2048 x 2048 source at 1x, 0.5x and 2x takes at most 1.5 times
// scipy's ndimage.zoom (order 1, grid_mode; a numpy block mean for 0.5x), and a 30 degree turn
// at the source's own cell at most 1.5 times scipy's ndimage.rotate (order 1), both timed inside
// /usr/bin/python3. The turn of a source shrunk 32 times (32 x 32 samples a cell) is reported.
// Composition of 100 components on a 2000 x 2000 relief (60 unlinked and masked, in all five
// modes; 30 linked to 1024 x 1024 sources; two groups of five): composeRelief within the time of
// a vectorised numpy compositor of the same fields (float32, the same rules), renderEvalNodesGrid
// of the frozen tree at the relief's lattice at most 1.5 times composeRelief (at half the cell
// reported), and freezing the tree at most 5 ms.
// Each benchmark checks its output against the peer's once before it times anything.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "relief/compose.h"
#include "relief/render/render.h"
#include "relief_compose_mix.h"

namespace torlen {
namespace {

// Times two jobs, the rendering of one height source through a 2 x 2 matrix and the composition of
// a 100-component relief, and reports the best run as counters. The render benchmarks go through
// runRender, which compares the patch's sum with that of a scipy or numpy script run as a child
// process. The composition benchmarks share one relief, built on first use, whose composed grid
// composeRelief fills in place. That grid is held against a numpy compositor fed through temporary
// files, and then serves as the yardstick for the frozen render at the same lattice. A mismatch
// ends the benchmark with an error instead of a time.
constexpr std::int64_t kBenchSide = 2048;

// z = 3 + sin(0.01 i) + cos(0.013 j), the same in the peer's script.
const ReliefSource& benchSource() {
  // The local static is filled on the first call, so the render benchmarks share one source and
  // none of them times its construction.
  static const ReliefSource source = [] {
    ReliefSource s;
    s.grid.w = s.grid.h = kBenchSide;
    s.grid.cell = 1;
    s.grid.data.resize(static_cast<std::size_t>(kBenchSide * kBenchSide));
    for (std::int64_t j = 0; j < kBenchSide; ++j) {
      for (std::int64_t i = 0; i < kBenchSide; ++i) {
        // Cells are stored row by row, i + j * side, which matches the peer's array a[j, i]. The
        // heights lie between 1 and 5, so the sum is well above zero and a relative tolerance on
        // it has meaning.
        s.grid.data[static_cast<std::size_t>(i + j * kBenchSide)] = static_cast<float>(
            3 + std::sin(0.01 * static_cast<double>(i)) + std::cos(0.013 * static_cast<double>(j)));
      }
    }
    // Full coverage in every cell, because the scipy peer has no notion of a mask.
    s.mask.assign(s.grid.data.size(), 255);
    s.cx = s.cy = static_cast<double>(kBenchSide) / 2;
    return s;
  }();
  return source;
}

// The peer's best of three, in milliseconds, and the sum of its output.
std::pair<double, double> peerRun(const std::string& op) {
  // The script sits inside single quotes for the shell, so it may contain double quotes but no
  // single ones. The op is pasted in as a string: "half" folds the array to 1024 x 2 x 1024 x 2
  // and averages over the two short axes, giving one mean for each 2 x 2 block.
  const std::string command =
      "/usr/bin/python3 -W ignore -c '"
      "import time, numpy as np\nfrom scipy import ndimage\n"
      "i = np.arange(2048); a = (3 + np.sin(0.01 * i)[None, :] + np.cos(0.013 * i)[:, None])"
      ".astype(np.float32)\n"
      "def run():\n"
      "    if \"" +
      op +
      "\" == \"half\": return a.reshape(1024, 2, 1024, 2).mean(axis=(1, 3))\n"
      "    if \"" +
      op +
      "\" == \"turn\": return ndimage.rotate(a, 30, order=1, reshape=True)\n"
      "    z = {\"one\": 1, \"twice\": 2}[\"" +
      op +
      "\"]\n"
      "    return ndimage.zoom(a, z, order=1, grid_mode=True, mode=\"nearest\")\n"
      "best = 1e9\nfor _ in range(3):\n"
      "    t = time.perf_counter(); r = run(); best = min(best, time.perf_counter() - t)\n"
      "print(best * 1000, float(r.astype(np.float64).sum()))'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  // If Python cannot start or prints nothing, both values stay 0. A peer sum of 0 leaves no
  // tolerance, so runRender then rejects a patch with a nonzero sum.
  double ms = 0, sum = 0;
  std::sscanf(out.c_str(), "%lf %lf", &ms, &sum);
  return {ms, sum};
}

// Adds up in double. The 2x patch has about 16.8 million cells of height near 3, a total near 50
// million, where neighbouring floats are 4 apart and a float sum would lose the single cells.
double patchSum(const SourcePatch& p) {
  double s = 0;
  for (float v : p.data) s += v;
  return s;
}

// Renders once untimed for the check, then times the same call in each iteration. An empty op
// means there is no peer, so the check and the ratio are left out.
void runRender(benchmark::State& state, const double m[4], double cell, const std::string& op,
               double tolerance) {
  const ReliefSource& s = benchSource();
  const double side = static_cast<double>(kBenchSide);
  // The source centre lands on a lattice point that keeps the patch on whole cells.
  const double scale = std::hypot(m[0], m[2]) / cell;
  // At scale 2 the centre goes to 4096 and the source reaches 2048 to either side, so the patch
  // runs from 2048 to 6144. At scale 0.5 it goes to 1024 and the patch runs from 512 to 1536.
  const Vec2 t{side * scale, side * scale};
  const SourcePatch first = renderSourcePatch(s, m, t, cell, 1, 0, kUnboundedClip);
  const auto [peerMs, peerSum] = op.empty() ? std::pair{0.0, 0.0} : peerRun(op);
  // Sums are compared, not cells. In the turn, scipy fills the corners outside the source with 0,
  // so they add nothing to its sum.
  if (!op.empty() && std::abs(patchSum(first) - peerSum) > tolerance * std::abs(peerSum)) {
    state.SkipWithError("the output differs from the peer's");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    // Timed by hand because the library's own column is a mean over the iterations, while the peer
    // reports its best run.
    const auto start = std::chrono::steady_clock::now();
    SourcePatch p = renderSourcePatch(s, m, t, cell, 1, 0, kUnboundedClip);
    benchmark::DoNotOptimize(p.data.data());
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  state.counters["ours_ms"] = best;
  if (!op.empty()) {
    state.counters["peer_ms"] = peerMs;
    state.counters["ratio"] = best / peerMs;
  }
}

// Benchmark arguments are integers, so the argument is twice the scale: 1 gives 0.5 ("half"), 2
// gives 1 ("one") and 4 gives 2 ("twice").
void BM_SeparableRender(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 2;  // target cells per source cell
  const double m[4] = {scale, 0, 0, scale};
  runRender(state, m, 1, state.range(0) == 1 ? "half" : (state.range(0) == 2 ? "one" : "twice"),
            1e-4);
}
// Five runs each: the first pays for fresh pages, as the peer's first of three does.
BENCHMARK(BM_SeparableRender)->Arg(2)->Arg(1)->Arg(4)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SupersampledTurn(benchmark::State& state) {
  const double shrink = static_cast<double>(state.range(0));
  const double a = 30 * 3.141592653589793 / 180;
  // Dividing all four entries by shrink keeps the angle and makes each column 1 / shrink long,
  // which is the scale runRender derives with hypot. At 32, one target cell spans 32 source cells
  // each way.
  const double m[4] = {std::cos(a) / shrink, -std::sin(a) / shrink, std::sin(a) / shrink,
                       std::cos(a) / shrink};
  runRender(state, m, 1, shrink == 1 ? "turn" : "", 0.01);
}
BENCHMARK(BM_SupersampledTurn)->Arg(1)->Arg(32)->Iterations(5)->Unit(benchmark::kMillisecond);

// Composition of 100 components. The peer reads the fields as composition left them (linked
// components rendered onto the lattice), works out the heights' layout and combines them.
constexpr const char* kComposePeer = R"(
import sys, time, numpy as np
f32 = np.float32
head, blob = open(sys.argv[1]).read().split('\n'), open(sys.argv[2], 'rb').read()
W, H = map(int, head[0].split())
def leaf(line):
    w, h, x, y, mode, at, mat = map(int, line.split()[1:])
    f = np.frombuffer(blob, '<f4', w * h, at).reshape(h, w)
    m = np.frombuffer(blob, np.uint8, w * h, mat).reshape(h, w) != 0
    return {'f': f, 'm': m, 'x': x, 'y': y, 'mode': mode}
comps, i = [], 1
while i < len(head) and head[i]:
    if head[i][0] == 'G':
        n = int(head[i].split()[1])
        comps.append({'kids': [leaf(l) for l in head[i + 1:i + 1 + n]], 'mode': int(head[i].split()[2])})
        i += n + 1
    else:
        comps.append(leaf(head[i])); i += 1
raising = lambda c: c['mode'] in (0, 2, 3)
def top(c):
    v = c['f'][c['m']]
    v = v[~np.isnan(v)]
    return float(v.max()) if v.size else 0.0
def paint(c, grid, x, y, shift, cover):
    f, m = c['f'], c['m']
    x0, y0 = max(0, -x), max(0, -y)
    x1, y1 = min(f.shape[1], grid.shape[1] - x), min(f.shape[0], grid.shape[0] - y)
    if x0 >= x1 or y0 >= y1: return
    t = grid[y + y0:y + y1, x + x0:x + x1]
    v = (f[y0:y1, x0:x1].astype(np.float64) + shift).astype(f32)
    s = m[y0:y1, x0:x1]
    mode = c['mode']
    if mode == 0: np.add(t, v, out=t, where=s)
    elif mode == 1: np.subtract(t, v, out=t, where=s)
    elif mode == 2: np.copyto(t, v, where=s & (t < v))
    elif mode == 3: np.copyto(t, v, where=s & (v < t))
    else: np.multiply(t, v, out=t, where=s)
    if cover is not None: cover[y + y0:y + y1, x + x0:x + x1] |= s
def group(g):
    kids = g['kids']
    for k in kids: k['top'] = top(k)
    m = max([0.0] + [k['top'] for k in kids if raising(k)])
    x0, y0 = min(k['x'] for k in kids), min(k['y'] for k in kids)
    x1 = max(k['x'] + k['f'].shape[1] for k in kids)
    y1 = max(k['y'] + k['f'].shape[0] for k in kids)
    grid = np.zeros((y1 - y0, x1 - x0), f32); cover = np.zeros(grid.shape, bool)
    for k in kids:
        paint(k, grid, k['x'] - x0, k['y'] - y0, m - k['top'] if raising(k) else 0.0, cover)
    g['f'], g['m'], g['x'], g['y'] = grid, cover, x0, y0
def compose():
    for c in comps:
        if 'kids' in c: group(c)
    for c in comps: c['top'] = top(c)
    plane = max([0.0] + [c['top'] for c in comps if raising(c)])
    grid = np.zeros((H, W), f32)
    for c in comps:
        shift = plane - (plane - c['top']) - c['top'] if raising(c) else 0.0
        paint(c, grid, c['x'], c['y'], shift, None)
    return grid
best = 1e9
for _ in range(3):
    t = time.perf_counter(); grid = compose(); best = min(best, time.perf_counter() - t)
open(sys.argv[3], 'wb').write(grid.astype('<f4').tobytes())
print(best * 1000)
)";

constexpr double kComposeCell = 0.1;

using ComposeBench = ComposeMix;

// Returned by mutable reference because composeRelief writes into the relief. What one benchmark
// leaves in it is what the next one finds.
ComposeBench& composeBench() {
  static ComposeBench bench = newComposeMix(kComposeCell);
  return bench;
}

// With runs below 1 nothing is called and 1e30 comes back, so callers pass at least 1.
template <typename F>
double bestMs(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// The peer's best of three over the fields composition left, and its composed grid.
double composePeer(const Relief& r, std::vector<float>& grid) {
  // The process id in the name keeps two runs at the same time from overwriting each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("torlen_compose_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string head = std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
  std::string blob;
  // Needs a field on the component, so composition must have run first for linked ones. Offsets
  // are in bytes, taken before each append: a first field of 10 x 20 floats starts at 0, its mask
  // at 800, and the next field at 1000.
  const auto put = [&](const Component& c) {
    const HeightGrid& f = *c.field;
    const std::size_t at = blob.size();
    blob.append(reinterpret_cast<const char*>(f.data.data()), f.data.size() * sizeof(float));
    const std::size_t mat = blob.size();
    // An empty mask means that every cell counts. The peer tests for nonzero bytes, so 0xff stands
    // in for it.
    if (c.mask.empty()) {
      blob.append(f.data.size(), '\xff');
    } else {
      blob.append(reinterpret_cast<const char*>(c.mask.data()), c.mask.size());
    }
    // The order must match the unpacking in the script's leaf(). The mode goes over as its enum
    // number, which the script reads as 0 add, 1 subtract, 2 maximum, 3 minimum and 4 multiply.
    head += "L " + std::to_string(f.w) + " " + std::to_string(f.h) + " " + std::to_string(c.cellX) +
            " " + std::to_string(c.cellY) + " " + std::to_string(static_cast<int>(c.mode)) + " " +
            std::to_string(at) + " " + std::to_string(mat) + "\n";
  };
  for (const ComponentRef& c : r.components) {
    if (hasChildren(*c)) {
      // The child count tells the reader how many of the following lines belong to the group.
      // Children are written as plain leaves, so this format holds groups one level deep.
      head += "G " + std::to_string(c->children.size()) + " " +
              std::to_string(static_cast<int>(c->mode)) + "\n";
      for (const ComponentRef& k : c->children) put(*k);
    } else {
      put(*c);
    }
  }
  const auto write = [](const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // Python opens it.
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  // Within a group the script lifts children of modes 0, 2 and 3 until their tops meet the highest
  // one: with tops 5 and 2, the second rises by 3.
  write(dir / "peer.py", kComposePeer);
  write(dir / "head.txt", head);
  write(dir / "blob.bin", blob);
  const std::string command = "/usr/bin/python3 -W ignore " + (dir / "peer.py").string() + " " +
                              (dir / "head.txt").string() + " " + (dir / "blob.bin").string() +
                              " " + (dir / "out.bin").string();
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  // Starts as NaN so that cells a missing or short output file leaves unread count as far off in
  // gridDifferences.
  grid.assign(static_cast<std::size_t>(r.width * r.height), std::nanf(""));
  std::ifstream(dir / "out.bin", std::ios::binary)
      .read(reinterpret_cast<char*>(grid.data()),
            static_cast<std::streamsize>(grid.size() * sizeof(float)));
  std::filesystem::remove_all(dir);
  double ms = 0;
  std::sscanf(out.c_str(), "%lf", &ms);
  return ms;
}

// Cells that differ by more than one float32 step, and by anything at all.
std::pair<std::int64_t, std::int64_t> gridDifferences(const std::vector<float>& a,
                                                      const std::vector<float>& b) {
  std::int64_t far = 0, any = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares bits, so equal NaNs pass as the same, while 0 and -0 count as different but not as
    // far apart.
    if (std::bit_cast<std::uint32_t>(a[i]) == std::bit_cast<std::uint32_t>(b[i])) continue;
    ++any;
    // The gap to the next float above |a|: about 1.2e-7 at 1 and 4.8e-7 at 4, so the allowance
    // grows with the height.
    const float step = std::nextafter(std::abs(a[i]), INFINITY) - std::abs(a[i]);
    // Written as a negated <= so that a NaN on one side, for which the comparison is false, counts
    // as far.
    if (!(std::abs(a[i] - b[i]) <= step)) ++far;
  }
  return {far, any};
}

void BM_ComposeRelief100(benchmark::State& state) {
  Relief& r = composeBench().relief;
  // Must come before composePeer, which reads the component fields, and before the comparison,
  // which reads the composed grid.
  composeRelief(r);
  std::vector<float> peer;
  const double peerMs = composePeer(r, peer);
  const auto [far, any] = gridDifferences(r.composed->data, peer);
  // A peer time of 0 means that the script printed no result. Differences of one step are let
  // through and reported as a counter.
  if (far != 0 || !(peerMs > 0)) {
    state.SkipWithError("the composed grid differs from the peer's");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    best = std::min(best, bestMs(1, [&] { composeRelief(r); }));
    benchmark::DoNotOptimize(r.composed->data.data());
  }
  state.counters["ours_ms"] = best;
  state.counters["peer_ms"] = peerMs;
  state.counters["ratio"] = best / peerMs;
  state.counters["cells_off_by_a_step"] = static_cast<double>(any);
}
// With no fixed iteration count the library may call the function several times while it looks for
// one, and each call runs the peer again.
BENCHMARK(BM_ComposeRelief100)->Unit(benchmark::kMillisecond);

void BM_FreezeComponents100(benchmark::State& state) {
  ComposeBench& b = composeBench();
  const Rect all = reliefWorldRect(b.relief);
  double best = 1e30;
  for (auto _ : state) {
    // Declared outside the timed lambda, so freeing the nodes is not part of ours_ms.
    std::vector<EvalNode> nodes;
    best = std::min(best,
                    bestMs(1, [&] { nodes = freezeComponentsInRect(b.relief, all, b.groupIds); }));
    benchmark::DoNotOptimize(nodes.data());
  }
  state.counters["ours_ms"] = best;
}
BENCHMARK(BM_FreezeComponents100)->Unit(benchmark::kMillisecond);

// Argument: target cells per relief cell.
void BM_RenderEvalNodesGrid100(benchmark::State& state) {
  ComposeBench& b = composeBench();
  Relief& r = b.relief;
  const std::int64_t k = state.range(0);
  const double cell = r.cell / static_cast<double>(k);
  // The one side serves as both width and height, so the relief must be square. For k = 2 a width
  // of 2000 gives 4000 x 4000 cells of half the size.
  const std::int64_t side = r.width * k;
  const std::vector<EvalNode> nodes = freezeComponentsInRect(r, reliefWorldRect(r), b.groupIds);
  std::int64_t any = 0;
  // Only at k = 1 do the two grids share a lattice and a size, so only then can they be compared
  // cell by cell.
  if (k == 1) {
    composeRelief(r);
    const HeightGridRef grid = renderEvalNodesGrid(nodes, {r.ox, r.oy}, cell, side, side);
    const auto [far, differing] = gridDifferences(r.composed->data, grid->data);
    if (far != 0) {
      state.SkipWithError("the frozen render differs from composition");
      return;
    }
    any = differing;
  }
  // Measured afresh here, so the ratio sets two times from the same process against each other. At
  // k = 2 the render fills four times as many cells as this yardstick.
  const double composeMs = bestMs(3, [&] { composeRelief(r); });
  double best = 1e30;
  for (auto _ : state) {
    HeightGridRef grid;
    best = std::min(best, bestMs(1, [&] {
                      grid = renderEvalNodesGrid(nodes, {r.ox, r.oy}, cell, side, side);
                    }));
    benchmark::DoNotOptimize(grid->data.data());
  }
  state.counters["ours_ms"] = best;
  state.counters["compose_ms"] = composeMs;
  state.counters["ratio"] = best / composeMs;
  if (k == 1) state.counters["cells_off_by_a_step"] = static_cast<double>(any);
}
BENCHMARK(BM_RenderEvalNodesGrid100)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
