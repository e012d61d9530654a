// The stock simulation on a real finishing toolpath (a 3D raster of a 3 mm ball nose over a sine
// relief on a 300 x 150 x 20 mm stock) against a CPU peer that cuts the same segments with the
// same closed forms in float64, on one thread and on all cores. A 200 x 200-cell window of the
// simulation is checked against the tests' reference before anything is timed (the frames of the
// simulated stock are stock_view_bench's). gpu_cpu_ms is the CPU time of every thread of the
// process during the simulation, the driver's included.
// One-shot playback of 1M and 10M moves reports the resident size it adds at its peak; long
// slanted moves across a sheet are checked against the reference cell by cell.
// Goals: 1M moves queued in 0.3 s and simulated on the 2000 x 1000-cell grid in 15 s; time linear
// in the moves within 20 %, at most 4x per halving of the cell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "finishing_raster.h"
#include "gpu/gl/gl_steps.h"
#include "gpu/gpu.h"
#include "offscreen_gl.h"
#include "side_by_side.h"
#include "simulation/stock/stock.h"
#include "support/stock_reference.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kWidth = 300, kHeight = 150, kBottom = -20, kTop = 0;

using bench::finishingRaster;

// The CPU peer: the ball's closed forms of the cut pass in float64 over rows j0 ... j1 - 1.
void cpuCut(std::vector<double>& z, std::int64_t cols, double cell, double R,
            const std::vector<SimSegment>& segs, std::int64_t j0, std::int64_t j1) {
  for (const SimSegment& s : segs) {
    if (s.a < 0.5f) continue;
    double x0 = s.x0, y0 = s.y0, z0 = s.z0, x1 = s.x1, y1 = s.y1, z1 = s.z1;
    std::int64_t ja =
        std::max(j0, static_cast<std::int64_t>(std::floor((std::min(y0, y1) - R) / cell)));
    std::int64_t jb =
        std::min(j1 - 1, static_cast<std::int64_t>(std::ceil((std::max(y0, y1) + R) / cell)));
    std::int64_t ia = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor((std::min(x0, x1) - R) / cell)));
    std::int64_t ib =
        std::min(cols - 1, static_cast<std::int64_t>(std::ceil((std::max(x0, x1) + R) / cell)));
    double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0, L2 = dx * dx + dy * dy;
    for (std::int64_t j = ja; j <= jb; ++j)
      for (std::int64_t i = ia; i <= ib; ++i) {
        double px = (static_cast<double>(i) + 0.5) * cell,
               py = (static_cast<double>(j) + 0.5) * cell;
        double qx = px - x0, qy = py - y0;
        auto toolZ = [&](double t) {
          double d = std::min(std::hypot(px - x0 - t * dx, py - y0 - t * dy), R);
          return z0 + t * dz + R - std::sqrt(std::max(0.0, R * R - d * d));
        };
        double zt;
        if (L2 < 1e-12) {
          if (std::hypot(qx, qy) > R) continue;
          zt = std::min(toolZ(0), toolZ(1));
        } else {
          double b = -2 * (qx * dx + qy * dy), c = qx * qx + qy * qy - R * R;
          double disc = b * b - 4 * L2 * c;
          if (disc < 0) continue;
          double ta = std::max(0.0, (-b - std::sqrt(disc)) / (2 * L2));
          double tb = std::min(1.0, (-b + std::sqrt(disc)) / (2 * L2));
          if (ta > tb) continue;
          double tf = (qx * dx + qy * dy) / L2, cr = qx * dy - qy * dx, h2 = cr * cr / L2;
          zt = std::min(toolZ(ta), toolZ(tb));
          double A = R * R - h2;
          if (A > 0)
            zt = std::min(
                zt, toolZ(std::clamp(tf - dz * std::sqrt(A / (L2 * (L2 + dz * dz))), ta, tb)));
          if (h2 < R * R) {
            double u = std::sqrt((R * R - h2) / L2);
            zt = std::min(
                {zt, toolZ(std::clamp(tf - u, ta, tb)), toolZ(std::clamp(tf + u, ta, tb))});
          }
        }
        double& cellZ = z[static_cast<std::size_t>(j * cols + i)];
        cellZ = std::min(cellZ, std::max(zt, kBottom));
      }
  }
}

void cpuCutThreads(std::vector<double>& z, std::int64_t cols, std::int64_t rows, double cell,
                   double R, const std::vector<SimSegment>& segs, unsigned threads) {
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    std::int64_t j0 = rows * t / threads, j1 = rows * (t + 1) / threads;
    pool.emplace_back([&, j0, j1] { cpuCut(z, cols, cell, R, segs, j0, j1); });
  }
  for (std::thread& t : pool) t.join();
}

std::vector<double> simHeights(const StockSimObject& sim, std::int64_t x, std::int64_t y,
                               std::int64_t w, std::int64_t h) {
  std::vector<float> d(static_cast<std::size_t>(w * h));
  readFramebufferFloats(sim.simFramebuffer, x, y, w, h, d);
  std::vector<double> z(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) z[i] = kBottom + d[i] * (kTop - kBottom);
  return z;
}

// A 200 x 200-cell window in the middle against the float64 reference.
void checkWindow(const StockSimObject& sim) {
  const std::int64_t w = 200, x0 = sim.cols / 2 - 100, y0 = sim.rows / 2 - 100;
  std::vector<double> got = simHeights(sim, x0, y0, w, w);
  std::shared_ptr<Tool> tool = sim.groups[0].tool;
  double R = toolRadius(*tool);
  test::ReferenceGrid g{w,
                        w,
                        sim.origin.x + static_cast<double>(x0) * sim.cell,
                        sim.origin.y + static_cast<double>(y0) * sim.cell,
                        sim.cell,
                        std::vector<double>(static_cast<std::size_t>(w * w), kTop)};
  std::vector<test::ReferenceSegment> near;
  for (const SimSegment& s : sim.segments) {
    if (s.a < 0.5f) continue;
    if (std::max(s.x0, s.x1) < g.originX - R ||
        std::min(s.x0, s.x1) > g.originX + w * sim.cell + R ||
        std::max(s.y0, s.y1) < g.originY - R || std::min(s.y0, s.y1) > g.originY + w * sim.cell + R)
      continue;
    near.push_back({s.x0, s.y0, s.z0, s.x1, s.y1, s.z1});
  }
  test::referenceCut(g, *tool, R, near);
  double worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    worst = std::max(worst, std::abs(got[i] - std::max(g.z[i], kBottom)));
  if (worst > 1e-3) {
    std::fprintf(stderr, "the simulation differs from the reference by %g mm\n", worst);
    std::exit(1);
  }
}

// Seconds of CPU time of the whole process, every thread (the driver's included): a figure of the
// work done that a shared, loaded machine inflates less than the wall-clock time.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

StockSim simOf(std::int64_t resolution) {
  StockSim sim = newStockSim({0, 0}, kWidth, kHeight, kBottom, kTop, resolution);
  return sim;
}

void BM_QueueToolpath(benchmark::State& state) {
  bench::startOffscreenGl();
  Toolpath tp = finishingRaster(state.range(0));
  StockSim sim = simOf(2000);
  for (auto _ : state) {
    clearSimMoves(*sim);
    queueToolpath(*sim, tp, {0.3f, 0.6f, 0.9f});
    benchmark::DoNotOptimize(sim->segments.data());
  }
  state.counters["segments"] = static_cast<double>(simMoveCount(*sim));
}
BENCHMARK(BM_QueueToolpath)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Simulate(benchmark::State& state) {
  bench::startOffscreenGl();
  Toolpath tp = finishingRaster(state.range(0));
  StockSim sim = simOf(state.range(1));
  queueToolpath(*sim, tp, {0.3f, 0.6f, 0.9f});
  restartStockSim(*sim);
  advanceStockSim(*sim, -1);
  gpuFinish();
  static bool checked = false;
  if (!checked && state.range(0) == 1000000 && state.range(1) == 2000) {
    checkWindow(*sim);
    checked = true;
  }
  double R = toolRadius(*sim->groups[0].tool);
  std::vector<double> z(static_cast<std::size_t>(sim->cols * sim->rows));
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  double gpuCpu = 1e30;
  auto times = bench::timeArmsInTurns(
      state,
      [&] {
        double start = processCpuSeconds();
        restartStockSim(*sim);
        advanceStockSim(*sim, -1);
        gpuFinish();
        gpuCpu = std::min(gpuCpu, processCpuSeconds() - start);
      },
      [&] {
        std::fill(z.begin(), z.end(), kTop);
        cpuCut(z, sim->cols, sim->cell, R, sim->segments, 0, sim->rows);
      },
      [&] {
        std::fill(z.begin(), z.end(), kTop);
        cpuCutThreads(z, sim->cols, sim->rows, sim->cell, R, sim->segments, cores);
      });
  state.counters["gpu_ms"] = times[0].bestMs;
  state.counters["gpu_cpu_ms"] = 1000 * gpuCpu;
  state.counters["cpu1_ms"] = times[1].bestMs;
  state.counters["cpuN_ms"] = times[2].bestMs;
  state.counters["gpu_vs_cpuN"] = times[0].bestMs / times[2].bestMs;
  state.counters["cores"] = cores;
}
BENCHMARK(BM_Simulate)
    ->Args({100000, 2000})
    ->Args({300000, 2000})
    ->Args({1000000, 2000})
    ->Args({1000000, 500})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Resident size of the process, now and at its peak since the last reset, MB.
double residentMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Run to the end in one call over 1M or 10M moves (the 1M raster queued once or ten times):
// the resident size the playback adds at its peak.
void BM_OneShotPeakResident(benchmark::State& state) {
  bench::startOffscreenGl();
  Toolpath tp = finishingRaster(1000000);
  StockSim sim = simOf(2000);
  sim->noCheckpoints = true;
  for (std::int64_t k = 0; k < state.range(0) / 1000000; ++k)
    queueToolpath(*sim, tp, {0.3f, 0.6f, 0.9f});
  restartStockSim(*sim);
  advanceStockSim(*sim, 1);  // uploads the segments
  gpuFinish();
  for (auto _ : state) {
    restartStockSim(*sim);
    gpuFinish();
    std::ofstream("/proc/self/clear_refs") << "5";
    double before = residentMb("VmRSS:");
    auto start = std::chrono::steady_clock::now();
    advanceStockSim(*sim, -1);
    gpuFinish();
    state.counters["run_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["peak_mb"] = residentMb("VmHWM:");
    state.counters["added_mb"] = residentMb("VmHWM:") - before;
  }
  state.counters["segments"] = static_cast<double>(simMoveCount(*sim));
}
BENCHMARK(BM_OneShotPeakResident)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Slanted lines of 1.4 m and 100 m with a flat and a ball end across a 1200 x 60 mm stock of
// 0.2 mm cells (a full sheet's long moves), checked cell by cell against the float64 reference
// (within 1e-3 mm, or within 1e-3 mm of the reach edge), then timed.
void BM_LongSlantedMoves(benchmark::State& state) {
  bench::startOffscreenGl();
  const double length = static_cast<double>(state.range(0));
  std::vector<std::shared_ptr<Tool>> tools = {std::make_shared<Tool>(), bench::finishingBallNose()};
  tools[0]->kind = tkEndMill;
  tools[0]->diameter = 6;
  tools[1]->diameter = 6;
  StockSim sim = newStockSim({0, 0}, 1200, 60, kBottom, kTop, 6000);
  std::int64_t wrong = 0;
  for (const std::shared_ptr<Tool>& tool : tools) {
    Toolpath tp;
    tp.tool = tool;
    const double angle = std::atan2(40.0, 1200.0);
    const double dx = std::cos(angle) * length, dy = std::sin(angle) * length;
    tp.homeX = 600 - 0.5 * dx;
    tp.homeY = 30 - 0.5 * dy;
    tp.homeZ = -2;
    addFeed(tp, 600 + 0.5 * dx, 30 + 0.5 * dy, -3, 0);
    clearSimMoves(*sim);
    queueToolpath(*sim, tp, {0.3f, 0.6f, 0.9f});
    restartStockSim(*sim);
    advanceStockSim(*sim, -1);
    std::vector<double> got = simHeights(*sim, 0, 0, sim->cols, sim->rows);
    const SimSegment& s = sim->segments[0];
    test::ReferenceSegment seg{s.x0, s.y0, s.z0, s.x1, s.y1, s.z1};
    const double R = toolRadius(*tool);
    test::ReferenceGrid g{sim->cols, sim->rows, 0,
                          0,         sim->cell, std::vector<double>(got.size(), kTop)};
    test::referenceCut(g, *tool, R, {seg});
    for (std::int64_t j = 0; j < sim->rows; ++j)
      for (std::int64_t i = 0; i < sim->cols; ++i) {
        auto k = static_cast<std::size_t>(j * sim->cols + i);
        if (std::abs(got[k] - std::max(g.z[k], kBottom)) <= 1e-3) continue;
        double px = (static_cast<double>(i) + 0.5) * sim->cell,
               py = (static_cast<double>(j) + 0.5) * sim->cell;
        double ddx = seg.x1 - seg.x0, ddy = seg.y1 - seg.y0;
        double h = std::abs((px - seg.x0) * ddy - (py - seg.y0) * ddx) / std::hypot(ddx, ddy);
        if (std::abs(h - R) > 1e-3) ++wrong;
      }
  }
  if (wrong > 0) {
    std::fprintf(stderr, "%lld cells differ from the reference after %g mm lines\n",
                 static_cast<long long>(wrong), length);
    std::exit(1);
  }
  auto times = bench::timeArmsInTurns(state, [&] {
    restartStockSim(*sim);
    advanceStockSim(*sim, -1);
    gpuFinish();
  });
  state.counters["ms"] = times[0].bestMs;
}
BENCHMARK(BM_LongSlantedMoves)
    ->Arg(1400)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
