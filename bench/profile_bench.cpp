// Profile toolpaths of a page of text: DejaVu Sans outlines through FreeType, capitals 10 mm
// high, cut outside with a 3.175 mm tool in 3 passes, arc leads, 4 tabs and parts first. Goals:
// 2,000 glyphs in at most 1 s on one thread, at most 4 times Clipper's ClipperOffset of the same
// outlines (the core of the work), and at most 4.5 times the time for 4 times the glyphs.

#include <polyclipping/clipper.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "clipper_convert.h"
#include "geometry/exact/glyph_outlines.h"
#include "geometry/polygon/polygon.h"
#include "side_by_side.h"
#include "toolpaths/profile/profile.h"
#include "tools/tool.h"

namespace {

using namespace torlen;

constexpr double kDiameter = 3.175;
constexpr double kTolerance = 0.01;

struct Page {
  std::vector<Path> paths;
  ClipperLib::Paths clipperRings;
};

const Page& page(std::int64_t glyphs) {
  static std::map<std::int64_t, Page> pages;
  auto it = pages.find(glyphs);
  if (it != pages.end()) return it->second;
  const std::string line = "Sphinx of black quartz, judge my vow! 0123456789 &@%?";
  std::string text;
  for (std::int64_t count = 0; count < glyphs;) {
    char c = line[text.size() % line.size()];
    text += c;
    count += c != ' ';
  }
  PolygonSet rings = test::glyphOutlines(text, 10, kTolerance);
  Page p;
  for (const Polyline& r : rings) p.paths.push_back(pathFromPoints(r, true));
  p.clipperRings = toClipper(rings);
  return pages.emplace(glyphs, std::move(p)).first->second;
}

ProfileParams pageParams() {
  ProfileParams p = defaultProfileParams();
  p.cutDepth = 6;
  p.passDepth = 2;
  p.tabs.enabled = true;
  p.tabs.count = 4;
  p.lead.kind = lkArc;
  return p;
}

CutSetup pageSetup() {
  CutSetup s;
  s.cutOrder.partsFirst = true;
  s.tolerance = kTolerance;
  return s;
}

ClipperLib::Paths clipperOffset(const Page& p) {
  ClipperLib::ClipperOffset offset(2.0, 0.6 * kTolerance * kClipScale);
  offset.AddPaths(p.clipperRings, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  ClipperLib::Paths out;
  offset.Execute(out, kDiameter / 2 * kClipScale);
  return out;
}

void BM_ProfilePage(benchmark::State& state) {
  const Page& p = page(state.range(0));
  ToolPtr tool = newTool("3.175 mm", tkEndMill, kDiameter);
  const ProfileParams params = pageParams();
  const CutSetup setup = pageSetup();
  // Once before timing: one loop of ours for every ring of Clipper's offset, each cut in three
  // passes that each leave along the lead.
  ToolpathPtr tp = profileToolpath(p.paths, tool, params, setup, "page", {});
  std::int64_t rises = 0;
  for (std::size_t i = 1; i < tp->moves.size(); ++i)
    rises += tp->moves[i].kind == mkRapid && tp->moves[i].z == setup.safeZ &&
             tp->moves[i].x == tp->moves[i - 1].x && tp->moves[i].y == tp->moves[i - 1].y;
  const auto rings = static_cast<std::int64_t>(clipperOffset(p).size());
  state.counters["loops"] = static_cast<double>(rings);
  if (rises < 3 * rings - tp->leadsDropped * 3) {
    state.SkipWithError(("loops differ: " + std::to_string(rises) + " rises for " +
                         std::to_string(rings) + " Clipper rings")
                            .c_str());
    return;
  }
  // Beside the whole operation, our own merge and offset of the outlines, the part of the
  // work that Clipper's offset stands for.
  const auto times = bench::timeArmsInTurns(
      state,
      [&] { benchmark::DoNotOptimize(profileToolpath(p.paths, tool, params, setup, "page", {})); },
      [&] {
        PolygonSet merged = pathsToPolygons(p.paths, kTolerance);
        benchmark::DoNotOptimize(offsetPolygons(merged, kDiameter / 2, kTolerance, jkRound, {}));
      },
      [&] { benchmark::DoNotOptimize(clipperOffset(p)); });
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["offset_ms"] = times[1].bestMs;
  state.counters["clipper_ms"] = times[2].bestMs;
  state.counters["time_x"] = times[0].bestMs / times[2].bestMs;
}
BENCHMARK(BM_ProfilePage)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
