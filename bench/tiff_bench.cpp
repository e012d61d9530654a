// Decoding a 2048 x 2048 RGB photo-like TIFF, in strips of 16 rows, against
// libtiff's RGBA reading, for each compression. Files are written by libtiff.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/tiff/tiff.h"

namespace {

using torlen::Bytes;

constexpr int kSide = 2048;

Bytes photoPixels() {
  Bytes rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-3, 3);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int base[3] = {x * 200 / kSide + 20, y * 180 / kSide + 40, (x + y) * 100 / kSide + 30};
      for (int c = 0; c < 3; ++c) {
        rgb[(static_cast<std::size_t>(y) * kSide + x) * 3 + c] =
            static_cast<std::uint8_t>(base[c] + noise(rng));
      }
    }
  }
  return rgb;
}

struct Compression {
  int scheme;
  int predictor;
  const char* label;
};

const std::vector<Compression> kCompressions{{COMPRESSION_NONE, 1, "none"},
                                             {COMPRESSION_LZW, 1, "LZW"},
                                             {COMPRESSION_LZW, 2, "LZW, predictor"},
                                             {COMPRESSION_ADOBE_DEFLATE, 2, "deflate, predictor"},
                                             {COMPRESSION_PACKBITS, 1, "PackBits"}};

std::filesystem::path fileFor(std::size_t index) {
  static std::map<std::size_t, std::filesystem::path> files;
  if (auto it = files.find(index); it != files.end()) return it->second;
  static const Bytes pixels = photoPixels();
  const Compression& c = kCompressions[index];
  const auto path = std::filesystem::temp_directory_path() /
                    ("torlen-tiff-bench-" + std::to_string(index) + ".tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, c.scheme);
  if (c.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
  for (int y = 0; y < kSide; ++y) {
    TIFFWriteScanline(tif, const_cast<std::uint8_t*>(pixels.data() + std::size_t{3} * kSide * y),
                      static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
  files[index] = path;
  return path;
}

void BM_Torlen(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  std::ifstream in(fileFor(index), std::ios::binary);
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(torlen::decodeTiff(data));
  state.SetLabel(kCompressions[index].label);
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 4);
}

void BM_Libtiff(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  const auto path = fileFor(index);
  std::vector<std::uint32_t> raster(std::size_t{kSide} * kSide);
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    TIFFReadRGBAImageOriented(tif, kSide, kSide, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    benchmark::DoNotOptimize(raster.data());
  }
  state.SetLabel(kCompressions[index].label);
  state.SetBytesProcessed(state.iterations() * std::int64_t{kSide} * kSide * 4);
}

BENCHMARK(BM_Torlen)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libtiff)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
