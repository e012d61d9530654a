// Goals: reading binary STL takes at most numpy-stl's time (Mesh.from_file, timed inside
// Python), ASCII STL at most half of it, and our cost grows no faster than numpy-stl's from
// the smaller size to the larger (binary 100,000 and 1,000,000 triangles, ASCII 20,000 and
// 200,000). Each benchmark reports numpy-stl's best time and the ratio ours / numpy-stl.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "relief/mesh/mesh.h"

namespace torlen {
namespace {

// Writes the STL file on the first request for a count and format, and returns the existing one
// after that: 100,000 binary triangles are kept as b100000.stl.
std::filesystem::path meshFile(std::int64_t triangles, bool ascii) {
  // The files (about 100 MB) go when the run ends.
  struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("torlen-mesh-bench-" + std::to_string(getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
      // With an error code, a failed removal does not throw out of the destructor, which would end
      // the program.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Static, so the folder outlives the single call and later benchmarks of the run find their
  // files in it.
  static const TempFolder folder;
  const std::filesystem::path& dir = folder.path;
  const std::filesystem::path path =
      dir / ((ascii ? "a" : "b") + std::to_string(triangles) + ".stl");
  if (std::filesystem::exists(path)) return path;
  MeshRef mesh = newMesh();
  // Seeded anew for each file, so both formats draw the same coordinates for a given count, and a
  // smaller mesh is the start of a larger one.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> coord(-100, 100);
  for (std::int64_t i = 0; i < triangles; ++i) {
    appendTriangle(*mesh, {coord(rng), coord(rng), coord(rng)},
                   {coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)});
  }
  if (!ascii) {
    writeStl(*mesh, path);
    return path;
  }
  computeMeshNormals(*mesh);
  std::string text = "solid bench\n";
  char line[256];
  for (std::size_t t = 0; t < mesh->triangles.size(); ++t) {
    const Vec3& n = mesh->normals[t];
    std::snprintf(line, sizeof line, "facet normal %e %e %e\n  outer loop\n", n.x, n.y, n.z);
    text += line;
    for (std::int64_t k : mesh->triangles[t]) {
      const Vec3& v = mesh->vertices[static_cast<std::size_t>(k)];
      // A double takes at most 14 characters as %e (-12.5 becomes -1.250000e+01), so three of them
      // and the keywords fit the buffer.
      std::snprintf(line, sizeof line, "    vertex %e %e %e\n", v.x, v.y, v.z);
      text += line;
    }
    text += "  endloop\nendfacet\n";
  }
  text += "endsolid bench\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return path;
}

// numpy-stl's best of five reads, in milliseconds, and its triangle count.
std::pair<double, std::int64_t> numpyStlMs(const std::filesystem::path& path) {
  // Python takes the times itself, which keeps interpreter start and imports out of the figure.
  // The shell gets the script in single quotes, so the script must not contain one.
  const std::string command =
      "/usr/bin/python3 -W ignore -c '"
      "import sys, time\nfrom stl import mesh\nbest = 1e9\nfor _ in range(5):\n"
      "    t = time.perf_counter(); m = mesh.Mesh.from_file(sys.argv[1])\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print(best * 1000, len(m.vectors))' " +
      path.string();
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  // These stay 0 when Python prints nothing readable, and the caller's count check then rejects
  // the result.
  double ms = 0;
  long long count = 0;
  std::sscanf(out.c_str(), "%lf %lld", &ms, &count);
  return {ms, count};
}

void BM_ReadStl(benchmark::State& state) {
  const bool ascii = state.range(1) != 0;
  const std::filesystem::path path = meshFile(state.range(0), ascii);
  const auto [peerMs, peerCount] = numpyStlMs(path);
  // This untimed load also stops a run whose peer failed: its count of 0 matches no mesh here, so
  // the ratio below is never divided by its zero time.
  if (static_cast<std::int64_t>(loadStl(path)->triangles.size()) != peerCount) {
    state.SkipWithError("numpy-stl reads another triangle count");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MeshRef mesh = loadStl(path);
    benchmark::DoNotOptimize(mesh->vertices.data());
    // The clock is read before the mesh goes out of scope, so freeing it is not counted.
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  state.counters["ours_ms"] = best;
  state.counters["numpy_stl_ms"] = peerMs;
  state.counters["ratio"] = best / peerMs;
}
// The second argument picks the format, 0 for binary and 1 for ASCII.
BENCHMARK(BM_ReadStl)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({20000, 1})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torlen

BENCHMARK_MAIN();
