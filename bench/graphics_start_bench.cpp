// Start-up of the two back ends: compiling every shader pair of the program and making its first
// pipeline (one small draw with each, waited for), on Vulkan (lavapipe) and on OpenGL (llvmpipe,
// off-screen EGL). Each run is a new process, as a start of the program is, with its own Mesa
// shader cache folder (MESA_SHADER_CACHE_DIR) and its own `vulkan-pipelines.bin`:
// - Vulkan with an empty pipeline cache and an empty Mesa cache (a first start);
// - Vulkan with a warm `vulkan-pipelines.bin` alone (the Mesa cache emptied): what our file pays;
// - Vulkan with both warm (every later start);
// - OpenGL with an empty and with a warm Mesa cache.
// Before anything is timed, one run of each side must have made every shader and a pipeline for
// each (none refused), and the warm Vulkan runs must have found the file's data.
//
// Goal: a warm start (the file and Mesa's cache left by the run before) makes its shaders and
// first pipelines in at most half the time of an empty-cache start. Reported beside it: what the
// file alone gives (vulkan_file_x_empty) and each Vulkan start against the same OpenGL start.
// On lavapipe the file gives nothing: its pipeline cache data is the bare 32-byte header, so the
// warm start is Mesa's shader cache, which llvmpipe keeps for both back ends.
//
// The children run this program again with "--start-child"; they print one line of figures.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/core/matrix.h"
#include "gpu/glsl/shader_table.h"
#include "gpu/gpu.h"
#include "gpu/spirv/spirv.h"
#include "gpu/vulkan/vulkan.h"
#include "gpu/vulkan/vulkan_steps.h"
#include "offscreen_gl.h"

extern char** environ;

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTarget = 64;

[[noreturn]] void startBenchFail(const std::string& text) {
  std::fprintf(stderr, "graphics_start_bench: %s\n", text.c_str());
  std::exit(1);
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The pairs the program compiles on the running back end: the cut shaders with that back end's
// depth declaration. The Vulkan back end's own copy shaders are left out, since OpenGL has none.
std::vector<test::ShaderPair> pairsForThisBackEnd() {
  std::vector<test::ShaderPair> pairs;
  for (test::ShaderPair& p : test::programShaders()) {
    if (p.name.ends_with(" depth layout") || p.name.ends_with(" copy")) continue;
    if (p.name == "cut general") p.fragment = cutFragmentSource(depthLayoutHeader(), kCutGeneral);
    if (p.name.starts_with("cut kind "))
      p.fragment = cutFragmentSource(depthLayoutHeader(), std::stoi(p.name.substr(9)));
    pairs.push_back(std::move(p));
  }
  return pairs;
}

// A mesh that supplies every input of the vertex shader: one triangle over the whole target at
// location 0, a half everywhere else.
struct InputMesh {
  std::vector<VertexAttrib> attribs;
  std::vector<std::byte> bytes;
  std::int64_t stride = 0;
};

InputMesh inputMeshFor(const ShaderModules& modules) {
  InputMesh mesh;
  struct Input {
    VertexAttribKind kind;
    int count;
    std::int64_t location;
  };
  std::vector<Input> inputs;
  for (const StageVariable& v : modules.vertexInputs) {
    const std::string& t = v.typeName;
    const bool whole = t.starts_with("i") || t.starts_with("u");
    const int count = std::isdigit(static_cast<unsigned char>(t.back())) ? t.back() - '0' : 1;
    inputs.push_back({whole ? vakUint16 : vakFloat, count, v.location});
    mesh.stride += whole ? 2 * count : 4 * count;
  }
  mesh.stride = (mesh.stride + 3) / 4 * 4;
  std::int64_t offset = 0;
  for (const Input& in : inputs) {
    mesh.attribs.push_back(vertexAttrib(in.location, in.kind, in.count, offset));
    offset += in.kind == vakUint16 ? 2 * in.count : 4 * in.count;
  }
  const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
  mesh.bytes.assign(static_cast<std::size_t>(3 * mesh.stride), std::byte{0});
  for (int vertex = 0; vertex < 3; ++vertex) {
    std::byte* at = mesh.bytes.data() + vertex * mesh.stride;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const Input& in = inputs[i];
      for (int c = 0; c < in.count; ++c) {
        if (in.kind == vakUint16) {
          const std::uint16_t one = 1;
          std::memcpy(at + mesh.attribs[i].offset + 2 * c, &one, 2);
          continue;
        }
        float value = 0.5f;
        if (in.location == 0) value = c < 2 ? corners[vertex][c] : c == 3 ? 1.0f : 0.0f;
        std::memcpy(at + mesh.attribs[i].offset + 4 * c, &value, 4);
      }
    }
  }
  return mesh;
}

// One start, in this process: the figures the parent reads.
struct StartFigures {
  double deviceMs = 0;     // the device or context, with the pipeline cache read
  double shadersMs = 0;    // newGpuShader of every pair
  double pipelinesMs = 0;  // the first draw of each, waited for
  double createMs = 0;     // of which inside vkCreateGraphicsPipelines (Vulkan)
  int shaders = 0;
  int pipelines = 0;           // made and not refused (Vulkan; OpenGL counts its draws)
  long long cacheBytesIn = 0;  // the pipeline cache data the device was given
};

// The driver's own share of making pipelines: lavapipe translates and optimises both stages
// there, while LLVM compiles them at the first draw.
PFN_vkCreateGraphicsPipelines gDriverCreate = nullptr;
double gCreateMs = 0;

VKAPI_ATTR VkResult VKAPI_CALL
timedCreateGraphicsPipelines(VkDevice device, VkPipelineCache cache, std::uint32_t count,
                             const VkGraphicsPipelineCreateInfo* infos,
                             const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
  const Clock::time_point start = Clock::now();
  VkResult result = gDriverCreate(device, cache, count, infos, allocator, pipelines);
  gCreateMs += msSince(start);
  return result;
}

int runChild(const std::string& api, const std::string& cachePath) {
  StartFigures f;
  const bool vulkan = api == "vulkan";
  Clock::time_point start = Clock::now();
  if (vulkan) {
    setGraphicsApi(gaVulkan);
    vk::setVulkanPipelineCachePath(cachePath);
    try {
      vk::dev();
    } catch (const std::exception& e) {
      startBenchFail(std::string("no Vulkan device: ") + e.what());
    }
    gDriverCreate = vk::vkf().vkCreateGraphicsPipelines;
    vk::vkf().vkCreateGraphicsPipelines = timedCreateGraphicsPipelines;
    f.cacheBytesIn =
        static_cast<long long>(vk::pipelineCacheData(cachePath, vk::context().properties).size());
  } else {
    bench::startOffscreenGl();
  }
  f.deviceMs = msSince(start);

  // What each shader reads, learnt before the clock runs; our compiler keeps nothing between
  // calls, so this warms nothing the timed part uses.
  const std::vector<test::ShaderPair> pairs = pairsForThisBackEnd();
  std::vector<InputMesh> inputs;
  std::vector<std::vector<std::string>> matrices(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    ShaderModules m;
    compile(pairs[i].vertex, pairs[i].fragment, false, m);
    inputs.push_back(inputMeshFor(m));
    for (const UniformSlot& u : m.uniforms)
      if (u.typeName == "mat4" && u.arrayLength == 0) matrices[i].push_back(u.name);
  }
  GpuFramebuffer target = newGpuFramebuffer(kTarget, kTarget, true, 0, tfRGBA8, false);

  start = Clock::now();
  std::vector<GpuShader> shaders;
  for (const test::ShaderPair& p : pairs) shaders.push_back(newGpuShader(p.vertex, p.fragment, 0));
  f.shadersMs = msSince(start);
  f.shaders = static_cast<int>(shaders.size());

  std::vector<GpuMesh> meshes;
  for (const InputMesh& in : inputs) {
    meshes.push_back(newGpuMesh(in.stride, in.attribs, 0, {}, false));
    setMeshVertices(meshes.back(), in.bytes, static_cast<std::int64_t>(in.bytes.size()), buStatic);
  }
  start = Clock::now();
  renderTo(target, clearOp(0, 0, 0, 1, true));
  setDepthTest(true);
  for (std::size_t i = 0; i < shaders.size(); ++i) {
    useShader(shaders[i]);
    for (const std::string& name : matrices[i]) setUniformMat4(shaders[i], name, identityMatrix());
    drawMesh(meshes[i], pkTriangles, 0, 3);
  }
  endRenderTo(nullptr);
  noShader();
  std::vector<std::uint8_t> pixels(kTarget * kTarget * 4);
  readFramebufferPixels(target, 0, 0, kTarget, kTarget, pixels);
  f.pipelinesMs = msSince(start);
  f.createMs = gCreateMs;

  if (vulkan) {
    for (const GpuShader& s : shaders)
      for (const auto& [key, pipeline] : static_cast<vk::VulkanShader&>(*s).pipelines)
        if (pipeline) ++f.pipelines;
    // What the program does when its window goes: the next start finds the file.
    vk::savePipelineCache();
  } else {
    f.pipelines = f.shaders;
  }
  std::printf("%.3f %.3f %.3f %.3f %d %d %lld\n", f.deviceMs, f.shadersMs, f.pipelinesMs,
              f.createMs, f.shaders, f.pipelines, f.cacheBytesIn);
  std::fflush(stdout);
  std::_Exit(0);  // the figures are out; tearing down llvmpipe's threads is no part of a start
}

// The folder every run of one kind shares, made once per process.
struct Folders {
  fs::path root;
  fs::path mesa(const std::string& kind) const { return root / (kind + "-mesa"); }
  fs::path pipelines(const std::string& kind) const { return root / (kind + "-pipelines.bin"); }
};

Folders& folders() {
  static Folders f = [] {
    std::string pattern = (fs::temp_directory_path() / "torlen-start-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) startBenchFail("no temporary folder");
    return Folders{pattern};
  }();
  static const bool removedAtExit = (std::atexit([] {
                                       std::error_code ignored;
                                       fs::remove_all(f.root, ignored);
                                     }),
                                     true);
  (void)removedAtExit;
  return f;
}

// One start in a new process, with the Mesa cache folder and pipeline cache file given.
StartFigures runStart(const std::string& api, const fs::path& mesaCache,
                      const fs::path& pipelineCache) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    if (entry.starts_with("MESA_SHADER_CACHE") || entry.starts_with("MESA_DISK_CACHE")) continue;
    environment.emplace_back(entry);
  }
  environment.push_back("MESA_SHADER_CACHE_DIR=" + mesaCache.string());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string(), flag = "--start-child",
              apiArg = api, cacheArg = pipelineCache.string();
  char* argv[] = {self.data(), flag.data(), apiArg.data(), cacheArg.data(), nullptr};

  int out[2];
  if (::pipe(out) != 0) startBenchFail("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
    startBenchFail("cannot start " + self);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) startBenchFail(api + " start failed");
  StartFigures f;
  if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %d %d %lld", &f.deviceMs, &f.shadersMs,
                  &f.pipelinesMs, &f.createMs, &f.shaders, &f.pipelines, &f.cacheBytesIn) != 7)
    startBenchFail(api + " start printed \"" + text + "\"");
  return f;
}

// The five kinds of start, each preparing its caches before it runs.
struct StartKind {
  const char* name;
  const char* api;
  bool keepPipelineFile, keepMesaCache;
};

constexpr StartKind kKinds[] = {
    {"vulkan_empty", "vulkan", false, false}, {"vulkan_file", "vulkan", true, false},
    {"vulkan_warm", "vulkan", true, true},    {"gl_empty", "gl", false, false},
    {"gl_warm", "gl", false, true},
};

StartFigures startOf(const StartKind& kind) {
  const Folders& f = folders();
  std::error_code ignored;
  if (!kind.keepMesaCache) fs::remove_all(f.mesa(kind.name), ignored);
  if (!kind.keepPipelineFile) fs::remove(f.pipelines(kind.name), ignored);
  return runStart(kind.api, f.mesa(kind.name), f.pipelines(kind.name));
}

// One run of every kind, so that the warm ones have their caches, judged before any timing:
// every pair made into a shader, and every shader with its pipeline.
void checkStarts() {
  int pairs = 0;
  for (const test::ShaderPair& p : test::programShaders())
    if (!p.name.ends_with(" depth layout") && !p.name.ends_with(" copy")) ++pairs;
  for (const StartKind& kind : kKinds) {
    StartFigures s = startOf(kind);
    if (s.shaders != pairs || s.pipelines < s.shaders)
      startBenchFail(std::string(kind.name) + ": " + std::to_string(s.shaders) + " shaders of " +
                     std::to_string(pairs) + ", " + std::to_string(s.pipelines) + " pipelines");
  }
  for (const StartKind& kind : kKinds) {
    if (!kind.keepPipelineFile) continue;
    StartFigures s = startOf(kind);
    if (s.cacheBytesIn == 0)
      startBenchFail(std::string(kind.name) + ": the device was given no pipeline cache data");
  }
}

void BM_GraphicsStart(benchmark::State& state) {
  checkStarts();
  struct Best {
    StartFigures f;
    double totalMs = 1e30;
  };
  Best best[std::size(kKinds)];
  for (auto _ : state) {
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      StartFigures s = startOf(kKinds[k]);
      const double total = s.shadersMs + s.pipelinesMs;
      if (total < best[k].totalMs) best[k] = {s, total};
    }
  }
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    const std::string name = kKinds[k].name;
    state.counters[name + "_ms"] = best[k].totalMs;
    state.counters[name + "_shaders_ms"] = best[k].f.shadersMs;
    state.counters[name + "_pipelines_ms"] = best[k].f.pipelinesMs;
    state.counters[name + "_device_ms"] = best[k].f.deviceMs;
    if (kKinds[k].api == std::string("vulkan"))
      state.counters[name + "_create_ms"] = best[k].f.createMs;
  }
  state.counters["pairs"] = best[0].f.shaders;
  state.counters["cache_file_bytes"] = static_cast<double>(best[1].f.cacheBytesIn);
  state.counters["vulkan_warm_x_empty"] = best[2].totalMs / best[0].totalMs;
  state.counters["vulkan_file_x_empty"] = best[1].totalMs / best[0].totalMs;
  state.counters["vulkan_x_gl_empty"] = best[0].totalMs / best[3].totalMs;
  state.counters["vulkan_x_gl_warm"] = best[2].totalMs / best[4].totalMs;
}

BENCHMARK(BM_GraphicsStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace torlen

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--start-child")
    return torlen::runChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
