// Decoding a 2048 x 2048 GIF of 256 colours against giflib (whole file to
// indices, then to RGBA). The file is written by giflib.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "imaging/gif/gif.h"

namespace {

using torlen::Bytes;

constexpr int kSide = 2048;

// Bands and blobs of colour with scattered noise, as in dithered pictures.
const std::filesystem::path& gifFile() {
  static const std::filesystem::path path = [] {
    const auto p = std::filesystem::temp_directory_path() / "torlen-gif-bench.gif";
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i) {
      colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i),
                                              static_cast<GifByteType>(255 - i),
                                              static_cast<GifByteType>(i * 7)};
    }
    int error = 0;
    GifFileType* gif = EGifOpenFileName(p.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
    std::mt19937 rng(3);
    std::vector<GifPixelType> row(kSide);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const int band = ((x / 37) + (y / 23)) & 0xFF;
        row[static_cast<std::size_t>(x)] =
            static_cast<GifPixelType>(rng() % 16 == 0 ? rng() & 0xFF : band);
      }
      EGifPutLine(gif, row.data(), kSide);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return p;
  }();
  return path;
}

void BM_Torlen(benchmark::State& state) {
  std::ifstream in(gifFile(), std::ios::binary);
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(torlen::decodeGif(data));
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 4);
}

void BM_Giflib(benchmark::State& state) {
  std::vector<std::uint8_t> rgba(std::size_t{kSide} * kSide * 4);
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(gifFile().c_str(), &error);
    DGifSlurp(gif);
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = gif->SColorMap;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
      const GifColorType& c = map->Colors[image.RasterBits[i]];
      rgba[i * 4] = c.Red;
      rgba[i * 4 + 1] = c.Green;
      rgba[i * 4 + 2] = c.Blue;
      rgba[i * 4 + 3] = 255;
    }
    DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 4);
}

BENCHMARK(BM_Torlen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
