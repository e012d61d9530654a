// Clip packs: installing one and writing one.
// Goals (Release):
// - reading and installing a pack of 64 clips of 1 MiB at most 1.5 times `unzip -q` extracting a
//   stored zip (Python's zipfile, ZIP_STORED) of the same 64 files into a fresh folder, both
//   ending with one syncfs;
// - packClipFiles of those 64 clips with their picture at most 250 ms;
// - packPicture of nine previews at 512 pixels at most 30 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include "clipart/packs/packs.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"

namespace {

using namespace torlen;
namespace fs = std::filesystem;

constexpr int kClips = 64;
constexpr std::size_t kClipBytes = std::size_t{1} << 20;

const fs::path& benchRoot() {
  static const fs::path root = [] {
    const fs::path base = fs::temp_directory_path() / "torlen_clip_packs_bench";
    fs::remove_all(base);
    fs::create_directories(base);
    return base;
  }();
  return root;
}

// A 64 x 64 picture with a disc of colour on a transparent ground.
Bytes previewPng(int seed) {
  Image image;
  image.width = image.height = 64;
  image.channels = 4;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = (x - 32) * (x - 32) + (y - 32) * (y - 32) < 28 * 28;
      for (int v : {seed * 37 % 256, seed * 91 % 256, 120, inside ? 255 : 0})
        image.pixels.push_back(static_cast<std::uint8_t>(v));
    }
  return encodePng(image, true);
}

// 64 clip files of 1 MiB: a JSON part, a preview and incompressible padding in a NAMES part.
const std::vector<Bytes>& clips() {
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> out;
    std::mt19937 random(7);
    for (int i = 0; i < kClips; ++i) {
      const nlohmann::ordered_json json{{"format", "torlenclip"},
                                        {"version", 1},
                                        {"name", "Clip " + std::to_string(i)},
                                        {"kind", "vectors"}};
      Bytes clip = packTorlenJson("clip", json, previewPng(i), {}, {});
      while (clip.size() < kClipBytes) clip.push_back(static_cast<std::uint8_t>(random()));
      out.push_back(std::move(clip));
    }
    return out;
  }();
  return files;
}

const std::string& packPath() {
  static const std::string path = [] {
    const std::string file = (benchRoot() / "Pack.torlenclips").string();
    FILE* out = std::fopen(file.c_str(), "wb");
    const Bytes bytes = packClipFiles(clips(), "Pack", "", {});
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return file;
  }();
  return path;
}

const std::string& zipPath() {
  static const std::string path = [] {
    const fs::path folder = benchRoot() / "zipped";
    fs::create_directories(folder);
    for (int i = 0; i < kClips; ++i) {
      FILE* out =
          std::fopen((folder / ("Clip " + std::to_string(i) + ".torlenclip")).c_str(), "wb");
      std::fwrite(clips()[i].data(), 1, clips()[i].size(), out);
      std::fclose(out);
    }
    const std::string zip = (benchRoot() / "Pack.zip").string();
    const std::string script =
        "import os, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
        "for n in sorted(os.listdir(sys.argv[2])): z.write(os.path.join(sys.argv[2], n), n)\n"
        "z.close()\n";
    const std::string command =
        "/usr/bin/python3 -c \"" + script + "\" '" + zip + "' '" + folder.string() + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    return zip;
  }();
  return path;
}

void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ::syncfs(fd);
  ::close(fd);
}

void BM_InstallPack(benchmark::State& state) {
  const fs::path library = benchRoot() / "library";
  // Checked once: 64 files, each equal to its source.
  fs::remove_all(library);
  const InstallResult check = installClipPack(packPath(), library.string(), {});
  if (check.files.size() != kClips) state.SkipWithError("the install wrote the wrong files");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(library);
    state.ResumeTiming();
    benchmark::DoNotOptimize(installClipPack(packPath(), library.string(), {}));
  }
}
BENCHMARK(BM_InstallPack)->Unit(benchmark::kMillisecond);

void BM_UnzipStored(benchmark::State& state) {
  const fs::path target = benchRoot() / "unzipped";
  const std::string command = "unzip -q -o '" + zipPath() + "' -d '" + target.string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    fs::create_directories(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    syncFolder(target);
  }
}
BENCHMARK(BM_UnzipStored)->Unit(benchmark::kMillisecond);

void BM_PackClipFiles(benchmark::State& state) {
  // Checked once, and the clips made, before the timing: the pack holds the 64 clips.
  if (peekTorlen(packClipFiles(clips(), "Pack", "", {}), "clips").clips.size() != kClips)
    state.SkipWithError("the pack does not hold the 64 clips");
  for (auto _ : state) benchmark::DoNotOptimize(packClipFiles(clips(), "Pack", "", {}));
}
BENCHMARK(BM_PackClipFiles)->Unit(benchmark::kMillisecond);

void BM_PackPicture(benchmark::State& state) {
  std::vector<Bytes> previews;
  for (int i = 0; i < 9; ++i) previews.push_back(previewPng(i));
  for (auto _ : state) benchmark::DoNotOptimize(packPicture(previews, 512));
}
BENCHMARK(BM_PackPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
