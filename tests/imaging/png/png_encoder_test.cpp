// Oracles: libpng reads every file back (checking chunk CRCs and the zlib
// stream), pngcheck validates it, zlib inflates the IDAT data.
#include "imaging/png/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>
#include <string>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/image_rows.h"
#include "imaging/png/png_steps.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

Image makeImage(std::int64_t w, std::int64_t h, std::int64_t c, unsigned seed) {
  Image img;
  img.width = w;
  img.height = h;
  img.channels = c;
  img.pixels.resize(static_cast<std::size_t>(w * h * c));
  std::mt19937 rng(seed);
  // Smooth gradients with some noise, like a rendered picture.
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      for (std::int64_t k = 0; k < c; ++k) {
        img.pixels[static_cast<std::size_t>((y * w + x) * c + k)] =
            static_cast<std::uint8_t>(x * (k + 1) + y * 3 + (rng() % 4));
      }
    }
  }
  return img;
}

Bytes idatData(const Bytes& png) {
  const std::uint32_t n = loadU32be(png.data() + 33);
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  return Bytes(png.begin() + 41, png.begin() + 41 + n);
}

Bytes inflateZlib(const Bytes& z, std::size_t size) {
  Bytes out(size);
  uLongf len = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &len, z.data(), static_cast<uLong>(z.size())), Z_OK);
  out.resize(len);
  return out;
}

// libpng's reading of the file into the same channel layout.
Bytes readWithLibpng(const Bytes& png, std::int64_t channels, std::uint32_t* width,
                     std::uint32_t* height) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) {
    ADD_FAILURE() << "libpng: " << img.message;
    return {};
  }
  static const png_uint_32 kFormat[5] = {0, PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                         PNG_FORMAT_RGBA};
  EXPECT_EQ(img.format, kFormat[channels]) << "colour type";
  img.format = kFormat[channels];
  Bytes pixels(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << img.message;
  }
  *width = img.width;
  *height = img.height;
  png_image_free(&img);
  return pixels;
}

TEST(PngEncoder, LibpngAndPngcheckReadBackEveryLayout) {
  test::TempDir dir;
  struct Size {
    std::int64_t w, h;
  };
  for (std::int64_t channels = 1; channels <= 4; ++channels) {
    for (const Size size : {Size{1, 1}, Size{7, 3}, Size{300, 120}}) {
      for (bool compress : {false, true}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(size.w) + " x " +
                     std::to_string(size.h) + (compress ? ", compressed" : ", stored"));
        const Image img = makeImage(size.w, size.h, channels, static_cast<unsigned>(channels));
        const Bytes png = encodePng(img, compress);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        EXPECT_EQ(readWithLibpng(png, channels, &w, &h), img.pixels);
        EXPECT_EQ(w, size.w);
        EXPECT_EQ(h, size.h);
        const auto path = dir / "out.png";
        test::writeFile(path, png);
        EXPECT_EQ(test::runCommand("pngcheck -q " + test::shellQuote(path.string())).exitCode, 0);
      }
    }
  }
}

TEST(PngEncoder, StoredLayoutByteForByte) {
  Image one;
  one.width = one.height = 1;
  one.channels = 4;
  one.pixels = {1, 2, 3, 4};
  const Bytes png = encodePng(one, false);
  ASSERT_EQ(png.size(), 73u);
  EXPECT_EQ(test::hexBytes(Bytes(png.begin(), png.begin() + 8)), "89 50 4E 47 0D 0A 1A 0A");
  EXPECT_EQ(test::hexBytes(Bytes(png.begin() + 8, png.begin() + 29)),
            "00 00 00 0D 49 48 44 52 00 00 00 01 00 00 00 01 08 06 00 00 00");
  EXPECT_EQ(test::hexBytes(idatData(png)), "78 01 01 05 00 FA FF 00 01 02 03 04 00 19 00 0B");
  EXPECT_EQ(test::hexBytes(Bytes(png.end() - 12, png.end())),
            "00 00 00 00 49 45 4E 44 AE 42 60 82");

  // 80,100 bytes of rows: stored blocks of 65535 and 14,565, the second final.
  const Bytes big = idatData(encodePng(makeImage(200, 100, 4, 9), false));
  ASSERT_EQ(big.size(), 2u + 5 + 65535 + 5 + 14565 + 4);
  EXPECT_EQ(test::hexBytes(Bytes(big.begin(), big.begin() + 7)), "78 01 00 FF FF 00 00");
  EXPECT_EQ(test::hexBytes(Bytes(big.begin() + 7 + 65535, big.begin() + 12 + 65535)),
            "01 E5 38 1A C7");
}

TEST(PngEncoder, CompressedRowsUseTheSubFilter) {
  Image grey;
  grey.width = 2;
  grey.height = 1;
  grey.channels = 1;
  grey.pixels = {10, 30};
  const Bytes png = encodePng(grey, true);
  EXPECT_EQ(png[25], 0) << "colour type grey";
  const Bytes z = idatData(png);
  EXPECT_EQ(test::hexBytes(Bytes(z.begin(), z.begin() + 2)), "78 01");
  EXPECT_EQ(test::hexBytes(inflateZlib(z, 16)), "01 0A 14");

  const Image rgb = makeImage(5, 2, 3, 4);
  const Bytes rows = inflateZlib(idatData(encodePng(rgb, true)), 64);
  ASSERT_EQ(rows.size(), 2u * 16);
  for (std::size_t y = 0; y < 2; ++y) {
    EXPECT_EQ(rows[y * 16], 1);
    for (std::size_t i = 0; i < 15; ++i) {
      const std::uint8_t left = i < 3 ? 0 : rgb.pixels[y * 15 + i - 3];
      EXPECT_EQ(rows[y * 16 + 1 + i], static_cast<std::uint8_t>(rgb.pixels[y * 15 + i] - left));
    }
  }
}

// No file that a reader could not open: an image without pixels, a channel
// count PNG has no colour type for, or pixel bytes that do not fit the size.
TEST(PngEncoder, RefusesImagesNoPngCanHold) {
  struct Case {
    std::int64_t w, h, c;
    std::size_t bytes;
    const char* message;
  };
  const Case cases[] = {
      {0, 5, 4, 0, "unsupported PNG size 0 x 5"},
      {5, 0, 4, 0, "unsupported PNG size 5 x 0"},
      {-2, 3, 1, 0, "unsupported PNG size -2 x 3"},
      {std::int64_t{1} << 31, 1, 1, 0, "unsupported PNG size 2147483648 x 1"},
      {2, 2, 0, 0, "unsupported PNG channel count 0"},
      {2, 2, 5, 20, "unsupported PNG channel count 5"},
      {2, 2, 3, 11, "image pixels do not match its size"},
      {2, 2, 3, 13, "image pixels do not match its size"},
      {0x7FFFFFFF, 0x7FFFFFFF, 4, 0, "PNG size overflows"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    Image img;
    img.width = c.w;
    img.height = c.h;
    img.channels = c.c;
    img.pixels.resize(c.bytes);
    for (bool compress : {false, true}) {
      EXPECT_EQ(test::valueErrorOf([&] { encodePng(img, compress); }), c.message);
    }
    const auto path = dir / "bad.png";
    EXPECT_THROW(writePngFile(img, path), ValueError);
    EXPECT_FALSE(std::filesystem::exists(path)) << c.message;
  }
  Image huge{0x7FFFFFFF, 0x7FFFFFFF, 4, {}};
  EXPECT_THROW(encodePng(huge, true), OverflowError);
}

TEST(PngEncoder, WritePngFileStoresTheUncompressedFile) {
  test::TempDir dir;
  const Image img = makeImage(33, 17, 3, 5);
  const auto path = dir / "capture.png";
  test::writeFile(path, Bytes{1, 2, 3});
  writePngFile(img, path);
  EXPECT_EQ(test::readFile(path), encodePng(img, false));

  const auto missing = dir / "no such folder" / "capture.png";
  try {
    writePngFile(img, missing);
    ADD_FAILURE() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open: " + missing.string());
  }
}

TEST(PngEncoder, WriteChunkAppendsLengthTypeDataAndCrc) {
  Bytes out = {0xAA};
  const Bytes data = {1, 2, 3};
  writeChunk(out, "tEXt", data);
  ASSERT_EQ(out.size(), 1u + 4 + 4 + 3 + 4);
  EXPECT_EQ(test::hexBytes(Bytes(out.begin(), out.begin() + 12)),
            "AA 00 00 00 03 74 45 58 74 01 02 03");
  const Bytes typeAndData(out.begin() + 5, out.begin() + 12);
  EXPECT_EQ(loadU32be(out.data() + 12),
            ::crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size())));
  EXPECT_EQ(test::valueErrorOf([&] { writeChunk(out, "IEN", {}); }),
            "a PNG chunk type has 4 letters");
}

TEST(FlipImageRows, ReversesRowOrder) {
  Image img = makeImage(3, 3, 2, 6);
  const Bytes original = img.pixels;
  flipImageRows(img);
  for (std::size_t y = 0; y < 3; ++y) {
    EXPECT_EQ(Bytes(img.pixels.begin() + static_cast<std::ptrdiff_t>(y * 6),
                    img.pixels.begin() + static_cast<std::ptrdiff_t>(y * 6 + 6)),
              Bytes(original.begin() + static_cast<std::ptrdiff_t>((2 - y) * 6),
                    original.begin() + static_cast<std::ptrdiff_t>((2 - y) * 6 + 6)));
  }
  flipImageRows(img);
  EXPECT_EQ(img.pixels, original);

  for (std::int64_t h : {0, 1}) {
    Image flat = makeImage(4, h, 4, 7);
    const Bytes before = flat.pixels;
    flipImageRows(flat);
    EXPECT_EQ(flat.pixels, before);
  }

  Image shortPixels = makeImage(4, 4, 4, 8);
  shortPixels.pixels.resize(40);
  EXPECT_THROW(flipImageRows(shortPixels), ValueError);
}

}  // namespace
}  // namespace torlen
