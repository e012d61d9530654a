// Inflate against zlib and libdeflate, and PNG decoding against libpng.
// Goals: inflate within 1.1 times libdeflate's time (and so faster than
// zlib); PNG decoding within 1.2 times libpng's time. Each case reports every arm's fastest time
// and ours over the peer's (x_zlib, x_libdeflate, x_libpng).

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/compress/compress.h"
#include "imaging/png/png.h"
#include "side_by_side.h"

namespace {

using torlen::Bytes;

// Builds prose-like text from a fixed seed, so each run compresses the same bytes. About one word
// in twelve ends a sentence and a line. The loop may overshoot by part of a word, and the copy
// then cuts the text to exactly size bytes.
Bytes makeText(std::size_t size) {
  const std::vector<std::string> words = {
      "the",   "machine", "moves", "along", "a",      "path",   "with",  "its", "spindle", "at",
      "full",  "speed",   "while", "the",   "router", "cuts",   "into",  "oak", "and",     "then",
      "lifts", "before",  "each",  "rapid", "move",   "across", "sheet", "of",  "plywood", "stock"};
  std::mt19937 rng(1);
  std::string text;
  while (text.size() < size) {
    text += words[rng() % words.size()];
    text += (rng() % 12 == 0) ? ".\n" : " ";
  }
  return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// A project-like document: layers, paths of vertices and toolpaths of moves.
Bytes makeJson(std::size_t size) {
  // Unlike makeText, this returns the whole document, so the result is somewhat longer than size:
  // objects are added until size is reached, and none is cut short.
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> coord(0, 600);
  std::string s =
      "{\"format\":3,\"job\":{\"name\":\"sign\",\"units\":\"mm\",\"width\":600,\"height\":400},"
      "\n\"objects\":[";
  char buf[160];
  int id = 0;
  while (s.size() < size) {
    std::snprintf(buf, sizeof buf,
                  "{\"id\":%d,\"kind\":\"path\",\"layer\":%d,\"closed\":true,\"vertices\":[", id++,
                  static_cast<int>(rng() % 4));
    s += buf;
    for (int v = 0; v < 40; ++v) {
      // A vertex takes at most 57 characters with its leading comma, well within buf; a longer
      // format needs that checked again, since snprintf would cut the text silently.
      std::snprintf(buf, sizeof buf, "%s{\"x\":%.4f,\"y\":%.4f,\"kind\":\"%s\",\"bulge\":%g}",
                    v ? "," : "", coord(rng), coord(rng), rng() % 3 ? "line" : "arc",
                    rng() % 3 ? 0.0 : 0.4142);
      s += buf;
    }
    s += "]},\n";
  }
  // Each object above ends with a comma, so an empty object closes the array and keeps the JSON
  // valid.
  s += "{}]}";
  return Bytes(s.begin(), s.end());
}

// A smooth picture with noise and a few flat areas, RGBA.
Bytes makePicture(int width, int height) {
  std::mt19937 rng(3);
  Bytes px(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
      // Tiles of 128 x 128 pixels; those whose column and row add up to a multiple of 3 are flat,
      // which makes diagonal bands of plain colour.
      bool flat = (x / 128 + y / 128) % 3 == 0;
      double fx = x * 0.013, fy = y * 0.017;
      for (int c = 0; c < 3; ++c) {
        // The noise runs from -4 to 4; the cast to int comes before the subtraction because the
        // generator's result is unsigned and would wrap below zero. With the wave, v stays between
        // 34 and 222.
        double v =
            128 + 90 * std::sin(fx * (c + 1) + fy) + (flat ? 0 : static_cast<int>(rng() % 9) - 4);
        p[c] = flat ? static_cast<std::uint8_t>(60 * c + 40)
                    : static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
      // Outside the flat tiles alpha runs from 200 to 255 along the diagonals, so the alpha
      // channel has detail to compress as well.
      p[3] = flat ? 255 : static_cast<std::uint8_t>(200 + (x + y) % 56);
    }
  }
  return px;
}

// compressBound gives the largest size the result can have, so the buffer is big enough at each
// level. compress2 then replaces size with the length it wrote, and the buffer is cut to that. The
// result is a zlib stream, with header and checksum, not bare deflate data.
Bytes zlibCompress(const Bytes& data, int level) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress2(out.data(), &size, data.data(), data.size(), level);
  out.resize(size);
  return out;
}

struct Sample {
  Bytes plain;
  Bytes stream;
};

// Compresses all the samples on the first call and keeps them for the whole run. The index must be
// 0 to 2, in the order of kSampleNames. Each sample is about 4 MiB: the picture is 1024 * 1024 * 4
// bytes.
const Sample& sample(int which) {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> s;
    for (const Bytes& plain : {makeText(4 << 20), makeJson(4 << 20), makePicture(1024, 1024)}) {
      s.push_back({plain, zlibCompress(plain, 6)});
    }
    return s;
  }();
  return samples[static_cast<std::size_t>(which)];
}

const char* kSampleNames[] = {"text", "json", "image"};

// The three inflaters in turn within each iteration, so that a busy machine
// slows all alike, each into an output buffer of its own that every iteration
// reuses; each arm's fastest time and the ratios. Before timing, each must
// give back the original bytes.
void BM_Inflate(benchmark::State& state) {
  const Sample& s = sample(static_cast<int>(state.range(0)));
  const std::size_t size = s.plain.size();
  Bytes ours(size);
  Bytes zlibOut(size);
  Bytes libdeflateOut(size);
  // Allocated once and reused, so the timed part holds no allocation of it; both ways out of this
  // function have to free it.
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  auto runOurs = [&] {
    return torlen::inflateInto(s.stream, true, {}, ours, static_cast<std::int64_t>(size));
  };
  auto runZlib = [&] {
    // uncompress takes the buffer's capacity in n and leaves the decoded length there, so n must
    // be set again before each call. A failure returns 0, which can't equal the size of a sample.
    uLongf n = static_cast<uLongf>(zlibOut.size());
    return uncompress(zlibOut.data(), &n, s.stream.data(), s.stream.size()) == Z_OK ? n : 0;
  };
  auto runLibdeflate = [&] {
    // With a place for the length given, libdeflate also accepts a stream that decodes to less
    // than the buffer holds; the comparison with size below catches that.
    std::size_t n = 0;
    return libdeflate_zlib_decompress(decompressor, s.stream.data(), s.stream.size(),
                                      libdeflateOut.data(), libdeflateOut.size(),
                                      &n) == LIBDEFLATE_SUCCESS
               ? n
               : 0;
  };

  // The order matters: the || operators run left to right, so all three inflaters have filled
  // their buffers before the buffers are compared.
  if (runOurs() != size || runZlib() != size || runLibdeflate() != size || ours != s.plain ||
      zlibOut != s.plain || libdeflateOut != s.plain) {
    state.SkipWithError("the inflaters disagree");
    libdeflate_free_decompressor(decompressor);
    return;
  }

  // The results come in the order of the arms passed here: 0 is ours, 1 zlib, 2 libdeflate. The
  // counters below rely on it.
  const auto times = torlen::bench::timeArmsInTurns(state, runOurs, runZlib, runLibdeflate);
  benchmark::DoNotOptimize(ours.data());
  benchmark::DoNotOptimize(zlibOut.data());
  benchmark::DoNotOptimize(libdeflateOut.data());
  libdeflate_free_decompressor(decompressor);
  state.counters["torlen_ms"] = times[0].bestMs;
  state.counters["zlib_ms"] = times[1].bestMs;
  state.counters["libdeflate_ms"] = times[2].bestMs;
  // Below 1 means ours is faster; 11 ms against 10 ms gives 1.1.
  state.counters["x_zlib"] = times[0].bestMs / times[1].bestMs;
  state.counters["x_libdeflate"] = times[0].bestMs / times[2].bestMs;
  state.SetLabel(kSampleNames[state.range(0)]);
}

// DenseRange includes both ends, so this runs samples 0, 1 and 2; a new sample needs a name in
// kSampleNames and a higher end here.
BENCHMARK(BM_Inflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// PNG files written by libpng with its default filters and compression.
Bytes writePng(const Bytes& rgba, int width, int height, int colourType, int interlace) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the encoded file in pieces, and the callback appends each to file, which it
  // gets back through the io pointer.
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  // The whole image is held in rows because an interlaced file is written in several passes over
  // it.
  std::vector<Bytes> rows(static_cast<std::size_t>(height),
                          Bytes(static_cast<std::size_t>(width) * channels));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Copies the first 3 or 4 bytes of each RGBA pixel, so for RGB the alpha is dropped.
      std::memcpy(&rows[y][static_cast<std::size_t>(x) * channels],
                  &rgba[(static_cast<std::size_t>(y) * width + x) * 4],
                  static_cast<std::size_t>(channels));
    }
    // These pointers stay valid because rows has its full size from the start and is not resized.
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

struct PngSample {
  Bytes file;
  int width;
  int height;
};

// Encodes one picture in three ways on the first call, so the cases differ only in colour type and
// interlacing. The order must match kPngNames.
const PngSample& pngSample(int which) {
  static const std::vector<PngSample> samples = [] {
    Bytes picture = makePicture(1024, 1024);
    return std::vector<PngSample>{
        {writePng(picture, 1024, 1024, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE), 1024, 1024},
        {writePng(picture, 1024, 1024, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE), 1024, 1024},
        {writePng(picture, 1024, 1024, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7), 1024, 1024}};
  }();
  return samples[static_cast<std::size_t>(which)];
}

const char* kPngNames[] = {"rgba", "rgb", "rgb-interlaced"};

// Read position over a file it doesn't own; pos is the next unread byte and never passes the
// file's size.
struct MemoryReader {
  const Bytes* file;
  std::size_t pos;
};

// libpng's own decode to 8-bit RGBA, through its row transforms, into the
// caller's pixels.
void decodeWithLibpng(const PngSample& s, Bytes& pixels, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&s.file, 0};
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
    // Since pos is at most the size, the subtraction can't wrap. png_error doesn't return, so the
    // copy below never reads past the end.
    if (n > r->file->size() - r->pos) png_error(p, "short");
    std::memcpy(data, r->file->data() + r->pos, n);
    r->pos += n;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Gives RGB pixels an opaque fourth byte; files that already have alpha keep theirs. This makes
  // each row width * 4 bytes, the spacing used for the row pointers.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Applies the transforms requested above, so they must all be set before this call, and the rows
  // may be read only after it.
  png_read_update_info(png, info);
  // Clearing keeps the vector's capacity, so later iterations don't allocate the pointer list
  // again.
  rows.clear();
  for (int y = 0; y < s.height; ++y)
    rows.push_back(&pixels[static_cast<std::size_t>(y) * s.width * 4]);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// Both PNG decoders in turn within each iteration; libpng reuses its pixel
// buffer, while decodePng makes each image anew, as its callers get it.
// Before timing, both must give the same pixels.
void BM_Png(benchmark::State& state) {
  const PngSample& s = pngSample(static_cast<int>(state.range(0)));
  torlen::ImagePtr image;
  Bytes libpngPixels(static_cast<std::size_t>(s.width) * s.height * 4);
  std::vector<png_bytep> rows;
  auto runOurs = [&] { image = torlen::decodePng(s.file); };
  auto runLibpng = [&] { decodeWithLibpng(s, libpngPixels, rows); };

  runOurs();
  runLibpng();
  // Pixels can only be compared once both sides have four channels, as libpng's buffer does for
  // each sample.
  if (image->channels != 4 || image->pixels != libpngPixels) {
    state.SkipWithError("decodePng and libpng disagree");
    return;
  }

  torlen::bench::timeInTurns(state, "libpng", runOurs, runLibpng);
  benchmark::DoNotOptimize(image->pixels.data());
  benchmark::DoNotOptimize(libpngPixels.data());
  state.SetLabel(kPngNames[state.range(0)]);
}

BENCHMARK(BM_Png)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
