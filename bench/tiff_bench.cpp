// Decoding a 2048 x 2048 RGB photo-like TIFF, in strips of 16 rows, against
// libtiff's RGBA reading, for each compression, both from memory. Goal: no
// slower than libtiff. Files are written by libtiff; both decoders must give
// the same pixels before anything is timed.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "imaging/tiff/tiff.h"
#include "side_by_side.h"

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

Bytes writeTiff(const Compression& c) {
  static const Bytes pixels = photoPixels();
  const auto path = std::filesystem::temp_directory_path() / "torlen-tiff-bench.tif";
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
  // libtiff applies the predictor in place: each row goes through a copy.
  Bytes row(std::size_t{3} * kSide);
  for (int y = 0; y < kSide; ++y) {
    std::memcpy(row.data(), pixels.data() + row.size() * static_cast<std::size_t>(y), row.size());
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tif);
  Bytes file = torlen::readWholeFile(path);
  std::filesystem::remove(path);
  return file;
}

// The file as libtiff's client I/O sees it: read-only bytes in memory, also
// offered as a mapping so that libtiff reads strips in place.
struct MemoryFile {
  const Bytes* data;
  toff_t at;
};

tmsize_t readMemory(thandle_t h, void* out, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  const toff_t size = f->data->size();
  const toff_t count = f->at < size ? std::min<toff_t>(static_cast<toff_t>(n), size - f->at) : 0;
  std::memcpy(out, f->data->data() + f->at, count);
  f->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekMemory(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  if (whence == SEEK_CUR) offset += f->at;
  if (whence == SEEK_END) offset += f->data->size();
  f->at = offset;
  return offset;
}

int closeNothing(thandle_t) { return 0; }

toff_t sizeOfMemory(thandle_t h) { return static_cast<MemoryFile*>(h)->data->size(); }

int mapMemory(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(h);
  *base = const_cast<std::uint8_t*>(f->data->data());
  *size = f->data->size();
  return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff's RGBA reading of the file into the caller's raster; false when it
// fails.
bool libtiffDecode(const Bytes& file, std::vector<std::uint32_t>& raster) {
  MemoryFile memory{&file, 0};
  TIFF* tif = TIFFClientOpen("memory", "r", &memory, readMemory, writeNothing, seekMemory,
                             closeNothing, sizeOfMemory, mapMemory, unmapNothing);
  if (!tif) return false;
  const int ok =
      TIFFReadRGBAImageOriented(tif, kSide, kSide, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tif);
  return ok == 1;
}

bool sameImage(const Bytes& rgba, const std::vector<std::uint32_t>& raster) {
  if (rgba.size() != raster.size() * 4) return false;
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    const std::uint8_t* q = rgba.data() + i * 4;
    if (q[0] != TIFFGetR(p) || q[1] != TIFFGetG(p) || q[2] != TIFFGetB(p) || q[3] != TIFFGetA(p)) {
      return false;
    }
  }
  return true;
}

// Both decoders in turn within each iteration, so that a busy machine slows
// both alike. libtiff writes into a reused raster; ours returns a new image.
void BM_SideBySide(benchmark::State& state) {
  const Compression& compression = kCompressions[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(compression.label);
  const Bytes file = writeTiff(compression);
  std::vector<std::uint32_t> raster(std::size_t{kSide} * kSide);
  if (!libtiffDecode(file, raster) || !sameImage(torlen::decodeTiff(file)->pixels, raster)) {
    state.SkipWithError("the decoders disagree");
    return;
  }
  torlen::bench::timeInTurns(
      state, "libtiff", [&] { benchmark::DoNotOptimize(torlen::decodeTiff(file)); },
      [&] {
        libtiffDecode(file, raster);
        benchmark::DoNotOptimize(raster.data());
      });
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

BENCHMARK(BM_SideBySide)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
