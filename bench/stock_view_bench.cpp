// Goal: with level of detail on, a frame's cost follows the screen, not the grid. The frame of a
// simulated stock (top, underside, sides at 1500 x 900 in the iso view, once every block read has
// arrived) costs at most 0.25 x the level-0 frame at 4000 x 4000 cells and 0.5 x at 1000 x 1000,
// at most 1.1 x in a close top view where cells are larger than a pixel; the 4000 x 4000 frame
// costs at most 2 x the 1000 x 1000 one; prepareSurface at 4000 x 4000 takes at most 2 ms of CPU.
// While playback advances 2,000 segments a frame on the 4000 x 4000 stock, the measuring passes
// take at most 20 % of the frame, and with wait = 0 no frame waits above 16 ms for block reads.
// Cutting 50 thread-milling sweeps out of the 1000 x 1000 stock's frame (drawSweptCuts) costs at
// most 2 x the stock frame alone.
//
// The job is stock_sim_bench's finishing raster (300 x 150 mm, 1M moves) cut into square
// 300 x 300 x 20 mm stocks. Arms of a frame: level of detail on (measured, error rule), the same
// unmeasured (frag = 0, the frame before block measurement existed), level of detail off (every
// block at level 0), and a brute-force peer: one indexed triangle grid of every cell centre drawn
// with the mesh program. Each frame ends with gpuFinish; cpu_ms counts every thread of the
// process (llvmpipe's included: here the GPU is the CPU). Before anything is timed the coarsened
// frame is checked against the full-detail frame of the same shading (within 2/255 on 99 % of
// the stock's pixels, or on as many less 0.2 % as distance levels alone keep, and no cracks) and
// the peer against the level-0 top.
//
// The 2 x goal between the two grids is out of reach here: a block is an instance and level 3
// its coarsest, so the 4000 x 4000 stock draws 16 times the instances of the 1000 x 1000 one, and
// llvmpipe runs its vertex stage instance by instance (about 3 us each, against 0.2 us a vertex
// for the peer's one draw).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include "base/constants.h"
#include "document/material.h"
#include "finishing_raster.h"
#include "gpu/gpu.h"
#include "offscreen_gl.h"
#include "side_by_side.h"
#include "simulation/heightfield/heightfield.h"
#include "simulation/heightfield/outline_fixture.h"
#include "simulation/scene/scene.h"
#include "simulation/scene/swept_solid.h"
#include "simulation/stock/stock.h"
#include "simulation/sweep/sweep.h"
#include "tools/profile_samples.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {
namespace {

constexpr double kSide = 300, kBottom = -20, kTop = 0;
constexpr int kW = 1500, kH = 900;

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The raster simulated once per resolution, with its cut colours recorded.
StockSim& stockAt(std::int64_t resolution) {
  static std::map<std::int64_t, StockSim> sims;
  StockSim& sim = sims[resolution];
  if (!sim) {
    sim = newStockSim({0, 0}, kSide, kSide, kBottom, kTop, resolution);
    queueToolpath(*sim, bench::finishingRaster(1000000), {0.3f, 0.6f, 0.9f});
    restartStockSim(*sim);
    advanceStockSim(*sim, -1);
    gpuFinish();
  }
  return sim;
}

// The brute-force peer: every cell centre a vertex (position, Sobel normal, cell colour), two
// triangles per quad, one indexed draw with the mesh program.
struct PeerGrid {
  GpuMesh mesh;
  std::int64_t indices = 0;
};

PeerGrid peerGridOf(const StockSimObject& sim) {
  const std::int64_t n = sim.cols, m = sim.rows;
  std::vector<float> depth(static_cast<std::size_t>(n * m));
  readFramebufferFloats(sim.simFramebuffer, 0, 0, n, m, depth);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n * m * 4));
  readFramebufferPixels(sim.simFramebuffer, 0, 0, n, m, rgba);
  auto z = [&](std::int64_t i, std::int64_t j) {
    i = std::clamp<std::int64_t>(i, 0, n - 1);
    j = std::clamp<std::int64_t>(j, 0, m - 1);
    return sim.zBottom + depth[static_cast<std::size_t>(j * n + i)] * (sim.zTop - sim.zBottom);
  };
  struct Vertex {
    float x, y, z, nx, ny, nz;
    std::uint8_t c[4];
  };
  static_assert(sizeof(Vertex) == 28);
  std::vector<Vertex> vertices(static_cast<std::size_t>(n * m));
  for (std::int64_t j = 0; j < m; ++j)
    for (std::int64_t i = 0; i < n; ++i) {
      double gx = ((z(i + 1, j) - z(i - 1, j)) * 2 + (z(i + 1, j + 1) - z(i - 1, j + 1)) +
                   (z(i + 1, j - 1) - z(i - 1, j - 1))) /
                  (8 * sim.cell);
      double gy = ((z(i, j + 1) - z(i, j - 1)) * 2 + (z(i - 1, j + 1) - z(i - 1, j - 1)) +
                   (z(i + 1, j + 1) - z(i + 1, j - 1))) /
                  (8 * sim.cell);
      double len = std::sqrt(gx * gx + gy * gy + 1);
      Vertex& v = vertices[static_cast<std::size_t>(j * n + i)];
      v = {static_cast<float>(sim.origin.x + (static_cast<double>(i) + 0.5) * sim.cell),
           static_cast<float>(sim.origin.y + (static_cast<double>(j) + 0.5) * sim.cell),
           static_cast<float>(z(i, j)),
           static_cast<float>(-gx / len),
           static_cast<float>(-gy / len),
           static_cast<float>(1 / len),
           {}};
      std::copy_n(&rgba[static_cast<std::size_t>((j * n + i) * 4)], 4, v.c);
    }
  std::vector<std::uint32_t> indices;
  indices.reserve(static_cast<std::size_t>((n - 1) * (m - 1) * 6));
  for (std::int64_t j = 0; j + 1 < m; ++j)
    for (std::int64_t i = 0; i + 1 < n; ++i) {
      auto a = static_cast<std::uint32_t>(j * n + i), b = a + 1;
      auto c = static_cast<std::uint32_t>(a + n), d = c + 1;
      for (std::uint32_t k : {a, b, d, a, d, c}) indices.push_back(k);
    }
  const VertexAttrib layout[] = {vertexAttrib(0, vakFloat, 3, 0), vertexAttrib(1, vakFloat, 3, 12),
                                 vertexAttrib(2, vakUnorm8, 4, 24)};
  PeerGrid peer{newGpuMesh(28, layout, 0, {}, true), static_cast<std::int64_t>(indices.size())};
  setMeshVertices(peer.mesh, std::as_bytes(std::span<const Vertex>(vertices)),
                  static_cast<std::int64_t>(vertices.size() * sizeof(Vertex)), buStatic);
  setMeshIndices(peer.mesh, indices, peer.indices, buStatic);
  return peer;
}

void drawPeer(Renderer3DObject& r, const PeerGrid& peer) {
  const GpuShader& p = r.meshProgram;
  useShader(p);
  setUniformMat4(p, "uVP", r.viewProj);
  setUniformMat4(p, "uModel", identityMatrix());
  setUniformInt(p, "uUnlit", 0);
  setUniformVec3(p, "uLightDir", r.camera.lightDirection);
  setUniformVec3(p, "uEye", cameraEye(r.camera));
  setUniformFloat(p, "uAlpha", 1);
  setDepthTest(true);
  setFaceCulling(false);
  drawMeshIndexed(peer.mesh, pkTriangles, 0, peer.indices);
}

Rgba8 skinSide(const StockSimObject& sim) {
  Rgb c = skinColor(sim.skin);
  return {static_cast<std::uint8_t>(255 * c[0]), static_cast<std::uint8_t>(255 * c[1]),
          static_cast<std::uint8_t>(255 * c[2]), 255};
}

enum FrameArm { faLod, faUnmeasured, faLevel0, faPeer, faTopLevel0 };

void drawFrame(StockSimObject& sim, Renderer3DObject& r, const GpuFramebuffer& target, FrameArm arm,
               const PeerGrid* peer) {
  renderTo(target, clearOp(1, 0, 1, 1, true));
  if (arm == faLod || arm == faUnmeasured) {
    drawSimStockTop(sim, r, 0, 1, true, Rect{});
    if (!simBottomHidden(sim, cameraEye(r.camera))) drawSimStockBottom(sim, r, 0, 1);
    drawSimStockSides(sim, r, 0, 1);
  } else if (arm == faLevel0 || arm == faTopLevel0) {
    HeightFieldSurfaceObject& s = *sim.surface;
    GpuTexture colours = simSurfaceColours(sim);
    Rgba8 base = simBaseColour(sim);
    drawSurfaceTop(r, s, sim.depthTexture, colours, true, sim.zBottom, sim.zTop, 0, false, true,
                   sim.zBottom, nullptr, nullptr, base, false, 0, 0, 1, true, Rect{});
    if (arm == faLevel0) {
      if (!simBottomHidden(sim, cameraEye(r.camera)))
        drawSurfaceBottom(r, s, sim.depthTexture, colours, true, sim.zBottom, sim.zTop, 0,
                          sim.zBottom, 1, nullptr, sim.skinTexture, base);
      drawSurfaceSides(r, s, sim.depthTexture, colours, true, sim.zBottom, sim.zTop, 0, sim.zBottom,
                       1, skinSide(sim), nullptr, nullptr);
    }
  } else {
    drawPeer(r, *peer);
  }
  endRenderTo(nullptr);
  gpuFinish();
}

// Frames until every block read has arrived: the steady frame.
void settle(StockSimObject& sim, Renderer3DObject& r, const GpuFramebuffer& target) {
  for (int k = 0; k < 10; ++k) {
    drawFrame(sim, r, target, faLod, nullptr);
    collectReads(*sim.surface, true, false);
    if (sim.surface->staleNow == 0 && !sim.surface->dirty) break;
  }
  drawFrame(sim, r, target, faLod, nullptr);
}

std::vector<std::uint8_t> framePixels(const GpuFramebuffer& f) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(f->width * f->height * 4));
  readFramebufferPixels(f, 0, 0, f->width, f->height, px);
  return px;
}

bool isBackground(const std::uint8_t* p) { return p[0] == 255 && p[1] == 0 && p[2] == 255; }

// Background at pixel i or one of its eight neighbours: where the cut runs out of the stock the
// top's silhouette lies inside the box's outline, and coarser triangles may move it by a pixel.
bool nearBackground(const std::vector<std::uint8_t>& px, std::size_t i) {
  const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int u = std::clamp(x + dx, 0, kW - 1), v = std::clamp(y + dy, 0, kH - 1);
      if (isBackground(&px[static_cast<std::size_t>((v * kW + u) * 4)])) return true;
    }
  return false;
}

// Of the pixels inside the stock's outline: the share within tolerance of the reference, and
// the cracks: background pixels of a where b shows stock all around.
struct FrameDiff {
  double close = 0;
  int cracks = 0;
};
FrameDiff compareFrames(const OrbitCamera& camera, const std::vector<std::uint8_t>& a,
                        const std::vector<std::uint8_t>& b, int tolerance) {
  std::vector<Vec3> corners;
  for (double x : {0.0, kSide})
    for (double y : {0.0, kSide})
      for (double z : {kBottom, kTop}) corners.push_back({x, y, z});
  std::vector<std::uint8_t> inside = test::projectedOutlineMask(camera, corners, kW, kH, 2);
  int count = 0, close = 0, cracks = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (!inside[i]) continue;
    const std::uint8_t *p = &a[i * 4], *q = &b[i * 4];
    ++count;
    cracks += isBackground(p) && !nearBackground(b, i);
    close += std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
             std::abs(p[2] - q[2]) <= tolerance;
  }
  return {count ? static_cast<double>(close) / count : 0, cracks};
}

void setView(Renderer3DObject& r, bool close) {
  OrbitCamera& c = r.camera;
  if (close) {
    // Straight down on 40 mm of the raster: a 0.075 mm cell is about 2.8 pixels.
    setViewByName(c, "top");
    c.target = {150, 75, -3};
    c.orthographic = 0;
    c.distance = 20 / std::tan(c.fieldOfView / 2) * kH / kW;
  } else {
    setViewByName(c, "iso");
    fitCameraToBox(c, Box3{0, 0, kBottom, kSide, kSide, kTop}, kW, kH, 20);
  }
  setViewSize(r, kW, kH);
}

void BM_StockFrame(benchmark::State& state) {
  bench::startOffscreenGl();
  const std::int64_t resolution = state.range(0);
  const bool close = state.range(1) != 0;
  StockSim& sim = stockAt(resolution);
  static Renderer3D lod = newRenderer3D(), unmeasured = newRenderer3D();
  unmeasured->hfOptions.frag = 0;
  GpuFramebuffer target = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  for (Renderer3D* r : {&lod, &unmeasured}) setView(**r, close);
  settle(*sim, *lod, target);

  // The checks, once per stock and view. Where cells are much smaller than a pixel, distance
  // alone (ease = 0) already moves sharp rims by a cell, so the coarsened frame may lose against
  // full detail what the distance levels lose, and not more than 0.2 % beyond that.
  {
    drawFrame(*sim, *lod, target, faLod, nullptr);
    std::vector<std::uint8_t> coarse = framePixels(target);
    HeightFieldOptions options = lod->hfOptions;
    lod->hfOptions.ease = 0;
    drawFrame(*sim, *lod, target, faLod, nullptr);
    std::vector<std::uint8_t> distance = framePixels(target);
    lod->hfOptions.dist = 1e-9;
    drawFrame(*sim, *lod, target, faLod, nullptr);
    lod->hfOptions = options;
    std::vector<std::uint8_t> fine = framePixels(target);
    FrameDiff d = compareFrames(lod->camera, coarse, fine, 2);
    FrameDiff e = compareFrames(lod->camera, distance, fine, 2);
    if (d.close < std::min(0.99, e.close - 0.002) || d.cracks > 0) {
      std::fprintf(stderr,
                   "the coarsened frame differs: %.4f within 2/255 (distance alone %.4f), %d "
                   "cracks\n",
                   d.close, e.close, d.cracks);
      std::exit(1);
    }
    state.counters["check_close"] = d.close;
    state.counters["distance_close"] = e.close;
  }
  PeerGrid peer = peerGridOf(*sim);
  {
    drawFrame(*sim, *lod, target, faTopLevel0, nullptr);
    std::vector<std::uint8_t> top = framePixels(target);
    drawFrame(*sim, *lod, target, faPeer, &peer);
    FrameDiff d = compareFrames(lod->camera, framePixels(target), top, 8);
    if (d.close < 0.9) {
      std::fprintf(stderr, "the peer's grid differs from the level-0 top: %.4f within 8/255\n",
                   d.close);
      std::exit(1);
    }
    state.counters["peer_close"] = d.close;
  }
  settle(*sim, *lod, target);

  double cpu[4] = {1e30, 1e30, 1e30, 1e30};
  SurfaceStats lodStats, levelStats;
  auto arm = [&](FrameArm a) {
    return [&, a] {
      Renderer3DObject& r = a == faUnmeasured ? *unmeasured : *lod;
      double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      drawFrame(*sim, r, target, a, &peer);
      cpu[a] = std::min(cpu[a], cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start);
      if (a == faLod) lodStats = sim->surface->stats;
      if (a == faLevel0) levelStats = sim->surface->stats;
    };
  };
  auto times =
      bench::timeArmsInTurns(state, arm(faLod), arm(faUnmeasured), arm(faLevel0), arm(faPeer));
  // prepareSurface alone, on the UI thread, in the steady state: the best of 200, since other
  // work on the machine slows single runs by half again.
  auto prepareCpu = [&](Renderer3DObject& r) {
    settle(*sim, r, target);
    double best = 1e30;
    for (int k = 0; k < 200; ++k) {
      double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      prepareSimStock(*sim, r, 0);
      best = std::min(best, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    return best;
  };
  const double prepareUnmeasured = prepareCpu(*unmeasured);
  const double prepare = prepareCpu(*lod);
  const char* names[4] = {"lod", "unmeasured", "level0", "peer"};
  for (int k = 0; k < 4; ++k) {
    state.counters[std::string(names[k]) + "_ms"] = times[static_cast<std::size_t>(k)].bestMs;
    state.counters[std::string(names[k]) + "_cpu_ms"] = 1000 * cpu[k];
  }
  state.counters["lod_vs_level0"] = times[0].bestMs / times[2].bestMs;
  state.counters["lod_vs_level0_cpu"] = cpu[0] / cpu[2];
  state.counters["unmeasured_vs_level0"] = times[1].bestMs / times[2].bestMs;
  state.counters["prepare_cpu_ms"] = 1000 * prepare;
  state.counters["prepare_unmeasured_cpu_ms"] = 1000 * prepareUnmeasured;
  state.counters["vertices"] = static_cast<double>(lodStats.vertices);
  state.counters["instances"] = static_cast<double>(lodStats.instances);
  state.counters["smooth"] = static_cast<double>(lodStats.smoothInstances);
  state.counters["finest"] = static_cast<double>(lodStats.finestSpacing);
  state.counters["coarsest"] = static_cast<double>(lodStats.coarsestSpacing);
  state.counters["level0_vertices"] = static_cast<double>(levelStats.vertices);
  freeGpuMesh(peer.mesh);
  freeGpuFramebuffer(target);
}
BENCHMARK(BM_StockFrame)
    ->ArgNames({"cells", "close"})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::min<double>(
      static_cast<double>(v.size() - 1), std::floor(p * static_cast<double>(v.size()))))];
}

// Playback: 2,000 segments a frame, then the frame as the 3D view draws it. Frames take turns:
// in one the simulation and the measuring passes each end with gpuFinish, so that the passes are
// timed on their own; in the next nothing is finished before collectReads, so that the UI
// thread's wait for block reads is the one the 3D view would see (the simulation's and the
// passes' GPU work included when it waits). On llvmpipe the call that issues the passes and the
// read returns only once they have run (measure_call_ms), so the wait inside collectReads stays
// near zero whatever the option. Arg: the option wait, or -1 for measurement off (frag = 0).
void BM_PlaybackFrame(benchmark::State& state) {
  bench::startOffscreenGl();
  StockSim& sim = stockAt(4000);
  static Renderer3D r = newRenderer3D();
  const std::int64_t wait = state.range(0);
  r->hfOptions = HeightFieldOptions{};
  if (wait >= 0)
    r->hfOptions.wait = wait;
  else
    r->hfOptions.frag = 0;
  setView(*r, false);
  GpuFramebuffer target = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  std::vector<double> frames, timedFrames, measures, waits, stale, calls;
  for (auto _ : state) {
    restartStockSim(*sim);
    settle(*sim, *r, target);
    for (int frame = 0; frame < 60; ++frame) {
      const bool timing = frame % 2 == 0;
      auto t0 = Clock::now();
      advanceStockSim(*sim, 2000);
      if (timing) gpuFinish();
      auto t1 = Clock::now();
      HeightFieldSurfaceObject& s = *sim->surface;
      measureSimStock(*sim, *r);
      stale.push_back(static_cast<double>(s.staleNow));
      if (timing) gpuFinish();
      auto t2 = Clock::now();
      const HeightFieldOptions& o = r->hfOptions;
      if (o.frag)
        collectReads(s, o.wait > 0 && s.staleNow >= o.wait && !s.pendingReads.empty(), o.late != 0);
      auto t3 = Clock::now();
      drawFrame(*sim, *r, target, faLod, nullptr);
      auto t4 = Clock::now();
      frames.push_back(ms(t0, t4));
      if (timing) {
        timedFrames.push_back(ms(t0, t4));
        measures.push_back(ms(t1, t2));
      } else {
        waits.push_back(ms(t2, t3));
        calls.push_back(ms(t1, t2));
      }
    }
  }
  double frameSum = 0, timedSum = 0, measureSum = 0;
  for (double f : frames) frameSum += f;
  for (double f : timedFrames) timedSum += f;
  for (double m : measures) measureSum += m;
  state.counters["frame_ms_mean"] = frameSum / static_cast<double>(frames.size());
  state.counters["measure_share"] = measureSum / timedSum;
  state.counters["wait_ms_p50"] = percentile(waits, 0.5);
  state.counters["wait_ms_p90"] = percentile(waits, 0.9);
  state.counters["wait_ms_p99"] = percentile(waits, 0.99);
  state.counters["wait_ms_max"] = percentile(waits, 1.0);
  // The call that issues the passes and the read, nothing finished before it.
  state.counters["measure_call_ms_p50"] = percentile(calls, 0.5);
  state.counters["measure_call_ms_max"] = percentile(calls, 1.0);
  state.counters["stale_blocks_p50"] = percentile(stale, 0.5);
  state.counters["stale_blocks_max"] = percentile(stale, 1.0);
  state.counters["waits_over_16ms"] = static_cast<double>(
      std::count_if(waits.begin(), waits.end(), [](double w) { return w > 16; }));
  freeGpuFramebuffer(target);
}
BENCHMARK(BM_PlaybackFrame)
    ->ArgName("wait")
    ->Arg(4096)
    ->Arg(0)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Swept cuts: 50 thread-milling sweeps (three turns of the M8 mill's helix in each of 50 bores
// spread over the 1000 x 1000 stock), cut out of the stock frame in the iso view at 1500 x 900:
// the stock frame, then the scene depth captured and drawSweptCuts with every sweep whole. Goal:
// the frame with the cuts costs at most 2 x the stock frame alone.
void BM_SweptCutsFrame(benchmark::State& state) {
  bench::startOffscreenGl();
  StockSim& sim = stockAt(1000);
  static Renderer3D r = newRenderer3D();
  GpuFramebuffer target = newGpuFramebuffer(kW, kH, true, 0, tfRGBA8, false);
  setView(*r, false);
  settle(*sim, *r, target);
  const ProfileSamples samples = profileSamples(builtinThreadMills()[1].get());
  std::vector<StaticMesh> meshes;
  std::vector<SweepItem> items;
  for (int bore = 0; bore < 50; ++bore) {
    const double cx = 30 + 60 * (bore % 5), cy = 15 + 30 * (bore / 5);
    std::vector<ToolSegment> path;
    Vec3 last;
    for (int k = 0; k <= 192; ++k) {
      const double a = k * kPi / 32;
      const Vec3 p{cx + 3 * std::cos(a), cy + 3 * std::sin(a), -14 + k * 1.25 / 64};
      if (k > 0) path.push_back({last, p, static_cast<std::int64_t>(path.size())});
      last = p;
    }
    UndercutSweep sweep = buildUndercutSweep(samples, path, static_cast<std::int64_t>(path.size()));
    meshes.push_back(
        uploadStaticMesh(sweep.vertices, sweep.indices, sweep.cutterFirst, sweep.cutterCount));
    state.counters["outline_edges"] = static_cast<double>(sweep.outline.edges.size());
    SweepItem item;
    item.mesh = meshes.back();
    item.indexLimit = sweep.capEnd.back();
    items.push_back(item);
  }
  const Rgba8 base = simBaseColour(*sim);
  auto stockOnly = [&] { drawFrame(*sim, *r, target, faLod, nullptr); };
  auto withCuts = [&](bool march) {
    return [&, march] {
      drawFrame(*sim, *r, target, faLod, nullptr);
      renderTo(target, ClearOp{});
      if (!captureSceneDepth(*sim).ok) {
        std::fprintf(stderr, "the scene depth could not be captured\n");
        std::exit(1);
      }
      drawSweptCuts(*r, items.data(), static_cast<std::int64_t>(items.size()),
                    sim->sceneDepthTexture, simSurfaceColours(*sim), sim->origin, sim->cell, 1,
                    march ? sim->depthTexture : nullptr, sim->zBottom, sim->zTop, base);
      endRenderTo(nullptr);
      gpuFinish();
    };
  };
  // The check, once: the cuts change the picture, and only there the sweeps lie.
  {
    stockOnly();
    const std::vector<std::uint8_t> plain = framePixels(target);
    withCuts(true)();
    const std::vector<std::uint8_t> cut = framePixels(target);
    std::int64_t changed = 0;
    for (std::size_t i = 0; i < plain.size(); i += 4)
      changed += plain[i] != cut[i] || plain[i + 1] != cut[i + 1] || plain[i + 2] != cut[i + 2];
    if (changed == 0) {
      std::fprintf(stderr, "the swept cuts change no pixel of the stock frame\n");
      std::exit(1);
    }
    state.counters["changed_pixels"] = static_cast<double>(changed);
  }
  const auto times = bench::timeArmsInTurns(state, stockOnly, withCuts(true), withCuts(false));
  state.counters["stock_ms"] = times[0].bestMs;
  state.counters["with_cuts_ms"] = times[1].bestMs;
  state.counters["without_march_ms"] = times[2].bestMs;
  state.counters["cuts_x"] = times[1].bestMs / times[0].bestMs;
  std::int64_t triangles = 0;
  for (const SweepItem& item : items) triangles += item.indexLimit / 3;
  state.counters["triangles"] = static_cast<double>(triangles);
  meshes.clear();
  items.clear();
  freeGpuFramebuffer(target);
}
BENCHMARK(BM_SweptCutsFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
