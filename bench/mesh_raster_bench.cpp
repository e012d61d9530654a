// Goals: rasterizeHeightfield onto 2000 x 2000 cells over the plan box takes at most the time of
// Mesa's llvmpipe (one thread, LP_NUM_THREADS=1) drawing the same triangles with an orthographic
// projection into a 2000 x 2000 R32F target with a 32-bit float depth buffer and GL_GREATER
// (draw, glFinish and read-back timed; the vertex buffer uploaded before), on both inputs: a
// closed solid of about 1,000,000 triangles from a smooth 500 x 500 height grid, and a
// 1,000,000-triangle torus (1000 x 500) turned 30 degrees about x and 20 about y. Both are
// written as binary STL and read with loadStl before anything is timed.
// rasterizeCoverage at 5 x 5 sub-samples takes at most 1.5 times llvmpipe's time for the same
// 10,000 x 10,000 sub-sample lattice drawn in 2000-row tiles with read-back.
// A sliver across the grid costs its rows and the cells it covers, not its whole box.
// Budgets (no peer), with time and peak memory reported: meshSourceRaster of each input onto a
// 0.5 mm relief, clipSolid of a 2000 x 2000 component, and buildExportMesh plus writeStl at the
// 600,000 budget in at most 150 ms.
// Each peer benchmark checks ours against the peer once, on interior cells, before timing.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/constants.h"
#include "gpu/gl/gl_types.h"
#include "offscreen_gl.h"
#include "relief/mesh/mesh.h"
#include "relief/relief_json.h"
#include "side_by_side.h"

namespace torlen {
namespace {

using namespace gl;

constexpr GLenum kGlGreater = 0x0204;
constexpr std::int64_t kSide = 2000;

const std::filesystem::path& benchFolder() {
  struct TempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("torlen-mesh-raster-bench-" + std::to_string(getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const TempFolder folder;
  return folder.path;
}

// Written as binary STL and read back, so both sides see the file's float32 coordinates.
MeshRef throughStl(Mesh& mesh, const std::string& name) {
  const std::filesystem::path path = benchFolder() / name;
  writeStl(mesh, path);
  return loadStl(path);
}

// A smooth 500 x 500 grid of 0.2 mm cells as a closed solid: 1,004,000 triangles.
HeightGridRef smoothGrid(std::int64_t side, double cell) {
  HeightGridRef g = newHeightGrid(side, side, {0, 0}, cell, 0);
  for (std::int64_t y = 0; y < side; ++y) {
    for (std::int64_t x = 0; x < side; ++x) {
      const double u = static_cast<double>(x) / static_cast<double>(side);
      const double v = static_cast<double>(y) / static_cast<double>(side);
      g->data[static_cast<std::size_t>(x + y * side)] = static_cast<float>(
          4 + 2 * std::sin(7 * u) * std::cos(5 * v) + 1.5 * std::sin(19 * u * v + 1));
    }
  }
  return g;
}

const Mesh& solidInput() {
  static const MeshRef mesh = [] {
    Component c;
    c.field = smoothGrid(500, 0.2);
    MeshRef built = buildExportMesh(c, 1 << 30);
    return throughStl(*built, "solid.stl");
  }();
  return *mesh;
}

// Radii 40 and 12 mm, 1000 steps around and 500 about the tube.
const Mesh& torusInput() {
  static const MeshRef mesh = [] {
    constexpr int kAround = 1000, kTube = 500;
    const double ax = 30 * kPi / 180, ay = 20 * kPi / 180;
    std::vector<Vec3> points(static_cast<std::size_t>(kAround * kTube));
    for (int i = 0; i < kAround; ++i) {
      for (int j = 0; j < kTube; ++j) {
        const double a = kTwoPi * i / kAround, b = kTwoPi * j / kTube;
        const double r = 40 + 12 * std::cos(b);
        const Vec3 p{r * std::cos(a), r * std::sin(a), 12 * std::sin(b)};
        const Vec3 q{p.x, p.y * std::cos(ax) - p.z * std::sin(ax),
                     p.y * std::sin(ax) + p.z * std::cos(ax)};
        points[static_cast<std::size_t>(i * kTube + j)] = {
            q.x * std::cos(ay) + q.z * std::sin(ay), q.y, -q.x * std::sin(ay) + q.z * std::cos(ay)};
      }
    }
    MeshRef built = newMesh();
    const auto at = [&](int i, int j) {
      return points[static_cast<std::size_t>((i % kAround) * kTube + j % kTube)];
    };
    for (int i = 0; i < kAround; ++i) {
      for (int j = 0; j < kTube; ++j) {
        appendTriangle(*built, at(i, j), at(i + 1, j), at(i + 1, j + 1));
        appendTriangle(*built, at(i, j), at(i + 1, j + 1), at(i, j + 1));
      }
    }
    return throughStl(*built, "torus.stl");
  }();
  return *mesh;
}

const Mesh& benchInput(std::int64_t which) { return which == 0 ? solidInput() : torusInput(); }
const char* inputName(std::int64_t which) { return which == 0 ? "solid" : "torus"; }

// The plan box of the mesh split into side x side cells.
struct PlanFrame {
  double ox = 0, oy = 0, cell = 1;
  double zmin = 0, zmax = 1;
};

PlanFrame planFrame(const Mesh& mesh, std::int64_t side) {
  const Box3& b = mesh.bounds;
  PlanFrame f;
  f.cell = std::max(b.maxX - b.minX, b.maxY - b.minY) / static_cast<double>(side);
  f.ox = b.minX;
  f.oy = b.minY;
  f.zmin = b.minZ - 1;
  f.zmax = b.maxZ + 1;
  return f;
}

GLuint compileBenchShader(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, kGlCompileStatus, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "shader: %s\n", log);
    std::exit(1);
  }
  return shader;
}

// llvmpipe drawing the highest surface: heights out as R32F, a float depth buffer, GL_GREATER.
class GlHeightRaster {
 public:
  explicit GlHeightRaster(const Mesh& mesh) {
    bench::startOffscreenGl();
    static const bool named = [] {
      std::fprintf(stderr, "peer: %s\n", reinterpret_cast<const char*>(glGetString(kGlRenderer)));
      return true;
    }();
    (void)named;
    const char* vs = R"(#version 330 core
layout(location = 0) in vec3 p;
uniform vec4 frame;  // origin x, y and size x, y of the target (mm)
uniform vec2 range;  // lowest and highest height
out float height;
void main() {
  height = p.z;
  gl_Position = vec4((p.x - frame.x) / frame.z * 2.0 - 1.0, (p.y - frame.y) / frame.w * 2.0 - 1.0,
                     (p.z - range.x) / (range.y - range.x) * 2.0 - 1.0, 1.0);
})";
    const char* fs = R"(#version 330 core
in float height;
out float value;
void main() { value = height; })";
    program_ = glCreateProgram();
    glAttachShader(program_, compileBenchShader(kGlVertexShader, vs));
    glAttachShader(program_, compileBenchShader(kGlFragmentShader, fs));
    glLinkProgram(program_);
    std::vector<float> vertices;
    vertices.reserve(mesh.triangles.size() * 9);
    for (const auto& t : mesh.triangles) {
      for (std::int64_t i : t) {
        const Vec3& v = mesh.vertices[static_cast<std::size_t>(i)];
        vertices.insert(vertices.end(), {static_cast<float>(v.x), static_cast<float>(v.y),
                                         static_cast<float>(v.z)});
      }
    }
    count_ = static_cast<GLsizei>(mesh.triangles.size() * 3);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(kGlArrayBuffer, vbo_);
    glBufferData(kGlArrayBuffer, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(),
                 kGlStaticDraw);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, kGlFloat, 0, 12, nullptr);
  }
  GlHeightRaster(const GlHeightRaster&) = delete;
  GlHeightRaster& operator=(const GlHeightRaster&) = delete;
  ~GlHeightRaster() {
    releaseTarget();
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
  }

  // Draws into a w x h target whose cells start at (ox, oy), heights read back into out.
  void draw(double ox, double oy, double cell, GLsizei w, GLsizei h, double zmin, double zmax,
            float* out) {
    if (w != w_ || h != h_) makeTarget(w, h);
    glBindFramebuffer(kGlFramebuffer, fbo_);
    glViewport(0, 0, w, h);
    glUseProgram(program_);
    glUniform4f(glGetUniformLocation(program_, "frame"), static_cast<float>(ox),
                static_cast<float>(oy), static_cast<float>(cell * w), static_cast<float>(cell * h));
    glUniform2f(glGetUniformLocation(program_, "range"), static_cast<float>(zmin),
                static_cast<float>(zmax));
    glClearColor(-1e30f, 0, 0, 0);
    glClearDepth(0);
    glClear(kGlColorBufferBit | kGlDepthBufferBit);
    glEnable(kGlDepthTest);
    glDepthFunc(kGlGreater);
    glBindVertexArray(vao_);
    glDrawArrays(kGlTriangles, 0, count_);
    glFinish();
    glPixelStorei(kGlPackAlignment, 4);
    glReadPixels(0, 0, w, h, kGlRed, kGlFloat, out);
  }

 private:
  void makeTarget(GLsizei w, GLsizei h) {
    releaseTarget();
    w_ = w;
    h_ = h;
    glGenTextures(1, &colour_);
    glBindTexture(kGlTexture2D, colour_);
    glTexImage2D(kGlTexture2D, 0, static_cast<GLint>(kGlR32f), w, h, 0, kGlRed, kGlFloat, nullptr);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(kGlRenderbuffer, depth_);
    glRenderbufferStorage(kGlRenderbuffer, kGlDepthComponent32f, w, h);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(kGlFramebuffer, fbo_);
    glFramebufferTexture2D(kGlFramebuffer, kGlColorAttachment0, kGlTexture2D, colour_, 0);
    glFramebufferRenderbuffer(kGlFramebuffer, kGlDepthAttachment, kGlRenderbuffer, depth_);
    if (glCheckFramebufferStatus(kGlFramebuffer) != kGlFramebufferComplete) {
      std::fprintf(stderr, "the %d x %d target is incomplete\n", w, h);
      std::exit(1);
    }
  }
  void releaseTarget() {
    if (fbo_ == 0) return;
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteTextures(1, &colour_);
    fbo_ = 0;
  }

  GLuint program_ = 0, vao_ = 0, vbo_ = 0, fbo_ = 0, colour_ = 0, depth_ = 0;
  GLsizei count_ = 0, w_ = 0, h_ = 0;
};

// Ours against the peer on interior cells: cells whose 3 x 3 block both cover, away from the
// outline and the folds where one of two triangles on a shared edge decides. Exits on a
// mismatch, since the figures would mean nothing.
void checkAgainstPeer(const char* what, const std::vector<float>& ours,
                      const std::vector<float>& peer, std::int64_t w, std::int64_t h,
                      double tolerance) {
  std::int64_t compared = 0, bad = 0;
  double worst = 0;
  const auto covered = [&](std::int64_t x, std::int64_t y) {
    const auto at = static_cast<std::size_t>(x + y * w);
    return std::isfinite(ours[at]) && peer[at] > -1e29f;
  };
  for (std::int64_t y = 1; y + 1 < h; ++y) {
    for (std::int64_t x = 1; x + 1 < w; ++x) {
      bool interior = true;
      for (std::int64_t dy = -1; dy <= 1 && interior; ++dy) {
        for (std::int64_t dx = -1; dx <= 1 && interior; ++dx) interior = covered(x + dx, y + dy);
      }
      if (!interior) continue;
      const auto at = static_cast<std::size_t>(x + y * w);
      const double d = std::abs(static_cast<double>(ours[at]) - peer[at]);
      ++compared;
      worst = std::max(worst, d);
      bad += d > tolerance;
    }
  }
  // Folds of the torus change height from one cell to the next: a sub-pixel difference of the
  // peer's float32 setup puts a few of them on the other side.
  if (compared == 0 || bad > compared / 1000) {
    std::fprintf(stderr, "%s: %lld of %lld interior cells differ from llvmpipe (worst %g)\n", what,
                 static_cast<long long>(bad), static_cast<long long>(compared), worst);
    std::exit(1);
  }
}

void BM_Heightfield(benchmark::State& state) {
  const Mesh& mesh = benchInput(state.range(0));
  const PlanFrame f = planFrame(mesh, kSide);
  GlHeightRaster peer(mesh);
  std::vector<float> ours;
  std::vector<float> theirs(kSide * kSide);
  ours = rasterizeHeightfield(mesh, f.ox, f.oy, f.cell, kSide, kSide, 2, false);
  peer.draw(f.ox, f.oy, f.cell, kSide, kSide, f.zmin, f.zmax, theirs.data());
  checkAgainstPeer(inputName(state.range(0)), ours, theirs, kSide, kSide, 1e-3);
  bench::timeInTurns(
      state, "llvmpipe",
      [&] { ours = rasterizeHeightfield(mesh, f.ox, f.oy, f.cell, kSide, kSide, 2, false); },
      [&] { peer.draw(f.ox, f.oy, f.cell, kSide, kSide, f.zmin, f.zmax, theirs.data()); });
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
  state.SetLabel(inputName(state.range(0)));
}
BENCHMARK(BM_Heightfield)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The coverage of 5 x 5 sub-samples against llvmpipe's 10,000 x 10,000 samples in tiles of
// 2000 rows; the check compares our coverage with the share of the peer's samples that hit.
void BM_Coverage(benchmark::State& state) {
  const Mesh& mesh = benchInput(state.range(0));
  const PlanFrame f = planFrame(mesh, kSide);
  constexpr std::int64_t kSamples = 5, kLattice = kSide * kSamples, kTileRows = 2000;
  GlHeightRaster peer(mesh);
  std::vector<float> tile(kLattice * kTileRows);
  std::vector<float> peerCoverage(kSide * kSide, 0);
  const double sub = f.cell / kSamples;
  const double floor = mesh.bounds.minZ - 1;
  const auto peerRun = [&](bool gather) {
    for (std::int64_t row = 0; row < kLattice; row += kTileRows) {
      peer.draw(f.ox, f.oy + static_cast<double>(row) * sub, sub, kLattice, kTileRows, f.zmin,
                f.zmax, tile.data());
      if (!gather) continue;
      for (std::int64_t r = 0; r < kTileRows; ++r) {
        for (std::int64_t c = 0; c < kLattice; ++c) {
          if (tile[static_cast<std::size_t>(c + r * kLattice)] > -1e29f) {
            peerCoverage[static_cast<std::size_t>(c / kSamples + (row + r) / kSamples * kSide)] +=
                1.0f / (kSamples * kSamples);
          }
        }
      }
    }
  };
  MeshCoverage ours =
      rasterizeCoverage(mesh, f.ox, f.oy, f.cell, kSide, kSide, floor, floor, 0.8, 2, kSamples);
  peerRun(true);
  std::vector<float> oursCovered(ours.coverage), peerCovered(peerCoverage);
  for (float& v : oursCovered) v = v > 0.999f ? 1.0f : -kInf;
  for (float& v : peerCovered) v = v > 0.999f ? 1.0f : -1e30f;
  double diff = 0;
  for (std::size_t i = 0; i < peerCoverage.size(); ++i) {
    diff += std::abs(static_cast<double>(ours.coverage[i]) - peerCoverage[i]);
  }
  checkAgainstPeer("coverage", oursCovered, peerCovered, kSide, kSide, 1e-6);
  if (diff > 1e-3 * static_cast<double>(peerCoverage.size())) {
    std::fprintf(stderr, "coverage differs from llvmpipe's by %g cells\n", diff);
    std::exit(1);
  }
  bench::timeInTurns(
      state, "llvmpipe",
      [&] {
        ours = rasterizeCoverage(mesh, f.ox, f.oy, f.cell, kSide, kSide, floor, floor, 0.8, 2,
                                 kSamples);
      },
      [&] { peerRun(false); });
  state.counters["limit_x"] = 1.5;
  state.SetLabel(inputName(state.range(0)));
}
BENCHMARK(BM_Coverage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// 20,000 slivers from corner to corner of a 2000 x 2000 grid against as many triangles of a
// few cells: per triangle, the sliver pays its 2000 rows and its cells, not its 4,000,000-cell
// box.
void BM_Slivers(benchmark::State& state) {
  MeshRef slivers = newMesh();
  MeshRef compact = newMesh();
  for (int k = 0; k < 20000; ++k) {
    const double s = 0.05 * (k % 97);
    appendTriangle(*slivers, {s, 0, 1}, {2000, 2000 - s, 2}, {2000, 2000.7 - s, 3});
    const double x = (k * 37) % 1990, y = (k * 53) % 1990;
    appendTriangle(*compact, {x, y, 1}, {x + 3, y, 2}, {x, y + 3, 3});
  }
  std::vector<float> grid;
  const auto times = bench::timeArmsInTurns(
      state, [&] { grid = rasterizeHeightfield(*slivers, 0, 0, 1, kSide, kSide, 2, false); },
      [&] { grid = rasterizeHeightfield(*compact, 0, 0, 1, kSide, kSide, 2, false); });
  state.counters["sliver_us"] = times[0].bestMs * 1000 / 20000;
  state.counters["sliver_ns_per_row"] = times[0].bestMs * 1e6 / 20000 / 2000;
  state.counters["compact_us"] = times[1].bestMs * 1000 / 20000;
}
BENCHMARK(BM_Slivers)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peak resident memory that f adds, measured in a child process: the heap it inherits is
// trimmed and the high-water mark reset first, so that reused pages count.
double peakMegabytes(const std::function<void()>& f) {
  const auto status = [](const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024;
    }
    return 0.0;
  };
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = status("VmRSS:");
    f();
    const double peak = status("VmHWM:") - before;
    (void)!write(fds[1], &peak, sizeof peak);
    _exit(0);
  }
  double peak = -1;
  (void)!read(fds[0], &peak, sizeof peak);
  waitpid(child, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  return peak;
}

void BM_MeshSourceRaster(benchmark::State& state) {
  const Mesh& mesh = benchInput(state.range(0));
  // Both inputs are about 100 mm across at scale 1.
  const double scale = state.range(0) == 0 ? 1.0 : 100.0 / (mesh.bounds.maxX - mesh.bounds.minX);
  MeshRaster r;
  const auto run = [&] {
    r = meshSourceRaster(mesh, {0, 0}, 0.5, scale, {10, 10}, mesh.bounds.minZ);
  };
  state.counters["peak_mb"] = peakMegabytes(run);
  const auto times = bench::timeArmsInTurns(state, run);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["cells"] = static_cast<double>(r.w * r.h);
  state.counters["source_cells"] =
      r.src ? static_cast<double>(r.src->source->grid.w * r.src->source->grid.h) : 0;
  state.SetLabel(inputName(state.range(0)));
}
BENCHMARK(BM_MeshSourceRaster)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

nlohmann::ordered_json benchClip(std::int64_t side) {
  Component c;
  c.field = smoothGrid(side, 0.05);
  c.kind = "baked";
  return {{"format", "torlenclip"},
          {"kind", "component"},
          {"version", 2},
          {"component", componentToJson(c, nullptr)}};
}

void BM_ClipSolid(benchmark::State& state) {
  const nlohmann::ordered_json clip = benchClip(2000);
  MeshRef solid;
  const auto run = [&] {
    solid.reset();
    solid = clipSolid(clip);
  };
  state.counters["peak_mb"] = peakMegabytes(run);
  const auto times = bench::timeArmsInTurns(state, run);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["triangles"] = static_cast<double>(solid->triangles.size());
}
BENCHMARK(BM_ClipSolid)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportComponent(benchmark::State& state) {
  Component c;
  c.field = smoothGrid(2000, 0.05);
  const std::filesystem::path path = benchFolder() / "export.stl";
  std::size_t triangles = 0;
  const auto run = [&] {
    MeshRef mesh = buildExportMesh(c, kExportVertexBudget);
    writeStl(*mesh, path);
    triangles = mesh->triangles.size();
  };
  state.counters["peak_mb"] = peakMegabytes(run);
  const auto times = bench::timeArmsInTurns(state, run);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["budget_ms"] = 150;
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_ExportComponent)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) {
  // One llvmpipe thread, as the goals compare it with one of ours.
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return torlen::bench::runBenchmarks(argc, argv);
}
