// The line operations. Goals:
// - Prism Carve of 200 DejaVu Sans glyphs (capitals 10 mm high) with a 60 degree V-bit, depth 4
//   in passes of 0.1 (40 passes): at most 1.3 times the same 40 offsets of the outlines made by
//   Clipper's ClipperOffset, so that the operation adds little beyond its offsets.
// - Texture over a 600 x 600 mm rectangle with a 6 mm ball nose: at most 1 s on one core, and
//   linear in its rows: half the stepover at most 2.2 times as long.
// - Fluting, Edge Form and Thread Mill on 1,000 vectors, for scale.

#include <polyclipping/clipper.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "clipper_convert.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/polygon/polygon.h"
#include "side_by_side.h"
#include "toolpaths/lineops/lineops.h"
#include "toolpaths/threadmill/threadmill.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

constexpr double kLineTolerance = 0.01;

CutSetup lineSetup() {
  CutSetup s;
  s.tolerance = kLineTolerance;
  return s;
}

struct GlyphPage {
  std::vector<Path> paths;
  ClipperLib::Paths clipperRings;  // merged by our even-odd merge, as the operation sees them
};

const GlyphPage& glyphPage() {
  static const GlyphPage page = [] {
    const std::string line = "Sphinx of black quartz, judge my vow! 0123456789 &@%?";
    std::string text;
    for (int count = 0; count < 200;) {
      char c = line[text.size() % line.size()];
      text += c;
      count += c != ' ';
    }
    PolygonSet rings = test::glyphOutlines(text, 10, kLineTolerance);
    GlyphPage p;
    for (const Polyline& r : rings) p.paths.push_back(pathFromPoints(r, true));
    p.clipperRings = toClipper(pathsToPolygons(p.paths, kLineTolerance));
    return p;
  }();
  return page;
}

// The rings of the 40 passes, each the outlines offset inwards by (4 - z) tan 30; those of at
// least minArea mm2 counted.
std::size_t clipperPrismRings(const GlyphPage& p, const std::vector<double>& offsets,
                              double minArea = 0) {
  std::size_t rings = 0;
  for (double d : offsets) {
    ClipperLib::ClipperOffset offset(2.0, 0.6 * kLineTolerance * kClipScale);
    offset.AddPaths(p.clipperRings, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    offset.Execute(out, -d * kClipScale);
    for (const ClipperLib::Path& r : out)
      rings += std::abs(ClipperLib::Area(r)) >= minArea * kClipScale * kClipScale;
  }
  return rings;
}

void BM_PrismCarveGlyphs(benchmark::State& state) {
  const GlyphPage& page = glyphPage();
  ToolPtr bit = newTool("60 degree V-bit", tkVBit, 12);
  bit->includedAngle = 60;
  bit->tipDiameter = 0;
  PrismParams params = defaultPrismParams();
  params.depth = 4;
  params.passDepth = 0.1;
  const CutSetup setup = lineSetup();
  const double t = std::tan(M_PI / 6);
  std::vector<double> offsets;
  for (int i = 1; i <= 40; ++i) offsets.push_back((4 - 0.1 * i) * t);
  // Once before timing: one of our rings for each of Clipper's, pass by pass, but for slivers
  // under 0.01 x 0.01 mm that either engine may keep or drop as the passes vanish.
  ToolpathPtr tp = calcPrismCarve(page.paths, bit, params, setup, "prism");
  std::size_t plunges = 0;
  for (const Move& m : tp->moves) plunges += m.kind == mkPlunge;
  const std::size_t rings = clipperPrismRings(page, offsets);
  const std::size_t solid = clipperPrismRings(page, offsets, 1e-4);
  state.counters["rings"] = static_cast<double>(plunges);
  if (plunges < solid || plunges > rings) {
    state.SkipWithError(("rings differ: " + std::to_string(plunges) + " for Clipper's " +
                         std::to_string(solid) + " to " + std::to_string(rings))
                            .c_str());
    return;
  }
  const auto times = bench::timeArmsInTurns(
      state,
      [&] { benchmark::DoNotOptimize(calcPrismCarve(page.paths, bit, params, setup, "prism")); },
      [&] { benchmark::DoNotOptimize(clipperPrismRings(page, offsets)); },
      [&] {
        PolygonSet region = pathsToPolygons(page.paths, kLineTolerance);
        for (double d : offsets)
          benchmark::DoNotOptimize(offsetPolygons(region, -d, kLineTolerance, jkRound, {}));
      });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["clipper_ms"] = times[1].bestMs;
  state.counters["offsets_ms"] = times[2].bestMs;
  state.counters["x_clipper"] = times[0].bestMs / times[1].bestMs;
}
BENCHMARK(BM_PrismCarveGlyphs)->Unit(benchmark::kMillisecond)->Iterations(3);

ToolpathPtr textureSheet(double overlap) {
  ToolPtr ball = newTool("6 mm ball nose", tkBallNose, 6);
  TextureParams params = defaultTextureParams();
  params.useSelection = false;
  params.maxOverlap = overlap;
  return calcTexture({}, ball, params, Rect{0, 0, 600, 600}, lineSetup(), "texture");
}

std::int64_t textureRises(const Toolpath& tp) {
  std::int64_t rises = 0;
  for (std::size_t i = 1; i < tp.moves.size(); ++i)
    rises += tp.moves[i].kind == mkRapid && tp.moves[i].x == tp.moves[i - 1].x &&
             tp.moves[i].y == tp.moves[i - 1].y;
  return rises;
}

// Half the stepover (overlap 75 % instead of 50 %) against the default.
void BM_TextureSheet(benchmark::State& state) {
  // Once before timing: half the stepover cuts about twice the rows (one rise per row part).
  const double ratio = static_cast<double>(textureRises(*textureSheet(75))) /
                       static_cast<double>(textureRises(*textureSheet(50)));
  state.counters["rows_x"] = ratio;
  state.counters["moves"] = static_cast<double>(textureSheet(50)->moves.size());
  if (!(ratio > 1.8 && ratio < 2.2)) {
    state.SkipWithError(("rows do not double: " + std::to_string(ratio)).c_str());
    return;
  }
  const auto times = bench::timeArmsInTurns(
      state, [&] { benchmark::DoNotOptimize(textureSheet(50)); },
      [&] { benchmark::DoNotOptimize(textureSheet(75)); });
  state.counters["default_ms"] = times[0].bestMs;
  state.counters["half_step_ms"] = times[1].bestMs;
  state.counters["time_x"] = times[1].bestMs / times[0].bestMs;
}
BENCHMARK(BM_TextureSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 vectors in a 40 x 25 grid, 20 mm apart: open S-curves, closed rounded squares and M6
// circles.
std::vector<Path> vectorGrid(int kind) {
  std::vector<Path> paths;
  for (int i = 0; i < 1000; ++i) {
    Vec2 c{20.0 * (i % 40), 20.0 * (i / 40)};
    if (kind == 0) {
      Path p;
      addVertex(p, c + Vec2{-8, -4});
      arcTo(p, c, 0.8);
      arcTo(p, c + Vec2{8, 4}, -0.8);
      paths.push_back(p);
    } else if (kind == 1) {
      paths.push_back(roundedRectPath(c.x - 6, c.y - 6, 12, 12, 2));
    } else {
      paths.push_back(circlePath(c, 3));
    }
  }
  return paths;
}

void BM_FlutingThousand(benchmark::State& state) {
  const std::vector<Path> paths = vectorGrid(0);
  ToolPtr ball = newTool("6 mm ball nose", tkBallNose, 6);
  FlutingParams params = defaultFlutingParams();
  params.cutDepth = 3;
  params.passDepth = 1;
  params.rampLength = 6;
  std::size_t moves = 0;
  for (auto _ : state) {
    ToolpathPtr tp = calcFluting(paths, ball, params, lineSetup(), "fluting");
    moves = tp->moves.size();
  }
  state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(BM_FlutingThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EdgeFormThousand(benchmark::State& state) {
  const std::vector<Path> paths = vectorGrid(1);
  ToolPtr form = newTool("Form tool", tkFormTool, 8);
  EdgeFormParams params = defaultEdgeFormParams();
  params.passes = 3;
  params.reach = 3;
  params.lead = 4;
  params.clearChips = state.range(0) != 0;
  params.clearEvery = 10;
  std::size_t moves = 0;
  for (auto _ : state) {
    ToolpathPtr tp = calcEdgeForm(paths, form, params, lineSetup(), "edge");
    moves = tp->moves.size();
  }
  state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(BM_EdgeFormThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThreadMillThousand(benchmark::State& state) {
  const std::vector<Path> paths = vectorGrid(2);
  ToolPtr mill = newTool("Thread mill", tkThreadMill, 4);
  mill->threadPitch = 1;
  mill->threadTeeth = 1;
  ThreadMillParams params = defaultThreadMillParams();
  params.passes = 2;
  std::size_t moves = 0;
  for (auto _ : state) {
    ToolpathPtr tp = calcThreadMill(paths, mill, params, lineSetup(), "thread");
    moves = tp->moves.size();
  }
  state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(BM_ThreadMillThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
