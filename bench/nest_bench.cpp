// Nesting on a 2440 x 1220 sheet, spacing 8, border 4, four rotations, with
// instances made in code from fixed seeds: rectangles and mixed shapes (L
// shapes, rounded rectangles, discs, rings with holes, stars, random
// outlines) of 25 to 200 parts, a set that needs the parts' holes and one
// that needs several sheets.
//
// Against libnest2d (no-fit-polygon placer, first-fit selection, the same
// four rotations, distance = part spacing, bottom-left alignment and start,
// one thread), each run once per instance in turns: its sheets, density, time
// and overlapping pairs beside ours after the greedy pass and after the 2 s
// and 10 s budgets. Goal after 10 s: no more sheets than libnest2d, density
// at least 0.95 x.
//
// Other goals: the greedy pass of 200 mixed parts, rasters included, within
// 1 s and growing at most linearly with the part count; at least 10 trials
// per second at 100 parts; groupItems of 5,000 items (a page of text on
// plates) within 1 s.
//
// Density is the part area over the full sheets before the last plus the
// bounding box of the parts on the last.

// libnest2d and the boost headers beneath it stay in this file.
#define LIBNEST2D_GEOMETRIES_clipper
#define LIBNEST2D_OPTIMIZER_nlopt
#define LIBNEST2D_THREADING_std
#include <libnest2d/common.hpp>
// Under C++20 a != b also tries the reversed a == b, and libnest2d's
// Degrees/Radians comparisons make its Radians != Radians ambiguous; this
// exact match compares the values as C++17's built-in != does.
namespace libnest2d {
inline bool operator==(const Radians& a, const Radians& b) {
  return static_cast<double>(a) == static_cast<double>(b);
}
}  // namespace libnest2d
#include <libnest2d/libnest2d.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "geometry/nest/nest_fixtures.h"
#include "geometry/nest/nest_steps.h"
#include "side_by_side.h"

namespace {

using namespace torlen;
using Clock = std::chrono::steady_clock;

constexpr double kSheetW = 2440;
constexpr double kSheetH = 1220;
constexpr double kSpacing = 8;
constexpr double kBorder = 4;
constexpr std::int64_t kMaxSheets = 50;
const PolygonSet kSheet = test::rectSet(0, 0, kSheetW, kSheetH);

enum Kind { kRects = 0, kMixed = 1, kHoles = 2, kManySheets = 3 };

std::vector<PolygonSet> instance(int kind, int count) {
  switch (kind) {
    case kRects:
      return test::randomRects(count, 60, 220, 1000 + count);
    case kMixed:
      return test::mixedParts(count, 220, 2000 + count);
    case kHoles: {
      // At 100 parts, ten rings that take one sheet in two rows of five, and
      // squares that fit beside them only when the rings' holes take some.
      std::vector<PolygonSet> parts;
      for (int i = 0; i < count / 10; ++i) parts.push_back(test::squareRing(400, 300));
      for (int i = parts.size(); i < count; ++i) {
        parts.push_back(test::rectSet(0, 0, 120 + (i % 3) * 10, 120 + (i % 2) * 10));
      }
      return parts;
    }
    default:
      return test::mixedParts(count, 600, 3000 + count);
  }
}

NestSettings benchSettings() {
  NestSettings s;
  s.partSpacing = kSpacing;
  s.borderGap = kBorder;
  s.rotationSteps = 4;
  return s;
}

// What both engines are measured by.
struct NestFigures {
  double sheets = 0;
  double density = 0;
  double unplaced = 0;
  double overlaps = 0;  // pairs of placed parts that overlap by more than 1 mm2
};

// Part area over the full sheets before the last and the bounding box of the
// parts on the last; lastBounds is that box.
double density(double partArea, double sheetsUsed, const Rect& lastBounds) {
  if (sheetsUsed < 1) return 0;
  const double lastArea = (lastBounds.maxX - lastBounds.minX) * (lastBounds.maxY - lastBounds.minY);
  return partArea / (kSheetW * kSheetH * (sheetsUsed - 1) + lastArea);
}

NestFigures figures(const std::vector<PolygonSet>& parts, const NestResult& r) {
  double area = 0;
  Rect last;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!r.placements[p].placed) continue;
    const PolygonSet placed = transformPolylines(parts[p], r.placements[p].transform);
    area += std::abs(polygonsArea(placed));
    if (r.sheetOf[p] == r.sheetsUsed - 1) last = unionRects(last, polylinesBounds(placed));
  }
  const auto sheets = static_cast<double>(r.sheetsUsed);
  return {sheets, density(area, sheets, last),
          static_cast<double>(parts.size()) - static_cast<double>(r.placedCount)};
}

void report(benchmark::State& state, const std::string& prefix, const NestFigures& f) {
  state.counters[prefix + "sheets"] = f.sheets;
  state.counters[prefix + "density"] = f.density;
  state.counters[prefix + "unplaced"] = f.unplaced;
}

// How libnest2d is run. Its no-fit polygons are built for convex shapes only
// (the level its Clipper backend provides), and with concave parts as given
// they can overlap; as convex hulls they cannot. From the sheet's corner its
// default objective, the distance to the sheet's centre, draws the pile along
// a diagonal; from the centre it grows round, and the bottom-left alignment
// moves it to the corner at the end.
struct PeerSetup {
  bool hulls = false;       // concave parts handed over as their convex hulls
  bool fromCentre = false;  // starting point at the sheet's centre
};

// libnest2d's shape of a part: its outer ring as a closed clockwise contour,
// in its units of 1e-6 mm. Holes are left out: libnest2d places nothing
// inside a part, and it inflates a part with large holes to a negative area
// and drops it as unpackable.
libnest2d::Item toLibnest2d(const PolygonSet& part, bool hull) {
  std::size_t outer = 0;
  for (std::size_t i = 1; i < part.size(); ++i) {
    if (polygonArea(part[i]) > polygonArea(part[outer])) outer = i;
  }
  ClipperLib::Path contour;
  contour.reserve(part[outer].size() + 1);
  for (Vec2 v : part[outer]) contour.push_back({libnest2d::mm(v.x), libnest2d::mm(v.y)});
  std::reverse(contour.begin(), contour.end());
  contour.push_back(contour.front());
  if (hull) contour = libnest2d::shapelike::convexHull(contour);
  return libnest2d::Item(contour);
}

// A placed part for the overlap check, in libnest2d's units.
struct PlacedPaths {
  std::int64_t sheet = -1;
  ClipperLib::Paths paths;  // even-odd
  ClipperLib::IntRect box{0, 0, 0, 0};
};

PlacedPaths placedPaths(std::int64_t sheet, ClipperLib::Paths paths) {
  PlacedPaths placed{sheet, std::move(paths)};
  ClipperLib::Clipper bounds;
  bounds.AddPaths(placed.paths, ClipperLib::ptSubject, true);
  placed.box = bounds.GetBounds();
  return placed;
}

// Pairs of parts on one sheet whose areas overlap by more than 1 mm2.
double overlappingPairs(const std::vector<PlacedPaths>& placed) {
  const auto unit = static_cast<double>(libnest2d::mm(1));
  double pairs = 0;
  for (std::size_t a = 0; a < placed.size(); ++a) {
    for (std::size_t b = a + 1; b < placed.size(); ++b) {
      const PlacedPaths& p = placed[a];
      const PlacedPaths& q = placed[b];
      if (p.sheet < 0 || p.sheet != q.sheet || p.box.right <= q.box.left ||
          q.box.right <= p.box.left || p.box.bottom <= q.box.top || q.box.bottom <= p.box.top) {
        continue;
      }
      ClipperLib::Clipper clipper;
      clipper.AddPaths(p.paths, ClipperLib::ptSubject, true);
      clipper.AddPaths(q.paths, ClipperLib::ptClip, true);
      ClipperLib::Paths common;
      clipper.Execute(ClipperLib::ctIntersection, common, ClipperLib::pftEvenOdd,
                      ClipperLib::pftEvenOdd);
      double area = 0;
      for (const ClipperLib::Path& path : common) area += std::abs(ClipperLib::Area(path));
      if (area > unit * unit) ++pairs;
    }
  }
  return pairs;
}

// Our nest's overlapping pairs, every ring of each part included.
double overlappingPairs(const std::vector<PolygonSet>& parts, const NestResult& r) {
  std::vector<PlacedPaths> placed;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!r.placements[p].placed) continue;
    ClipperLib::Paths paths;
    for (const Polyline& ring : transformPolylines(parts[p], r.placements[p].transform)) {
      ClipperLib::Path path;
      for (Vec2 v : ring) path.push_back({libnest2d::mm(v.x), libnest2d::mm(v.y)});
      paths.push_back(std::move(path));
    }
    placed.push_back(placedPaths(r.sheetOf[p], std::move(paths)));
  }
  return overlappingPairs(placed);
}

NestFigures nestWithLibnest2d(const std::vector<PolygonSet>& parts, const PeerSetup& setup) {
  std::vector<libnest2d::Item> items;
  items.reserve(parts.size());
  for (const PolygonSet& part : parts) items.push_back(toLibnest2d(part, setup.hulls));
  libnest2d::NestConfig<libnest2d::NfpPlacer, libnest2d::FirstFitSelection> config;
  auto& placer = config.placer_config;
  using Alignment = libnest2d::NfpPlacer::Config::Alignment;
  placer.rotations = {0.0, libnest2d::Pi / 2, libnest2d::Pi, 3 * libnest2d::Pi / 2};
  placer.alignment = Alignment::BOTTOM_LEFT;
  placer.starting_point = setup.fromCentre ? Alignment::CENTER : Alignment::BOTTOM_LEFT;
  placer.parallel = false;
  // Items are inflated by half the distance and the sheet is not shrunk, so
  // the gap to the sheet's edge is half the spacing: the border of 4.
  const libnest2d::Box bin(libnest2d::Point{0, 0},
                           libnest2d::Point{libnest2d::mm(kSheetW), libnest2d::mm(kSheetH)});
  const std::size_t bins = libnest2d::nest(items, bin, libnest2d::mm(kSpacing), config);

  NestFigures f;
  f.sheets = static_cast<double>(bins);
  double area = 0;
  Rect last;
  const double toMm = 1.0 / static_cast<double>(libnest2d::mm(1));
  for (std::size_t p = 0; p < items.size(); ++p) {
    const int sheet = items[p].binId();
    if (sheet < 0) {
      ++f.unplaced;
      continue;
    }
    area += std::abs(polygonsArea(parts[p]));
    if (static_cast<std::size_t>(sheet) + 1 != bins) continue;
    const libnest2d::Box b = items[p].boundingBox();
    last = unionRects(last, Rect{static_cast<double>(b.minCorner().X) * toMm,
                                 static_cast<double>(b.minCorner().Y) * toMm,
                                 static_cast<double>(b.maxCorner().X) * toMm,
                                 static_cast<double>(b.maxCorner().Y) * toMm});
  }
  f.density = density(area, f.sheets, last);
  std::vector<PlacedPaths> placed;
  for (const libnest2d::Item& item : items) {
    placed.push_back(placedPaths(item.binId(), {item.transformedShape().Contour}));
  }
  f.overlaps = overlappingPairs(placed);
  return f;
}

// The greedy pass, sheet and part rasters included.
void BM_NestGreedy(benchmark::State& state) {
  const std::vector<PolygonSet> parts =
      instance(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  NestResult best;
  for (auto _ : state) {
    NestSearch search = initNestSearch(parts, kSheet, benchSettings(), kMaxSheets, kNestSeed);
    while (greedyStep(search, {})) {}
    best = search.best;
    benchmark::DoNotOptimize(best.placedCount);
  }
  report(state, "", figures(parts, best));
}

// libnest2d once in each setup, then the worker's loop in this thread: the
// greedy pass and trials until 10 s are spent, with the best at 2 s and at
// 10 s. Against each setup: <setup>_density_x, our density after 10 s over
// its, and <setup>_sheets_over, our sheets after 10 s less its. match_s is the
// search time at which our best first met both goals against every setup
// whose nest has no overlaps (0: the greedy pass did, -1: none did).
void BM_NestAgainstLibnest2d(benchmark::State& state) {
  const std::vector<PolygonSet> parts =
      instance(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::pair<std::string, PeerSetup> setups[] = {
      {"libnest2d", {false, false}},
      {"libnest2d_hulls", {true, false}},
      {"libnest2d_centre", {true, true}},
  };
  NestFigures peers[3];
  NestFigures greedy;
  NestFigures quick;
  NestFigures normal;
  double greedyMs = 0;
  double matchSeconds = -1;
  double searchSeconds = 0;
  std::int64_t trials = 0;
  auto meetsGoals = [&](const NestFigures& f) {
    for (const NestFigures& peer : peers) {
      if (peer.overlaps > 0) continue;
      if (f.unplaced > peer.unplaced || f.sheets > peer.sheets || f.density < 0.95 * peer.density) {
        return false;
      }
    }
    return true;
  };
  auto ours = [&] {
    const Clock::time_point begin = Clock::now();
    NestSearch search = initNestSearch(parts, kSheet, benchSettings(), kMaxSheets, kNestSeed);
    while (greedyStep(search, {})) {}
    const Clock::time_point start = Clock::now();
    greedyMs = std::chrono::duration<double, std::milli>(start - begin).count();
    greedy = figures(parts, search.best);
    if (meetsGoals(greedy)) matchSeconds = 0;
    bool quickTaken = false;
    for (;;) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (!quickTaken && elapsed >= 2) {
        quick = figures(parts, search.best);
        quickTaken = true;
      }
      if (elapsed >= 10 || !search.hasBest || parts.size() < 2) break;
      if (searchStep(search, {}) && matchSeconds < 0 && meetsGoals(figures(parts, search.best))) {
        matchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    searchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    normal = figures(parts, search.best);
    normal.overlaps = overlappingPairs(parts, search.best);
    if (!quickTaken) quick = normal;
    trials = search.evaluations;
  };
  auto peer = [&](std::size_t i) {
    return [&, i] { peers[i] = nestWithLibnest2d(parts, setups[i].second); };
  };
  const auto times = bench::timeArmsInTurns(state, peer(0), peer(1), peer(2), ours);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& name = setups[i].first;
    report(state, name + "_", peers[i]);
    state.counters[name + "_overlaps"] = peers[i].overlaps;
    state.counters[name + "_ms"] = times[i].bestMs;
    state.counters[name + "_density_x"] =
        peers[i].density > 0 ? normal.density / peers[i].density : 0;
    state.counters[name + "_sheets_over"] = normal.sheets - peers[i].sheets;
  }
  report(state, "greedy_", greedy);
  state.counters["greedy_ms"] = greedyMs;
  report(state, "quick_", quick);
  report(state, "normal_", normal);
  state.counters["normal_overlaps"] = normal.overlaps;
  state.counters["match_s"] = matchSeconds;
  state.counters["trials"] = static_cast<double>(trials);
  state.counters["trials_per_s"] = searchSeconds > 0 ? (trials - 1) / searchSeconds : 0;
}

// A page of text on plates: 50 plates of 99 letters each.
void BM_GroupItems(benchmark::State& state) {
  std::vector<PolygonSet> outlines;
  for (int plate = 0; plate < 50; ++plate) {
    const double x = (plate % 10) * 250.0;
    const double y = (plate / 10) * 120.0;
    outlines.push_back(test::rectSet(x, y, 240, 110));
    for (int k = 0; k < 99; ++k) {
      const double lx = x + 5 + (k % 33) * 7;
      const double ly = y + 10 + (k / 33) * 30;
      PolygonSet letter = test::rectSet(lx, ly, 5, 8);
      if (k % 2 == 0)
        letter.push_back({{lx + 1, ly + 2}, {lx + 1, ly + 6}, {lx + 4, ly + 6}, {lx + 4, ly + 2}});
      outlines.push_back(letter);
    }
  }
  std::size_t groups = 0;
  for (auto _ : state) {
    groups = groupItems(outlines).size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["items"] = static_cast<double>(outlines.size());
  state.counters["groups"] = static_cast<double>(groups);
}

void instanceArgs(benchmark::internal::Benchmark* b) {
  for (int kind : {kRects, kMixed}) {
    for (int n : {25, 50, 100, 200}) b->Args({kind, n});
  }
  b->Args({kHoles, 100});
  b->Args({kManySheets, 100});
}

BENCHMARK(BM_NestGreedy)->Apply(instanceArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestAgainstLibnest2d)->Apply(instanceArgs)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_GroupItems)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
