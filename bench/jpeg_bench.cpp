// Decoding a 12-megapixel photo-like JPEG (4000 x 3000, 4:2:0, baseline and
// progressive) against libjpeg-turbo, both into a new RGBA image, timed in
// turns. Run with JSIMD_FORCENONE=1 to compare with libjpeg-turbo's plain C
// code.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "imaging/jpeg/jpeg.h"
#include "side_by_side.h"
#include "support/libjpeg_encode.h"

namespace {

using torlen::Bytes;

// The pixel buffer, the encoder call and libjpegDecode all take their size from these two
// constants and not from the JPEG header, so libjpegDecode fits only files made from photoPixels.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Both decoders use the accurate integer transform and differ in its
// rounding only.
constexpr int kMaxDifference = 3;

// Smooth gradients and soft shapes with sensor-like noise.
Bytes photoPixels() {
  Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  // The fixed seed makes repeated runs of one build encode the same picture.
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float fx = static_cast<float>(x) / kWidth, fy = static_cast<float>(y) / kHeight;
      float dx = fx - 0.6f, dy = fy - 0.4f;
      // The threshold is on the squared distance in fractions of each side, so the shape is an
      // ellipse reaching about 0.224 of the width and of the height from its centre.
      float blob = dx * dx + dy * dy < 0.05f ? 70.0f : 0.0f;
      float base[3] = {40 + 150 * fx + blob, 60 + 120 * fy, 200 - 120 * fx * fy + blob / 2};
      for (int c = 0; c < 3; ++c) {
        float v = base[c] + noise(rng);
        // Clamped before the cast, since converting a float outside the byte's range is undefined.
        // Inside the blob red reaches about 233 before noise, so a large sample can pass 255.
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

// The first call builds the pixels and both files, whichever is asked for; later calls only return
// a reference, which stays valid for the whole run.
const Bytes& file(bool progressive) {
  static const Bytes pixels = photoPixels();
  static const Bytes baseline = encode(pixels, false);
  static const Bytes prog = encode(pixels, true);
  return progressive ? prog : baseline;
}

// libjpeg-turbo with the accurate integer transform, decoding into a new RGBA
// image as decodeJpeg does.
torlen::ImagePtr libjpegDecode(const Bytes& data) {
  torlen::ImagePtr image = torlen::newImage(kWidth, kHeight, 4);
  std::uint8_t* out = image->pixels.data();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler exits the process on a fatal error, so no error return is checked below.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), data.size());
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read, because jpeg_read_header resets the decompression parameters to
  // defaults, and before the start, which fixes them.
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    // output_scanline advances with each row read; row 2 starts at byte 2 * 4000 * 4 = 32000.
    JSAMPROW row = out + static_cast<std::size_t>(cinfo.output_scanline) * kWidth * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

int largestDifference(const torlen::Image& a, const torlen::Image& b) {
  // One more than two bytes can differ by, so a size mismatch always exceeds the limit.
  if (a.pixels.size() != b.pixels.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
  }
  return largest;
}

void BM_DecodeInTurns(benchmark::State& state) {
  const bool progressive = state.range(0) != 0;
  const Bytes& data = file(progressive);
  state.SetLabel(progressive ? "progressive" : "baseline");
  // Compared once before the timing, which also leaves the encoding in file() out of the measured
  // turns.
  const int difference = largestDifference(*torlen::decodeJpeg(data), *libjpegDecode(data));
  if (difference > kMaxDifference) {
    state.SkipWithError(("differs from libjpeg-turbo by " + std::to_string(difference)).c_str());
    return;
  }
  torlen::bench::timeInTurns(
      state, "libjpeg", [&] { benchmark::DoNotOptimize(torlen::decodeJpeg(data)->pixels.data()); },
      [&] { benchmark::DoNotOptimize(libjpegDecode(data)->pixels.data()); });
}

BENCHMARK(BM_DecodeInTurns)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return torlen::bench::runBenchmarks(argc, argv); }
