#include "imaging/png/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/png/png_steps.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// ---- PNG files made by libpng ------------------------------------------------

struct Format {
  int colourType;
  int depth;
};

const std::vector<Format> kFormats = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                      {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                      {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};

int channelsOf(int colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

struct PngShape {
  Format format;
  int width;
  int height;
  bool interlace;
  bool withTrns;
  int filters;  // libpng's filter mask
};

std::string describe(const PngShape& s) {
  return "type " + std::to_string(s.format.colourType) + " depth " +
         std::to_string(s.format.depth) + " " + std::to_string(s.width) + "x" +
         std::to_string(s.height) + (s.interlace ? " interlaced" : "") +
         (s.withTrns ? " tRNS" : "") + " filters " + std::to_string(s.filters);
}

// Random samples packed as a PNG row wants them (most significant bits
// first, 16-bit samples big-endian); pixel 3 repeats pixel 0, the tRNS key.
Bytes makeRows(const PngShape& s, int paletteSize, std::mt19937& rng) {
  const int depth = s.format.depth;
  const int samples = channelsOf(s.format.colourType);
  const std::uint32_t maxValue = s.format.colourType == 3 ? paletteSize - 1 : (1u << depth) - 1;
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * samples * depth + 7) / 8;
  Bytes rows(rowBytes * s.height, 0);
  std::vector<std::uint32_t> first(samples);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < samples; ++c) {
        std::uint32_t v = rng() % (maxValue + 1);
        if (y == 0 && x == 0) first[c] = v;
        if (y == 0 && x == 3) v = first[c];
        std::size_t bit = (static_cast<std::size_t>(x) * samples + c) * depth;
        std::uint8_t* row = &rows[y * rowBytes];
        if (depth == 16) {
          row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - depth - bit % 8));
        }
      }
    }
  }
  return rows;
}

void appendToBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

Bytes writeWithLibpng(const PngShape& s, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int paletteSize = s.format.depth == 8 ? 200 : 1 << s.format.depth;
  Bytes rows = makeRows(s, paletteSize, rng);
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write " << describe(s);
    return {};
  }
  png_set_write_fn(png, &file, appendToBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.format.depth, s.format.colourType,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(paletteSize);
  std::vector<png_byte> alphas(std::max(1, paletteSize / 2));
  if (s.format.colourType == 3) {
    for (int i = 0; i < paletteSize; ++i) {
      palette[i] = {static_cast<png_byte>(rng()), static_cast<png_byte>(rng()),
                    static_cast<png_byte>(rng())};
    }
    png_set_PLTE(png, info, palette.data(), paletteSize);
  }
  if (s.withTrns) {
    png_color_16 key{};
    const int depth = s.format.depth;
    auto sample = [&](int c) -> png_uint_16 {
      std::size_t bit = static_cast<std::size_t>(c) * depth;
      if (depth == 16) return static_cast<png_uint_16>((rows[bit / 8] << 8) | rows[bit / 8 + 1]);
      return static_cast<png_uint_16>((rows[bit / 8] >> (8 - depth - bit % 8)) &
                                      ((1 << depth) - 1));
    };
    if (s.format.colourType == 3) {
      for (std::size_t i = 0; i < alphas.size(); ++i) alphas[i] = static_cast<png_byte>(i * 53 + 7);
      png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    } else if (s.format.colourType == 0) {
      key.gray = sample(0);
      png_set_tRNS(png, info, nullptr, 0, &key);
    } else {
      key.red = sample(0);
      key.green = sample(1);
      key.blue = sample(2);
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
  // Odd seeds spread the image data over many small IDAT chunks.
  if (seed % 2 == 1) png_set_compression_buffer_size(png, 64 + seed % 64);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (int y = 0; y < s.height; ++y) pointers.push_back(&rows[y * (rows.size() / s.height)]);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// ---- libpng's own decode to 8-bit RGBA: the oracle ------------------------

struct MemoryReader {
  const Bytes* file;
  std::size_t pos;
};

struct PngRgba {
  std::int64_t width = 0;
  std::int64_t height = 0;
  Bytes pixels;
};

PngRgba decodeWithLibpng(const Bytes& file) {
  PngRgba result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&file, 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng could not read the file";
    return {};
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
    if (n > r->file->size() - r->pos) png_error(p, "file cut short");
    std::memcpy(data, r->file->data() + r->pos, n);
    r->pos += n;
  });
  png_read_info(png, info);
  png_set_expand(png);    // palette to RGB, low depths to 8 bits, tRNS to alpha
  png_set_strip_16(png);  // 16-bit samples keep their high byte
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  EXPECT_EQ(png_get_rowbytes(png, info), static_cast<std::size_t>(result.width * 4));
  result.pixels.resize(static_cast<std::size_t>(result.width * result.height * 4));
  for (std::int64_t y = 0; y < result.height; ++y)
    rows.push_back(&result.pixels[y * result.width * 4]);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

void expectSameAsLibpng(const Bytes& file) {
  PngRgba expected = decodeWithLibpng(file);
  ImagePtr image = decodePng(file);
  ASSERT_EQ(image->width, expected.width);
  ASSERT_EQ(image->height, expected.height);
  ASSERT_EQ(image->channels, 4);
  EXPECT_EQ(image->pixels, expected.pixels);
}

TEST(PngOracle, EveryColourTypeDepthAndInterlaceDecodesLikeLibpng) {
  struct Size {
    int width;
    int height;
  };
  std::uint32_t seed = 1;
  for (const Format& format : kFormats) {
    bool canKey = format.colourType <= 3;
    for (bool interlace : {false, true}) {
      for (Size size : {Size{1, 1}, Size{3, 3}, Size{13, 7}, Size{40, 19}}) {
        for (bool withTrns : canKey ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
          PngShape shape{format, size.width, size.height, interlace, withTrns, PNG_ALL_FILTERS};
          SCOPED_TRACE(describe(shape));
          expectSameAsLibpng(writeWithLibpng(shape, seed++));
        }
      }
    }
  }
}

TEST(PngOracle, EachRowFilterDecodesLikeLibpng) {
  std::uint32_t seed = 100;
  for (const Format& format : kFormats) {
    for (int filters :
         {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
      for (bool interlace : {false, true}) {
        PngShape shape{format, 13, 7, interlace, false, filters};
        SCOPED_TRACE(describe(shape));
        expectSameAsLibpng(writeWithLibpng(shape, seed++));
      }
    }
  }
}

// ImageMagick as a second, independent writer.
TEST(PngOracle, FilesWrittenByImageMagickDecodeLikeLibpng) {
  test::TempDir dir;
  struct Case {
    const char* source;
    const char* options;
    int colourType;
    int depth;
    bool trns;
  };
  const char* plasma = "-seed 4 plasma:fractal";
  const char* greyRamp = "gradient:white-black";
  const char* colourRamp = "gradient:red-blue";
  const char* cutOut = " -alpha set -channel A -fx 'i<5?0:1' +channel ";
  const std::vector<Case> cases = {
      {greyRamp, "-define png:color-type=0 -define png:bit-depth=1", 0, 1, false},
      {plasma, "-colorspace Gray -define png:color-type=0 -define png:bit-depth=2 -interlace PNG",
       0, 2, false},
      {greyRamp, "-define png:color-type=0 -define png:bit-depth=4", 0, 4, false},
      {plasma, "-colorspace Gray -define png:color-type=0 -define png:bit-depth=16 -interlace PNG",
       0, 16, false},
      {greyRamp, "-define png:color-type=0 -define png:bit-depth=8", 0, 8, true},
      {plasma, "-define png:color-type=2 -define png:bit-depth=8 -interlace PNG", 2, 8, false},
      {plasma, "-define png:color-type=2 -define png:bit-depth=16", 2, 16, false},
      {colourRamp, "-define png:color-type=2 -define png:bit-depth=8", 2, 8, true},
      {colourRamp, "-define png:color-type=3 -define png:bit-depth=4 -interlace PNG", 3, 4, false},
      {plasma, "-define png:color-type=3 -define png:bit-depth=8", 3, 8, false},
      {colourRamp, "PNG8:", 3, 8, true},
      {plasma,
       "-colorspace Gray -alpha set -channel A -fx 'i/w' +channel -define png:color-type=4 "
       "-define png:bit-depth=8 -interlace PNG",
       4, 8, false},
      {plasma,
       "-alpha set -channel A -fx 'j/h' +channel -define png:color-type=6 -define png:bit-depth=16 "
       "-interlace PNG",
       6, 16, false},
      {plasma,
       "-alpha set -channel A -fx 'i>6?1:0.25' +channel -define png:color-type=6 "
       "-define png:bit-depth=8",
       6, 8, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options);
    auto path = dir / ("case" + std::to_string(n++) + ".png");
    std::string options = c.options;
    std::string target = test::shellQuote(path.string());
    if (options == "PNG8:") {
      options.clear();
      target = "PNG8:" + target;
    }
    test::runOrFail("convert -size 13x7 " + std::string(c.source) + (c.trns ? cutOut : " ") +
                    options + " " + target + " 2>&1");
    Bytes file = test::readFile(path);
    ASSERT_GT(file.size(), 33u);
    // The file must really be of the kind asked for.
    EXPECT_EQ(file[24], c.depth);
    EXPECT_EQ(file[25], c.colourType);
    EXPECT_EQ(std::string(file.begin(), file.end()).find("tRNS") != std::string::npos, c.trns);
    expectSameAsLibpng(file);
    EXPECT_EQ(readPngFile(path)->pixels, decodePng(file)->pixels);
  }
}

// ---- PNG files put together by hand ------------------------------------------

// A chunk with zlib's CRC-32.
Bytes chunk(const std::string& type, const Bytes& data, bool goodCrc = true) {
  Bytes out;
  appendU32be(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4));
  appendU32be(out, static_cast<std::uint32_t>(goodCrc ? crc : crc ^ 0x5A5A5A5A));
  return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes pngFile(const std::vector<Bytes>& chunks, const Bytes& signature = kSignature) {
  Bytes out = signature;
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

Bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType,
           int interlace = 0) {
  Bytes data;
  appendU32be(data, width);
  appendU32be(data, height);
  data.insert(data.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType),
                           0, 0, static_cast<std::uint8_t>(interlace)});
  return chunk("IHDR", data);
}

Bytes compressed(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

Bytes idat(const Bytes& filteredRows) { return chunk("IDAT", compressed(filteredRows)); }

const Bytes kEnd = chunk("IEND", {});

// A one-chunk image of the given rows (each starting with its filter byte).
Bytes simplePng(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                const Bytes& rows, const std::vector<Bytes>& extra = {}) {
  std::vector<Bytes> chunks = {ihdr(width, height, depth, colourType)};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(idat(rows));
  chunks.push_back(kEnd);
  return pngFile(chunks);
}

std::string decodeError(const Bytes& file) {
  return test::valueErrorOf([&] { decodePng(file); });
}

TEST(Png, ConvertsSamplesToRgba) {
  const Bytes plte = {10, 20, 30, 40, 50, 60};
  struct Case {
    const char* name;
    Bytes file;
    Bytes rgba;
  };
  const std::vector<Case> cases = {
      {"1-bit grey",
       simplePng(3, 1, 1, 0, {0, 0xA0}),
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"2-bit grey",
       simplePng(4, 1, 2, 0, {0, 0x1B}),
       {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
      {"4-bit grey", simplePng(2, 1, 4, 0, {0, 0x3F}), {51, 51, 51, 255, 255, 255, 255, 255}},
      {"16-bit RGB keeps high bytes",
       simplePng(1, 1, 16, 2, {0, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}),
       {0x12, 0xAB, 0xFF, 255}},
      {"grey key 0x0010",
       simplePng(2, 1, 8, 0, {0, 16, 17}, {chunk("tRNS", {0x00, 0x10})}),
       {16, 16, 16, 0, 17, 17, 17, 255}},
      {"grey key 0x0110 matches no 8-bit sample",
       simplePng(2, 1, 8, 0, {0, 16, 17}, {chunk("tRNS", {0x01, 0x10})}),
       {16, 16, 16, 255, 17, 17, 17, 255}},
      {"16-bit grey key compares all 16 bits",
       simplePng(2, 1, 16, 0, {0, 0x12, 0x34, 0x12, 0x35}, {chunk("tRNS", {0x12, 0x34})}),
       {0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255}},
      {"RGB key",
       simplePng(2, 1, 8, 2, {0, 1, 2, 3, 1, 2, 4}, {chunk("tRNS", {0, 1, 0, 2, 0, 3})}),
       {1, 2, 3, 0, 1, 2, 4, 255}},
      {"short tRNS leaves later entries opaque, indices past the palette are transparent black",
       simplePng(3, 1, 8, 3, {0, 0, 1, 2}, {chunk("PLTE", plte), chunk("tRNS", {9})}),
       {10, 20, 30, 9, 40, 50, 60, 255, 0, 0, 0, 0}},
      {"the last PLTE counts",
       simplePng(2, 1, 2, 3, {0, 0x10}, {chunk("PLTE", {1, 1, 1, 2, 2, 2}), chunk("PLTE", plte)}),
       {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey and alpha, 16-bit",
       simplePng(1, 1, 16, 4, {0, 0x80, 0x01, 0x40, 0xFF}),
       {0x80, 0x80, 0x80, 0x40}},
      {"missing rows of RGB are opaque black",
       simplePng(1, 2, 8, 2, {0, 9, 8, 7}),
       {9, 8, 7, 255, 0, 0, 0, 255}},
      {"missing rows of RGBA are transparent black",
       simplePng(1, 2, 8, 6, {0, 9, 8, 7, 6}),
       {9, 8, 7, 6, 0, 0, 0, 0}},
      {"missing passes of an interlaced image",
       pngFile({ihdr(2, 2, 8, 6, 1), idat({0, 9, 8, 7, 6}), kEnd}),
       {9, 8, 7, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"missing rows of a palette image take entry 0",
       simplePng(1, 2, 8, 3, {0, 1}, {chunk("PLTE", plte)}),
       {40, 50, 60, 255, 10, 20, 30, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image = decodePng(c.file);
    EXPECT_EQ(image->pixels, c.rgba);
  }
}

TEST(Png, ReportsBadFiles) {
  const Bytes grey = {0, 7};
  auto withIhdrLength = [&](std::uint32_t length) {
    Bytes c;
    appendU32be(c, length);
    const Bytes header = ihdr(1, 1, 8, 0);
    c.insert(c.end(), header.begin() + 4, header.end());
    return pngFile({c, Bytes(4, 0)});
  };
  Bytes tooMuchData = simplePng(1, 1, 8, 0, {0, 7, 7});
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"seven bytes", Bytes(kSignature.begin(), kSignature.begin() + 7), "not a PNG"},
      {"other first bytes",
       pngFile({ihdr(1, 1, 8, 0), idat(grey), kEnd}, {0x89, 'P', 'N', 'g', 13, 10, 26, 10}),
       "not a PNG"},
      {"signature only", kSignature, "PNG without a header"},
      {"first chunk past the end", withIhdrLength(100), "PNG without a header"},
      {"no IHDR", pngFile({idat(grey), kEnd}), "PNG without a header"},
      {"short IHDR", pngFile({chunk("IHDR", Bytes(12, 1)), kEnd}), "bad PNG header"},
      {"zero width", pngFile({ihdr(0, 5, 8, 0), kEnd}), "unsupported PNG size 0 x 5"},
      {"zero height", pngFile({ihdr(5, 0, 8, 0), kEnd}), "unsupported PNG size 5 x 0"},
      {"too wide", pngFile({ihdr(65537, 1, 8, 0), kEnd}), "unsupported PNG size 65537 x 1"},
      {"too many pixels", pngFile({ihdr(65536, 2049, 1, 0), kEnd}),
       "unsupported PNG size 65536 x 2049"},
      {"huge side", pngFile({ihdr(0xFFFFFFFF, 1, 8, 0), kEnd}),
       "unsupported PNG size 4294967295 x 1"},
      {"interlace method 2", pngFile({ihdr(1, 1, 8, 0, 2), idat(grey), kEnd}),
       "bad PNG interlace method"},
      {"colour type 1", pngFile({ihdr(1, 1, 8, 1), idat(grey), kEnd}), "bad PNG colour type"},
      {"colour type 5", pngFile({ihdr(1, 1, 8, 5), idat(grey), kEnd}), "bad PNG colour type"},
      {"colour type 7", pngFile({ihdr(1, 1, 8, 7), idat(grey), kEnd}), "bad PNG colour type"},
      {"grey depth 3", pngFile({ihdr(1, 1, 3, 0), idat(grey), kEnd}), "bad PNG bit depth 3"},
      {"RGB depth 4", pngFile({ihdr(1, 1, 4, 2), idat(grey), kEnd}), "bad PNG bit depth 4"},
      {"palette depth 16", pngFile({ihdr(1, 1, 16, 3), idat(grey), kEnd}), "bad PNG bit depth 16"},
      {"palette missing", simplePng(1, 1, 8, 3, grey), "PNG palette missing"},
      {"palette of two bytes", simplePng(1, 1, 8, 3, grey, {chunk("PLTE", {1, 2})}),
       "PNG palette missing"},
      {"filter type 5", simplePng(1, 2, 8, 0, {0, 7, 5, 7}), "bad PNG filter"},
      {"no image data", pngFile({ihdr(1, 1, 8, 0), kEnd}), "empty deflate stream"},
      {"damaged image data",
       pngFile({ihdr(1, 1, 8, 0), chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF}), kEnd}),
       "bad block type"},
      {"more image data than the header implies", tooMuchData, "inflated data too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeError(c.file), c.message);
  }
}

TEST(Png, LargestSidesAreAccepted) {
  // One row of 65536 one-bit pixels, and one column of 65536 rows.
  EXPECT_EQ(decodePng(simplePng(65536, 1, 1, 0, Bytes(1 + 8192, 0)))->width, 65536);
  EXPECT_EQ(decodePng(simplePng(1, 65536, 1, 0, Bytes(2 * 65536, 0)))->height, 65536);
}

// Splits a file into its chunks (length, type, data and CRC each).
std::vector<Bytes> chunksOf(const Bytes& file) {
  std::vector<Bytes> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = loadU32be(file.data() + at);
    chunks.emplace_back(file.begin() + at, file.begin() + at + 12 + length);
    at += 12 + length;
  }
  return chunks;
}

std::string typeOf(const Bytes& c) { return std::string(c.begin() + 4, c.begin() + 8); }

TEST(Png, IsLenientAboutTheContainer) {
  const Bytes file = writeWithLibpng({{2, 8}, 13, 7, false, false, PNG_ALL_FILTERS}, 5);
  const Bytes expected = decodePng(file)->pixels;
  std::vector<Bytes> chunks = chunksOf(file);

  std::vector<Bytes> badCrcs = chunks;
  for (Bytes& c : badCrcs) c.back() ^= 0x55;
  std::vector<Bytes> unknownCritical = chunks;
  unknownCritical.insert(unknownCritical.begin() + 1, chunk("ABCD", {1, 2, 3}));
  Bytes damagedSignature = file;
  damagedSignature[4] = damagedSignature[7] = 0;
  Bytes afterEnd = pngFile(chunks);
  Bytes more = pngFile({chunk("IDAT", {1, 2, 3}), chunk("IHDR", Bytes(13, 0xFF))});
  afterEnd.insert(afterEnd.end(), more.begin() + 8, more.end());
  // The same image data spread over IDAT chunks of 10 bytes.
  std::vector<Bytes> split;
  for (const Bytes& c : chunks) {
    if (typeOf(c) != "IDAT") {
      split.push_back(c);
      continue;
    }
    for (std::size_t at = 8; at < c.size() - 4; at += 10) {
      split.push_back(
          chunk("IDAT", Bytes(c.begin() + at, c.begin() + std::min(at + 10, c.size() - 4))));
    }
  }

  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"wrong CRCs", pngFile(badCrcs)},
      {"unknown critical chunk", pngFile(unknownCritical)},
      {"damaged signature bytes 4 to 7", damagedSignature},
      {"chunks after IEND", afterEnd},
      {"cut inside IEND", Bytes(file.begin(), file.end() - 6)},
      {"no IEND", Bytes(file.begin(), file.end() - 12)},
      {"IDAT split in ten-byte chunks", pngFile(split)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodePng(c.file)->pixels, expected);
  }

  // A file cut short never gives a wrong picture: it fails, or the cut only
  // took the Adler-32 trailer (never read) or the chunks after the image data.
  const Bytes splitFile = pngFile(split);
  const std::size_t lastTwoIdats = splitFile.size() - kEnd.size() - 2 * 22;
  for (std::size_t cut = 8; cut < splitFile.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Bytes part(splitFile.begin(), splitFile.begin() + cut);
    if (cut < lastTwoIdats) {
      EXPECT_THROW(decodePng(part), ValueError);
      continue;
    }
    try {
      EXPECT_EQ(decodePng(part)->pixels, expected);
    } catch (const ValueError&) {}
  }
}

TEST(Png, DamagedImageDataFailsCleanlyOrDecodes) {
  std::mt19937 rng(21);
  for (const Format& format : {Format{2, 8}, Format{6, 16}, Format{3, 2}}) {
    for (bool interlace : {false, true}) {
      const Bytes file =
          writeWithLibpng({format, 13, 7, interlace, format.colourType == 3, PNG_ALL_FILTERS}, 7);
      // Damage after the header only, so that the image keeps its size.
      for (int trial = 0; trial < 100; ++trial) {
        Bytes damaged = file;
        for (int flips = 1 + trial % 4; flips > 0; --flips) {
          damaged[33 + rng() % (damaged.size() - 33)] ^=
              static_cast<std::uint8_t>(1 << (rng() % 8));
        }
        try {
          ImagePtr image = decodePng(damaged);
          EXPECT_EQ(image->pixels.size(), 13u * 7 * 4);
        } catch (const ValueError&) {}
      }
    }
  }
}

TEST(Png, ReportsProgressThroughInflationAndRows) {
  // 200 rows; interlaced, the seven passes have 375 rows between them.
  struct Case {
    bool interlace;
    std::vector<std::int64_t> rowReports;
  };
  for (const Case& c :
       {Case{false, {864, 928, 992, 1000}}, Case{true, {864, 928, 992, 1000, 1000, 1000}}}) {
    SCOPED_TRACE(c.interlace ? "interlaced" : "not interlaced");
    const Bytes file = writeWithLibpng({{2, 8}, 20, 200, c.interlace, false, PNG_ALL_FILTERS}, 9);
    std::vector<std::int64_t> done;
    decodePng(file, [&](std::int64_t d, std::int64_t total) {
      EXPECT_EQ(total, 1000);
      done.push_back(d);
    });
    auto rows = std::find_if(done.begin(), done.end(), [](std::int64_t d) { return d > 800; });
    ASSERT_NE(rows, done.begin());
    for (auto d = done.begin(); d != rows; ++d) {
      EXPECT_LE(*d, 800);
      if (d != done.begin()) {
        EXPECT_LE(d[-1], d[0]);
      }
    }
    EXPECT_EQ(std::vector<std::int64_t>(rows, done.end()), c.rowReports);
  }
  const Bytes file = writeWithLibpng({{0, 8}, 5, 100, false, false, PNG_ALL_FILTERS}, 3);
  EXPECT_THROW(decodePng(file,
                         [](std::int64_t d, std::int64_t) {
                           if (d > 800) throw std::runtime_error("stop");
                         }),
               std::runtime_error);
}

TEST(Png, ReadsFiles) {
  test::TempDir dir;
  const Bytes file = writeWithLibpng({{6, 8}, 13, 7, true, false, PNG_ALL_FILTERS}, 4);
  test::writeFile(dir / "a.png", file);
  EXPECT_EQ(readPngFile(dir / "a.png")->pixels, decodePng(file)->pixels);
  EXPECT_THROW(readPngFile(dir / "missing.png"), IOError);
}

TEST(Png, UnfilterRowRejectsUnknownFilters) {
  Bytes row = {1, 2, 3};
  const Bytes above = {4, 5, 6};
  unfilterRow(2, row.data(), above.data(), row.size(), 1);
  EXPECT_EQ(row, (Bytes{5, 7, 9}));
  for (int type : {5, 255}) {
    EXPECT_THROW(unfilterRow(type, row.data(), above.data(), row.size(), 1), ValueError);
  }
}

}  // namespace
}  // namespace torlen
