// Keeping a job of many small cuts out of clamps and screws, and routing rapids round them. No
// peer routes rapids round polygons at this scale, so the goals are absolute: applyAvoidAreas on
// 10,000 links and 200 areas within 3 s, growing at most 5 times per 4 times the job, and routes
// on one model within 0.2 s each after the first; the G-code of the job with its areas within 1.5
// times the same output without them (the obstacle sets kept from the job's calculation; coldX
// gives the output that grows them anew).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <span>

#include "base/constants.h"
#include "base/errors.h"
#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_loading.h"
#include "side_by_side.h"
#include "toolpaths/avoid/avoid_steps.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

struct Job {
  ToolpathPtr toolpath;
  std::vector<AvoidArea> areas;
  double size = 0;
};

Polyline circle(Vec2 c, double r) {
  int n = std::max(8, static_cast<int>(std::ceil(M_PI / std::acos(1 - 0.01 / r))));
  Polyline ring;
  for (int i = 0; i < n; ++i)
    ring.push_back({c.x + r * std::cos(2 * M_PI * i / n), c.y + r * std::sin(2 * M_PI * i / n)});
  return ring;
}

// Squares and circles of 2 to 6 mm on a jittered 12 mm grid, cut at one depth nearest first from
// home, one link each; areas placed at random among them, three quarters to go round.
Job makeJob(int links, int areaCount) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> unit(0, 1);
  int side = static_cast<int>(std::ceil(std::sqrt(links)));
  Job job;
  job.size = side * 12.0;
  job.toolpath = newToolpath("Bench", "Profile", newTool("6 mm", tkEndMill, 6));
  job.toolpath->homeX = job.toolpath->homeY = -10;
  for (int k = 0; k < links; ++k) {
    int row = k / side, col = k % side;
    if (row % 2) col = side - 1 - col;  // a serpentine is the nearest-first walk of a grid
    Vec2 c{col * 12 + 6 + (unit(rng) - 0.5) * 3, row * 12 + 6 + (unit(rng) - 0.5) * 3};
    double s = 1 + unit(rng) * 2;
    Toolpath& tp = *job.toolpath;
    if (k % 2) {
      travelAtSafeZ(tp, c.x + s, c.y);
      addPlunge(tp, c.x + s, c.y, -1, 0);
      addArc(tp, {c.x - s, c.y, -1}, c, 1, 0);
      addArc(tp, {c.x + s, c.y, -1}, c, 1, 0);
    } else {
      travelAtSafeZ(tp, c.x - s, c.y - s);
      addPlunge(tp, c.x - s, c.y - s, -1, 0);
      for (Vec2 d : {Vec2{s, -s}, Vec2{s, s}, Vec2{-s, s}, Vec2{-s, -s}})
        addFeed(tp, c.x + d.x, c.y + d.y, -1, 0);
    }
    Vec3 at = lastToolpathPoint(tp);
    addRapid(tp, at.x, at.y, tp.safeZ);
  }
  for (int i = 0; i < areaCount; ++i) {
    Vec2 c{unit(rng) * job.size, unit(rng) * job.size};
    AvoidArea area;
    area.clearance = 3;
    area.passOver = i % 4 == 3;
    if (i % 2) {
      area.polygons.push_back(circle(c, 3 + unit(rng) * 2));
    } else {
      double w = 20 + unit(rng) * 20, h = w / 2, a = unit(rng) * M_PI;
      Polyline ring;
      for (Vec2 p :
           {Vec2{-w / 2, -h / 2}, Vec2{w / 2, -h / 2}, Vec2{w / 2, h / 2}, Vec2{-w / 2, h / 2}})
        ring.push_back({c.x + p.x * std::cos(a) - p.y * std::sin(a),
                        c.y + p.x * std::sin(a) + p.y * std::cos(a)});
      area.polygons.push_back(ring);
    }
    job.areas.push_back(area);
  }
  return job;
}

// The result keeps its cuts out of the areas' reach and its rapids clear of them, but for the
// crossings of the rapids counted as blocked.
bool checkResult(const Toolpath& tp, const std::vector<AvoidArea>& areas, AvoidResult result,
                 std::int64_t& routed) {
  AvoidModel model = buildAvoidModel(areas, toolRadius(*tp.tool));
  ObstacleSet reach = buildObstacleSet(areas, toolRadius(*tp.tool) - 0.02, false);
  ObstacleSet reachOver = buildObstacleSet(areas, toolRadius(*tp.tool) - 0.02, true);
  Vec3 at = toolpathHome(tp);
  std::int64_t crossing = 0;
  routed = 0;
  for (const Move& m : linearizedMoves(tp, 0.01)) {
    Vec3 e = moveEnd(m);
    if (m.kind == mkRapid) {
      if (rapidMeetsAvoidAreas(model, tp.safeZ, at, e)) ++crossing;
      if (std::abs(e.z - tp.safeZ) < 1e-9 && std::abs(at.z - tp.safeZ) < 1e-9) ++routed;
    } else if (segmentEntersObstacles(reach, {at.x, at.y}, {e.x, e.y}) ||
               segmentEntersObstacles(reachOver, {at.x, at.y}, {e.x, e.y})) {
      return false;
    }
    at = e;
  }
  // A blocked rapid crosses at the travel height, with the lift or descent at its end inside.
  return crossing <= 3 * result.blocked;
}

void BM_ApplyAvoidAreas(benchmark::State& state) {
  Job job = makeJob(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  {
    Toolpath copy = *job.toolpath;
    AvoidResult r = applyAvoidAreas(copy, job.areas);
    std::int64_t legs = 0;
    if (!checkResult(copy, job.areas, r, legs)) {
      state.SkipWithError("a cut or rapid meets an avoid area");
      return;
    }
    state.counters["blocked"] = static_cast<double>(r.blocked);
    state.counters["safeLegs"] = static_cast<double>(legs);
    state.counters["leftOutMm"] = r.leftOut;
  }
  // Each timed run grows the areas anew, as after an edit: the first clearance moves by a bit, so
  // no obstacle set kept from an earlier run serves it.
  std::vector<AvoidArea> edited = job.areas;
  for (auto _ : state) {
    state.PauseTiming();
    Toolpath copy = *job.toolpath;
    edited[0].clearance = std::nextafter(edited[0].clearance, kInf);
    state.ResumeTiming();
    benchmark::DoNotOptimize(applyAvoidAreas(copy, edited));
  }
}
BENCHMARK(BM_ApplyAvoidAreas)
    ->Args({2500, 50})
    ->Args({10000, 200})
    ->Args({40000, 800})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_RoutesOnOneModel(benchmark::State& state) {
  Job job = makeJob(10000, 200);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(0, job.size);
  for (auto _ : state) {
    AvoidModel model = buildAvoidModel(job.areas, 3);
    double first = 0, rest = 0;
    int routes = 0;
    for (int i = 0; i < 1000; ++i) {
      Vec3 a{coord(rng), coord(rng), 5}, b{coord(rng), coord(rng), 5};
      if (isInsideObstacles(model.aroundSet, {a.x, a.y}) ||
          isInsideObstacles(model.aroundSet, {b.x, b.y}))
        continue;
      std::vector<Vec3> way;
      auto t0 = std::chrono::steady_clock::now();
      planRapid(model, 5, a, b, way);
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (routes++ == 0) {
        first = s;
      } else {
        rest += s;
      }
    }
    state.counters["firstS"] = first;
    state.counters["perRouteS"] = routes > 1 ? rest / (routes - 1) : 0;
  }
}
BENCHMARK(BM_RoutesOnOneModel)->Unit(benchmark::kMillisecond)->Iterations(1);

// The kept job through the grbl mm post, with its areas (every approach and the way home planned,
// every written rapid tested) and without them.
void BM_GenerateMapped(benchmark::State& state) {
  Job job = makeJob(10000, 200);
  Toolpath kept = *job.toolpath;
  AvoidResult r = applyAvoidAreas(kept, job.areas);
  // The writer refuses a blocked rapid: leave out the areas such a rapid meets, and keep again.
  for (int round = 0; round < 4 && r.blocked > 0; ++round) {
    const double radius = toolRadius(*kept.tool);
    AvoidModel model = buildAvoidModel(job.areas, radius);
    std::vector<bool> drop(job.areas.size(), false);
    Vec3 at = toolpathHome(kept);
    for (const Move& m : linearizedMoves(kept, 0.01)) {
      Vec3 e = moveEnd(m);
      if (m.kind == mkRapid && rapidMeetsAvoidAreas(model, kept.safeZ, at, e)) {
        for (std::size_t i = 0; i < job.areas.size(); ++i) {
          AvoidModel one = buildAvoidModel(std::span(&job.areas[i], 1), radius);
          if (rapidMeetsAvoidAreas(one, kept.safeZ, at, e)) drop[i] = true;
        }
      }
      at = e;
    }
    std::vector<AvoidArea> left;
    for (std::size_t i = 0; i < job.areas.size(); ++i)
      if (!drop[i]) left.push_back(job.areas[i]);
    job.areas = left;
    kept = *job.toolpath;
    r = applyAvoidAreas(kept, job.areas);
  }
  std::vector<ToolpathPtr> toolpaths{std::make_shared<Toolpath>(kept)};
  PostPtr post;
  for (const BuiltInPost& p : builtInPosts())
    if (p.fileName == "Grbl_mm.pp") post = buildPostFromText(p.text, std::string(p.fileName), {});
  OutputJob with;
  with.fileName = "bench.torlen";
  with.width = with.height = job.size, with.thickness = 5;
  with.homeX = with.homeY = -10;
  with.safeZ = kept.safeZ;
  OutputJob without = with;
  with.avoidAreas = job.areas;
  std::size_t withBytes = 0, withoutBytes = 0;
  try {
    withBytes = generateMapped(post, toolpaths, with, "", OutputOptions{}).text.size();
    withoutBytes = generateMapped(post, toolpaths, without, "", OutputOptions{}).text.size();
  } catch (const ValueError& e) {
    std::string why = std::string(e.what()) + " (" + std::to_string(r.blocked) + " blocked)";
    state.SkipWithError(why.c_str());
    return;
  }
  bench::timeInTurns(
      state, "noAreas",
      [&] {
        GcodeOutput out = generateMapped(post, toolpaths, with, "", OutputOptions{});
        benchmark::DoNotOptimize(out.text.data());
      },
      [&] {
        GcodeOutput out = generateMapped(post, toolpaths, without, "", OutputOptions{});
        benchmark::DoNotOptimize(out.text.data());
      });
  // The part of the extra time that builds the tool's obstacle sets, once per toolpath: kept
  // from the calculation above, and built anew (the areas' first clearance a bit changed, as
  // after an edit). A cold output costs coldX times the output without areas.
  auto m0 = std::chrono::steady_clock::now();
  AvoidModel model = buildAvoidModel(job.areas, toolRadius(*kept.tool));
  benchmark::DoNotOptimize(model.aroundSet.polygons.data());
  double modelMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m0).count();
  std::vector<AvoidArea> edited = job.areas;
  double cold = kInf;
  for (int i = 0; i < 3; ++i) {
    edited[0].clearance = std::nextafter(edited[0].clearance, kInf);
    auto c0 = std::chrono::steady_clock::now();
    AvoidModel built = buildAvoidModel(edited, toolRadius(*kept.tool));
    benchmark::DoNotOptimize(built.aroundSet.polygons.data());
    cold = std::min(
        cold,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count());
  }
  state.counters["modelMs"] = modelMs;
  state.counters["coldModelMs"] = cold;
  state.counters["coldX"] =
      (state.counters["torlen_ms"] - modelMs + cold) / state.counters["noAreas_ms"];
  state.counters["areas"] = static_cast<double>(job.areas.size());
  state.counters["extraBytes"] = static_cast<double>(withBytes) - static_cast<double>(withoutBytes);
}
BENCHMARK(BM_GenerateMapped)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
