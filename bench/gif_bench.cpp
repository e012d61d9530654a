// Decoding a 2048 x 2048 GIF of 256 colours against giflib, whole file to
// RGBA, both from memory. Goal: no slower than giflib. The file is written by
// giflib; both decoders must give the same pixels before anything is timed.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "base/file_io.h"
#include "imaging/gif/gif.h"
#include "side_by_side.h"

namespace {

using torlen::Bytes;

constexpr int kSide = 2048;

// Bands and blobs of colour with scattered noise, as in dithered pictures.
Bytes writeGif() {
  const auto path = std::filesystem::temp_directory_path() / "torlen-gif-bench.gif";
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i),
                                            static_cast<GifByteType>(255 - i),
                                            static_cast<GifByteType>(i * 7)};
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr);
  std::mt19937 rng(3);
  std::vector<GifPixelType> row(kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int band = ((x / 37) + (y / 23)) & 0xFF;
      const bool noisy = rng() % 16 == 0;
      row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(noisy ? rng() & 0xFF : band);
    }
    EGifPutLine(gif, row.data(), kSide);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  Bytes file = torlen::readWholeFile(path);
  std::filesystem::remove(path);
  return file;
}

const Bytes& gifFile() {
  static const Bytes file = writeGif();
  return file;
}

struct MemoryInput {
  const Bytes* data;
  std::size_t at;
};

int readMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t count = std::min(static_cast<std::size_t>(n), in->data->size() - in->at);
  std::memcpy(out, in->data->data() + in->at, count);
  in->at += count;
  return static_cast<int>(count);
}

// giflib's decoding of the first image into the caller's index and RGBA
// buffers; false when giflib fails.
bool giflibDecode(const Bytes& file, std::vector<GifPixelType>& indices, Bytes& rgba) {
  MemoryInput input{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, readMemory, &error);
  if (!gif) return false;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  bool ok = true;
  while (ok && record != IMAGE_DESC_RECORD_TYPE) {
    ok = DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE;
  }
  ok = ok && DGifGetImageDesc(gif) == GIF_OK &&
       DGifGetLine(gif, indices.data(), static_cast<int>(indices.size())) == GIF_OK;
  if (ok) {
    const GifColorType* colours = gif->SColorMap->Colors;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const GifColorType& c = colours[indices[i]];
      rgba[i * 4] = c.Red;
      rgba[i * 4 + 1] = c.Green;
      rgba[i * 4 + 2] = c.Blue;
      rgba[i * 4 + 3] = 255;
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// Both decoders in turn within each iteration, so that a busy machine slows
// both alike. giflib writes into reused buffers; ours returns a new image.
void BM_SideBySide(benchmark::State& state) {
  const Bytes& file = gifFile();
  std::vector<GifPixelType> indices(std::size_t{kSide} * kSide);
  Bytes rgba(indices.size() * 4);
  if (!giflibDecode(file, indices, rgba) || torlen::decodeGif(file)->pixels != rgba) {
    state.SkipWithError("the decoders disagree");
    return;
  }
  torlen::bench::timeInTurns(
      state, "giflib", [&] { benchmark::DoNotOptimize(torlen::decodeGif(file)); },
      [&] {
        giflibDecode(file, indices, rgba);
        benchmark::DoNotOptimize(rgba.data());
      });
}

BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
