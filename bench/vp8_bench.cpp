// Lossy WebP decoding of a 12-megapixel photo-like picture against libwebp,
// timed in turns.

#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "base/byte_reader.h"
#include "imaging/webp/vp8.h"
#include "libwebp_decode.h"
#include "side_by_side.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth shading with soft detail and sensor-like noise, encoded at the
// encoder's default quality; returns the "VP8 " payload and the whole file.
struct Fixture {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> payload;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::mt19937 rng(12);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const float fx = static_cast<float>(x) / kWidth, fy = static_cast<float>(y) / kHeight;
        const float shade = 0.5f + 0.5f * std::sin(6.0f * fx + 3.0f * fy) * std::cos(4.0f * fy);
        const float detail = 20.0f * std::sin(0.05f * static_cast<float>(x)) *
                             std::sin(0.07f * static_cast<float>(y));
        const float base[3] = {60 + 150 * shade, 90 + 120 * fy, 170 - 110 * fx};
        for (int c = 0; c < 3; ++c) {
          const float v = base[c] + detail + noise(rng);
          rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
              static_cast<std::uint8_t>(v < 0     ? 0
                                        : v > 255 ? 255
                                                  : v);
        }
      }
    }
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 75.0f, &out);
    if (size == 0) throw std::runtime_error("encoding failed");
    Fixture result;
    result.file.assign(out, out + size);
    WebPFree(out);
    // A simple lossy file: the "VP8 " chunk's size at 16, its payload at 20.
    const std::uint32_t chunk = torlen::loadU32le(result.file.data() + 16);
    result.payload.assign(result.file.begin() + 20, result.file.begin() + 20 + chunk);
    return result;
  }();
  return f;
}

// Ours decodes the "VP8 " payload, libwebp the whole file; both return a new
// RGBA image, which the heap serves warm (see runBenchmarks).
torlen::ImagePtr ours(const Fixture& f) { return torlen::decodeVp8(f.payload); }

void BM_DecodeInTurns(benchmark::State& state) {
  const Fixture& f = fixture();
  state.counters["file_bytes"] = static_cast<double>(f.file.size());
  if (!torlen::bench::LibwebpImage(f.file).sameAs(*ours(f))) {
    state.SkipWithError("differs from libwebp");
    return;
  }
  torlen::bench::timeInTurns(
      state, "libwebp", [&] { benchmark::DoNotOptimize(ours(f)->pixels.data()); },
      [&] { benchmark::DoNotOptimize(torlen::bench::LibwebpImage(f.file).rgba()); });
}

}  // namespace

BENCHMARK(BM_DecodeInTurns)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
