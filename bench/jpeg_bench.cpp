// Decoding a 12-megapixel photo-like JPEG (4000 x 3000, 4:2:0, baseline and
// progressive) against libjpeg-turbo, both into a new RGBA image. Run with
// JSIMD_FORCENONE=1 to compare with libjpeg-turbo's plain C code.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <jpeglib.h>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "imaging/jpeg/jpeg.h"
#include "support/libjpeg_encode.h"

namespace {

using torlen::Bytes;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth gradients and soft shapes with sensor-like noise.
Bytes photoPixels() {
  Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float fx = static_cast<float>(x) / kWidth, fy = static_cast<float>(y) / kHeight;
      float dx = fx - 0.6f, dy = fy - 0.4f;
      float blob = dx * dx + dy * dy < 0.05f ? 70.0f : 0.0f;
      float base[3] = {40 + 150 * fx + blob, 60 + 120 * fy, 200 - 120 * fx * fy + blob / 2};
      for (int c = 0; c < 3; ++c) {
        float v = base[c] + noise(rng);
        rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
            static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return rgb;
}

Bytes encode(const Bytes& rgb, bool progressive) {
  return torlen::test::libjpegEncode(rgb, kWidth, kHeight, 3, JCS_RGB, JCS_YCbCr, false,
                                     progressive, 90);
}

const Bytes& file(bool progressive) {
  static const Bytes pixels = photoPixels();
  static const Bytes baseline = encode(pixels, false);
  static const Bytes prog = encode(pixels, true);
  return progressive ? prog : baseline;
}

void BM_Torlen(benchmark::State& state) {
  const Bytes& data = file(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(torlen::decodeJpeg(data));
  state.SetLabel(state.range(0) ? "progressive" : "baseline");
}

// libjpeg-turbo with the accurate integer transform, decoding into a new
// RGBA image as decodeJpeg does.
void BM_LibjpegTurbo(benchmark::State& state) {
  const Bytes& data = file(state.range(0) != 0);
  for (auto _ : state) {
    torlen::ImagePtr image = torlen::newImage(kWidth, kHeight, 4);
    std::uint8_t* out = image->pixels.data();
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out + static_cast<std::size_t>(cinfo.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(image);
  }
  state.SetLabel(state.range(0) ? "progressive" : "baseline");
}

BENCHMARK(BM_Torlen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the heap: the image and planes of one run are reused
  // by the next instead of being faulted in afresh, which on virtual machines
  // costs more than decoding and would hide the decoders' own speed.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
