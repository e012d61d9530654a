// Goals: createShapeComponent of 300 glyph outlines of DejaVu Sans, set by the program's text
// layout over 2000 x 1000 cells, at most 2 times scipy's ndimage.distance_transform_edt of the
// same coverage alone; blurHeightGrid at radius 3 and 12 on 2000 x 2000 cells at most 1.5 times
// scipy's ndimage.correlate1d along both axes with the same kernel (float32, both timed inside
// /usr/bin/python3, best of three). No peer builds the others, so they have budgets: a sweep of a
// 1000 x 1000-cell frame with three sections within 1 s, an extrusion along a 1,000-vertex curve
// within 0.5 s, and a three-strand rope along a 2 m spiral with 50 crossings at a 0.25 mm cell
// within 2 s. Each builder also runs at half its cell, so that its growth with the covered cells
// shows (ns_per_cell). Each benchmark checks its output once before it times anything.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/text/text.h"
#include "fonts/ttf/ttf.h"
#include "geometry/raster/raster.h"
#include "relief/builders/builders.h"
#include "relief/builders/builders_steps.h"

namespace torlen {
namespace {

constexpr double kBenchPi = 3.141592653589793;

// Width and height stay at 1000 cells whatever the cell, so halving the cell halves the relief's
// sides: 100 mm at 0.1 mm, 50 mm at 0.05 mm.
ReliefRef benchRelief(double cell) {
  auto r = std::make_shared<Relief>();
  r->width = 1000;
  r->height = 1000;
  r->cell = cell;
  return r;
}

// Writes the script to a fixed path in the temporary folder, replacing the last one, runs it
// through the shell and returns what it printed. args go into the command line as they are, so a
// path among them has to arrive quoted. If the pipe can't be opened the result is empty, which the
// callers read as a time of 0 and reject before they time anything.
std::string runPeer(const std::string& script, const std::string& args) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "relief_builders_peer.py";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before python opens it.
  std::ofstream(file) << script;
  std::string out;
  if (FILE* pipe =
          ::popen(("/usr/bin/python3 -W ignore '" + file.string() + "' " + args).c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// Counts a cell as soon as its mask is above 0, so a partly covered edge cell weighs as much as a
// full one. A component with an empty mask gives 0.
std::size_t coveredCells(const Component& c) {
  std::size_t n = 0;
  for (std::uint8_t m : c.mask) n += m != 0 ? 1 : 0;
  return n;
}

// The best time of build() over the iterations; after() runs untimed after each (the peer's
// turn, so that both see the same load of the shared machine).
template <typename Build, typename After>
double bestMs(benchmark::State& state, Build&& build, After&& after) {
  // Larger than any real time, so the first iteration replaces it.
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    build();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
    // best is already taken here; the pause keeps after() out of the time the benchmark library
    // reports as well.
    state.PauseTiming();
    after();
    state.ResumeTiming();
  }
  return best;
}
// For builders without a peer: the same loop with nothing to run between the iterations.
template <typename Build>
double bestMs(benchmark::State& state, Build&& build) {
  return bestMs(state, build, [] {});
}

// 300 letters in ten lines of 30, 7 mm capitals, 10 mm apart.
const std::vector<Path>& benchLettering() {
  // A static local, so the font is loaded and the text laid out on the first call only, and both
  // cell sizes build from the same outlines.
  static const std::vector<Path> paths = [] {
    FontPtr font = loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    TextSettings t;
    const std::string line = "SphinxofblackquartzjudgemyvowT";
    // The line has 30 letters, so ten of them give 300 glyphs. The break goes between lines and
    // not after the last.
    for (int i = 0; i < 10; ++i) t.text += line + (i < 9 ? "\n" : "");
    t.size = 7;
    t.lineSpacing = 90;  // about 10 mm between baselines
    t.charSpacing = 115;
    return layoutText(t, font.get());
  }();
  return paths;
}

// Takes the coverage file, its width and its height. The reshape to (ny, nx) matches rows stored
// one after another with x running fastest. Distances are in cells and go out as float64 to the
// same path with .edt added. The time is printed last, so a time above 0 also means that the
// distances were written.
constexpr const char* kEdtPeer = R"(
import sys, time, numpy as np
from scipy import ndimage
nx, ny = int(sys.argv[2]), int(sys.argv[3])
inside = np.fromfile(sys.argv[1], np.uint8).reshape(ny, nx) != 0
best = 1e9
for _ in range(3):
    t = time.perf_counter(); d = ndimage.distance_transform_edt(inside); best = min(best, time.perf_counter() - t)
d.astype(np.float64).tofile(sys.argv[1] + '.edt')
print(best * 1000)
)";

// Hands the coverage from shapeCellDistances to the peer, compares the two sets of distances, and
// only then times createShapeComponent, with a peer run after each build. The argument divides the
// cell: 1 gives 0.1 mm and 2 gives 0.05 mm.
void BM_ShapeLettering(benchmark::State& state) {
  const double cell = 0.1 / static_cast<double>(state.range(0));
  const ReliefRef r = benchRelief(cell);
  const std::vector<Path>& paths = benchLettering();
  ShapeParams p;
  const PolygonSet polygons = pathsToPolygons(paths, 0.5 * cell);
  const ShapeDistances s = shapeCellDistances(*r, polygons);
  const std::filesystem::path cover =
      std::filesystem::temp_directory_path() / "relief_builders_cover.bin";
  // One byte per cell, as the peer reads it. The temporary stream closes the file before the peer
  // starts.
  std::ofstream(cover, std::ios::binary)
      .write(reinterpret_cast<const char*>(s.inside.data()),
             static_cast<std::streamsize>(s.inside.size()));
  std::string peerArgs = cover.string();
  // Quotes the path for the shell, which would otherwise split it at a space; the width and height
  // follow outside the quotes.
  peerArgs.insert(peerArgs.begin(), '\'');
  peerArgs += "' " + std::to_string(s.window.w) + " " + std::to_string(s.window.h);
  // atof gives 0 for empty or unreadable output, so a peer that fails is caught by the check on
  // peerMs below.
  double peerMs = std::atof(runPeer(kEdtPeer, peerArgs).c_str());
  std::vector<double> edt(s.inside.size());
  // Eight bytes per cell, the size of the float64 values the peer wrote.
  std::ifstream(cover.string() + ".edt", std::ios::binary)
      .read(reinterpret_cast<char*>(edt.data()), static_cast<std::streamsize>(edt.size() * 8));
  double worst = 0;
  for (std::size_t i = 0; i < edt.size(); ++i) {
    // The peer's distances are in cells and ours in the relief's unit, so 4 cells count as 0.4 at
    // a 0.1 cell. Cells within 3 cells of the edge are left out of the comparison.
    if (s.inside[i] != 0 && edt[i] > 3)
      worst = std::max(worst, std::abs(s.distance[i] - edt[i] * cell));
  }
  if (!(worst < 1e-4) || !(peerMs > 0)) {
    state.SkipWithError("the distances differ from the peer's");
    return;
  }
  std::size_t covered = 0;
  const double ours = bestMs(
      state,
      [&] {
        const ComponentRef c = createShapeComponent(*r, paths, p, "Lettering");
        covered = coveredCells(*c);
      },
      [&] { peerMs = std::min(peerMs, std::atof(runPeer(kEdtPeer, peerArgs).c_str())); });
  // The cells of the whole window around the text, not just the covered ones. ns_per_cell below
  // divides by the same number: 20 ms over 2,000,000 cells would be 10 ns.
  state.counters["cells"] = static_cast<double>(s.window.w * s.window.h);
  state.counters["covered"] = static_cast<double>(covered);
  state.counters["ours_ms"] = ours;
  state.counters["peer_ms"] = peerMs;
  state.counters["ratio"] = ours / peerMs;
  state.counters["ns_per_cell"] = ours * 1e6 / static_cast<double>(s.window.w * s.window.h);
}
// The two arguments are the full and the half cell. With three iterations ours is a best of three,
// like each run of the peer.
BENCHMARK(BM_ShapeLettering)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// Builds the same grid as BM_Blur from the same formula, so no file has to be passed. The kernel
// reaches ceil(r) cells to each side, at least 1, so radius 3 has 7 weights and radius 12 has 25.
// Its weights are a Gaussian with a sigma of r / 2, scaled to sum to 1, and mode 'nearest' repeats
// the edge cells. It prints the time and the sum of the output.
constexpr const char* kBlurPeer = R"(
import sys, time, math, numpy as np
from scipy import ndimage
n, r = int(sys.argv[1]), float(sys.argv[2])
i = np.arange(n)
a = (3 + np.sin(0.01 * i)[None, :] + np.cos(0.013 * i)[:, None] + ((i[None, :] * 7 + i[:, None] * 13) % 17) * 0.05).astype(np.float32)
c = max(1, math.ceil(r)); j = np.arange(-c, c + 1, dtype=np.float64)
k = np.exp(-j * j / (0.5 * r * r)); k /= k.sum()
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    out = ndimage.correlate1d(ndimage.correlate1d(a, k, axis=1, mode='nearest'), k, axis=0, mode='nearest')
    best = min(best, time.perf_counter() - t)
print(best * 1000, float(out.astype(np.float64).sum()))
)";

// Blurs one fixed surface and compares the sum of all cells with the peer's before timing. The
// argument is the radius in cells, as the grid's cell is 1.
void BM_Blur(benchmark::State& state) {
  constexpr std::int64_t kSide = 2000;
  const double radius = static_cast<double>(state.range(0));
  HeightGrid g;
  g.w = g.h = kSide;
  g.cell = 1;
  g.data.resize(static_cast<std::size_t>(kSide * kSide));
  for (std::int64_t y = 0; y < kSide; ++y) {
    for (std::int64_t x = 0; x < kSide; ++x) {
      // This has to stay the same as the formula in kBlurPeer, term by term, or the sums no longer
      // agree. The last term adds a fine ripple of 0 to 0.8: at x = 1, y = 1 it is 20 % 17 = 3, so
      // 0.15.
      g.data[static_cast<std::size_t>(x + y * kSide)] = static_cast<float>(
          3 + std::sin(0.01 * static_cast<double>(x)) + std::cos(0.013 * static_cast<double>(y)) +
          static_cast<double>((x * 7 + y * 13) % 17) * 0.05);
    }
  }
  double peerMs = 0, peerSum = 0;
  // Without output from the peer both values stay 0 and the check below skips the benchmark.
  std::sscanf(runPeer(kBlurPeer, std::to_string(kSide) + " " + std::to_string(radius)).c_str(),
              "%lf %lf", &peerMs, &peerSum);
  HeightGrid check = g;
  blurHeightGrid(check, radius, {});
  // Summed in double, since a float total over 4,000,000 cells would lose the small differences
  // the check looks for.
  double sum = 0;
  for (float v : check.data) sum += v;
  // Written as a negated <= so that a NaN in the sum fails too. The tolerance is relative, one
  // millionth of the peer's sum.
  if (!(std::abs(sum - peerSum) <= 1e-6 * std::abs(peerSum)) || !(peerMs > 0)) {
    state.SkipWithError("the output differs from the peer's");
    return;
  }
  HeightGrid work = g;
  const std::string peerArgs = std::to_string(kSide) + " " + std::to_string(radius);
  const double ours = bestMs(
      state,
      [&] {
        // The blur works in place, so each iteration starts again from the untouched grid;
        // otherwise later ones would blur a surface already smoothed. This copy is part of the
        // measured time.
        work.data = g.data;
        blurHeightGrid(work, radius, {});
      },
      [&] {
        double ms = 0, total = 0;
        std::sscanf(runPeer(kBlurPeer, peerArgs).c_str(), "%lf %lf", &ms, &total);
        // A failed peer run leaves ms at 0, which must not become the best time.
        if (ms > 0) peerMs = std::min(peerMs, ms);
      });
  state.counters["ours_ms"] = ours;
  state.counters["peer_ms"] = peerMs;
  state.counters["ratio"] = ours / peerMs;
}
BENCHMARK(BM_Blur)->Arg(3)->Arg(12)->Iterations(5)->Unit(benchmark::kMillisecond);

// An open section that starts and ends at height 0. For width 10 and height 3 it runs through (0,
// 0), (3, 3), (7, 3) and (10, 0), with an arc between the middle two.
Path benchArch(double width, double height) {
  Path p = newPath(false);
  addVertex(p, {0, 0});
  lineTo(p, {0.3 * width, height});
  arcTo(p, {0.7 * width, height}, -0.3);
  lineTo(p, {width, 0});
  return p;
}

// A frame of 1000 x 1000 cells at the full size: squares of 100 and 60 mm at a 0.1 mm cell.
void BM_SweepFrame(benchmark::State& state) {
  const double cell = 0.1 / static_cast<double>(state.range(0));
  const ReliefRef r = benchRelief(cell);
  const Path outer =
      pathFromPoints(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
  const Path inner =
      pathFromPoints(std::vector<Vec2>{{20, 20}, {80, 20}, {80, 80}, {20, 80}}, true);
  const std::vector<Path> sections = {benchArch(10, 3), benchArch(10, 5), benchArch(10, 2)};
  // Built once before the timing, for the area check and the counters.
  const ComponentRef first = newSweepComponent(*r, outer, inner, sections, {}, "Frame");
  // Covered cells times the area of a cell should give 6400. The allowance of 400 * cell shrinks
  // with the cell because counting whole cells errs along the edges: at 0.1 mm it is 40 mm^2, or
  // 4,000 of 640,000 cells.
  const std::size_t covered = coveredCells(*first);
  // The ring holds 100^2 - 60^2 mm^2.
  if (std::abs(static_cast<double>(covered) * cell * cell - 6400) > 400 * cell) {
    state.SkipWithError("the frame's covered area is wrong");
    return;
  }
  const double ours =
      bestMs(state, [&] { newSweepComponent(*r, outer, inner, sections, {}, "Frame"); });
  state.counters["cells"] = static_cast<double>(first->field->w * first->field->h);
  state.counters["covered"] = static_cast<double>(covered);
  state.counters["ours_ms"] = ours;
  // Only reported beside ours_ms; going over it doesn't fail the run.
  state.counters["budget_ms"] = 1000;
  state.counters["ns_per_cell"] = ours * 1e6 / static_cast<double>(covered);
}
BENCHMARK(BM_SweepFrame)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// A wave of 1,000 vertices across 200 mm with a 6 mm bead.
void BM_ExtrudeCurve(benchmark::State& state) {
  const double cell = 0.1 / static_cast<double>(state.range(0));
  const ReliefRef r = benchRelief(cell);
  std::vector<Vec2> wave;
  for (int i = 0; i < 1000; ++i) {
    // Steps of 0.2 mm, so x runs from 0 to 199.8.
    const double x = 0.2 * i;
    wave.push_back({x, 20 * std::sin(x / 15) + 5 * std::sin(x / 2.3)});
  }
  const Path drive = pathFromPoints(wave, false);
  const Path section = benchArch(6, 2);
  const ComponentRef first = newExtrudeComponent(*r, drive, section, {}, "Bead");
  const std::size_t covered = coveredCells(*first);
  const double length = polylineLength(wave, false);
  // A bead 6 mm wide should cover about 6 times the curve's length. The tenth of allowance is
  // needed because the sharpest crests turn at a radius of about 1 mm, less than the bead's half
  // width of 3 mm, so the bead overlaps itself there and those cells count once.
  if (std::abs(static_cast<double>(covered) * cell * cell - 6 * length) > 0.1 * 6 * length) {
    state.SkipWithError("the bead's covered area is wrong");
    return;
  }
  const double ours = bestMs(state, [&] { newExtrudeComponent(*r, drive, section, {}, "Bead"); });
  state.counters["covered"] = static_cast<double>(covered);
  state.counters["ours_ms"] = ours;
  state.counters["budget_ms"] = 500;
  state.counters["ns_per_cell"] = ours * 1e6 / static_cast<double>(covered);
}
BENCHMARK(BM_ExtrudeCurve)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

// A spiral of 2 m, 15 mm between turns, crossed by four straight drives.
std::vector<Path> benchRopeDrives() {
  std::vector<Vec2> spiral;
  double length = 0;
  // t is the angle in radians. The loop ends at the first vertex that brings the length to 2000
  // mm, after nearly six turns.
  for (double t = 0; length < 2000; t += 0.01) {
    // Starts 10 mm from the centre and moves out 15 mm per turn, so the radius is 25 after the
    // first turn and about 98 at the end.
    const double r = 10 + 15 * t / (2 * kBenchPi);
    spiral.push_back({r * std::cos(t), r * std::sin(t)});
    // The first vertex has no predecessor to measure from.
    if (spiral.size() > 1)
      length += std::hypot(spiral.back().x - spiral[spiral.size() - 2].x,
                           spiral.back().y - spiral[spiral.size() - 2].y);
  }
  std::vector<Path> drives = {pathFromPoints(spiral, false)};
  // Two horizontal and two vertical lines, off the centre by different amounts. They reach 110 mm
  // to each side, past the spiral's outermost turn, and also cross one another at four points,
  // such as (9, 8).
  for (const auto& [a, b] : {std::pair<Vec2, Vec2>{{-110, 8}, {110, 8}},
                             {{-110, -11}, {110, -11}},
                             {{9, -110}, {9, 110}},
                             {{-13, -110}, {-13, 110}}}) {
    drives.push_back(pathFromPoints(std::vector<Vec2>{a, b}, false));
  }
  return drives;
}

// Checks the crossings and the coverage once, then times makeRopeComponent on the same drives. The
// argument divides a cell of 0.25 mm.
void BM_RopeSpiral(benchmark::State& state) {
  const double cell = 0.25 / static_cast<double>(state.range(0));
  const ReliefRef r = benchRelief(cell);
  const std::vector<Path> drives = benchRopeDrives();
  const RopeParams p = ropeDefaults();
  // Found from the drives and the rope's settings alone, so the count doesn't depend on the cell.
  const std::size_t crossings = findRopeCrossings(drives, p).size();
  const ComponentRef first = makeRopeComponent(*r, drives, p, nullptr, "Rope");
  const std::size_t covered = coveredCells(*first);
  // The drives are fixed, so the count is compared exactly. A change to benchRopeDrives or to the
  // rope's defaults may need a new number here.
  if (crossings != 51 || covered == 0) {
    state.SkipWithError("the rope's crossings are missing");
    return;
  }
  const double ours = bestMs(state, [&] { makeRopeComponent(*r, drives, p, nullptr, "Rope"); });
  state.counters["crossings"] = static_cast<double>(crossings);
  state.counters["cells"] = static_cast<double>(first->field->w * first->field->h);
  state.counters["covered"] = static_cast<double>(covered);
  state.counters["ours_ms"] = ours;
  state.counters["budget_ms"] = 2000;
  state.counters["ns_per_cell"] = ours * 1e6 / static_cast<double>(covered);
}
BENCHMARK(BM_RopeSpiral)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

// Expands to main(), so it has to stand outside the namespaces.
BENCHMARK_MAIN();
