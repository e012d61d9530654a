// WebP decoding speed against libwebp's WebPDecodeRGBA on the same files,
// timed in turns.
#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/webp/webp.h"
#include "libwebp_decode.h"
#include "side_by_side.h"

namespace {

using torlen::Bytes;

// A screenshot-like picture: flat panels, window frames, rows of glyph-like
// marks, a gradient and a photo-like noisy area.
std::vector<std::uint8_t> makeScreenshot(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      std::uint32_t c = 0xF0F0F0;                        // background
      if (y < 32) c = 0x2B579A;                          // title bar
      if (x < 240 && y >= 32) c = 0xE6E6E6;              // side panel
      if ((x % 400) < 2 || (y % 300) < 2) c = 0x808080;  // frames
      const bool textRow = (y % 18) >= 4 && (y % 18) < 14;
      if (textRow && x > 260 && x < w - 300 && ((x * 7 + y * 3 + (x / 9) * 13) % 11) < 4) {
        c = 0x202020;  // glyph strokes
      }
      if (x >= w - 280 && y >= 60 && y < 60 + 300) {
        c = static_cast<std::uint32_t>(((x * 255 / w) << 16) | ((y % 256) << 8) |
                                       (random() % 40 + 100));
      }
      p[0] = static_cast<std::uint8_t>(c >> 16);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c);
      p[3] = 255;
    }
  }
  return rgba;
}

const Bytes& screenshotFile() {
  static const Bytes file = [] {
    const int w = 1920;
    const int h = 1080;
    const std::vector<std::uint8_t> rgba = makeScreenshot(w, h);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
    if (size == 0) throw std::runtime_error("libwebp could not encode the screenshot");
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
  }();
  return file;
}

// Both decoders return a new RGBA image, which the heap serves warm (see
// runBenchmarks).
void BM_LosslessScreenshotInTurns(benchmark::State& state) {
  const Bytes& file = screenshotFile();
  if (!torlen::bench::LibwebpImage(file).sameAs(*torlen::decodeWebp(file))) {
    state.SkipWithError("differs from libwebp");
    return;
  }
  torlen::bench::timeInTurns(
      state, "libwebp", [&] { benchmark::DoNotOptimize(torlen::decodeWebp(file)->pixels.data()); },
      [&] { benchmark::DoNotOptimize(torlen::bench::LibwebpImage(file).rgba()); });
}
BENCHMARK(BM_LosslessScreenshotInTurns)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
