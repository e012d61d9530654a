/*
 * Builds BMP files byte by byte and checks the decoder's pixels, progress calls and refusal
 * messages. A test usually fills a BmpLayout, lets bmpFile turn it into bytes and hands those to
 * decodeBmp; the first test instead decodes files written by ImageMagick and compares them with
 * what PIL reads. Expected pixels are RGBA with the top row first, while the stored bytes run
 * blue, green, red and, for a positive height, from the bottom row up. The tests share no state,
 * so they can run in any order.
 */
#include "imaging/bmp/bmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "imaging/bmp/bmp_steps.h"
#include "imaging/oracle_decode.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The defaults describe one 24-bit pixel but supply no pixel bytes. Nothing checks that the fields
// agree, which lets a test declare two rows and store only one.
struct BmpLayout {
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bpp = 24;
  std::int32_t compression = 0;
  std::int32_t headerSize = 40;
  Bytes extra;  // masks and palette after the header
  Bytes pixels;
  // Zero is one of the offsets under test, so the marker for the default has to be negative.
  std::int64_t pixelOffset = -1;  // -1: right after extra
};

// A BMP file with a 40-byte (or larger) info header.
Bytes bmpFile(const BmpLayout& s) {
  Bytes b{'B', 'M'};
  // The file header takes 14 bytes, so with the defaults the pixels start at 14 + 40 + 0 = 54.
  const auto offset = static_cast<std::uint32_t>(14 + s.headerSize + s.extra.size());
  appendU32le(b, static_cast<std::uint32_t>(offset + s.pixels.size()));
  appendU32le(b, 0);
  appendU32le(b, s.pixelOffset < 0 ? offset : static_cast<std::uint32_t>(s.pixelOffset));
  appendU32le(b, static_cast<std::uint32_t>(s.headerSize));
  appendU32le(b, static_cast<std::uint32_t>(s.width));
  // The cast keeps the two's complement bits: a height of -2 is stored as 0xFFFFFFFE.
  appendU32le(b, static_cast<std::uint32_t>(s.height));
  appendU16le(b, 1);
  appendU16le(b, s.bpp);
  appendU32le(b, static_cast<std::uint32_t>(s.compression));
  // The writes above end at byte 34. A 40-byte header is filled with zeros up to byte 54, so its
  // colour count reads 0; a header size of 16 instead cuts the data back to 30 bytes.
  b.resize(14 + static_cast<std::size_t>(s.headerSize), 0);
  b.insert(b.end(), s.extra.begin(), s.extra.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Turns a refusal into its message so that tests can compare exact text. With viaDib the bytes go
// to decodeDib, which expects no file header in front.
std::string failureOf(const Bytes& data, bool viaDib = false) {
  return test::valueErrorOf([&] { viaDib ? decodeDib(data, false) : decodeBmp(data); });
}

// Oracle: ImageMagick writes every depth and header kind; PIL reads them back.
TEST(BmpDecoder, MatchesRealDecodersOnImageMagickFiles) {
  test::TempDir dir;
  struct Case {
    const char* name;
    bool alphaSource;
    const char* options;
    const char* format;
  };
  const std::vector<Case> cases{
      {"1-bit", false, "-monochrome -compress none", "BMP3:"},
      {"4-bit palette", false, "-colors 16 -compress none", "BMP3:"},
      {"8-bit palette", false, "-type palette -compress none", "BMP3:"},
      {"24-bit", false, "-type truecolor", "BMP3:"},
      {"24-bit, V5 header", false, "-type truecolor", "BMP:"},
      {"core header, 8-bit", false, "-type palette -compress none", "BMP2:"},
      {"core header, 4-bit", false, "-colors 16 -compress none", "BMP2:"},
      {"16-bit 565 fields", false, "-define bmp:subtype=RGB565", "BMP:"},
      {"16-bit 555 fields", false, "-define bmp:subtype=RGB555", "BMP:"},
      {"32-bit fields with alpha", true, "", "BMP:"},
  };
  // One convert run writes every variant from a plasma picture and its copy
  // with an alpha ramp.
  std::string arguments =
      "-seed 3 -size 13x7 plasma: ( +clone -alpha set -channel A -fx i/w +channel ) ";
  std::vector<std::filesystem::path> files;
  // Each group clones a base picture, writes the clone and deletes it. The list is then back to
  // two pictures, so indexes 0 and 1 mean the same for the next group.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    files.push_back(dir / ("v" + std::to_string(i) + ".bmp"));
    arguments += std::string("( ") + (cases[i].alphaSource ? "-clone 1 " : "-clone 0 ") +
                 cases[i].options + " -write " + cases[i].format +
                 test::shellQuote(files.back().string()) + " +delete ) ";
  }
  // A shell treats bare parentheses as syntax, so each one gets a backslash.
  std::string quoted;
  for (char ch : arguments)
    quoted += ch == '(' || ch == ')' ? std::string("\\") + ch : std::string(1, ch);
  test::magick(quoted + " null:");
  // The loop below pairs files and pictures by index, so both must be in the same order.
  const std::vector<Image> expected = test::pilRgba(files);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ImagePtr got = decodeBmp(test::readFile(files[i]));
    // At 13 pixels a row needs padding at every depth below 32 bits; 24-bit rows, for example,
    // hold 39 bytes and are stored as 40.
    ASSERT_EQ(got->width, 13);
    ASSERT_EQ(got->height, 7);
    EXPECT_EQ(got->channels, 4);
    EXPECT_EQ(got->pixels, expected[i].pixels);
  }
}

TEST(BmpDecoder, RefusesWithTheMessageOfTheFirstFailedCheck) {
  BmpLayout ok;
  // One row of three colour bytes, with a fourth to pad it to a multiple of 4.
  ok.pixels = {1, 2, 3, 0};
  BmpLayout header16 = ok;
  header16.headerSize = 16;
  Bytes shortHeader16 = bmpFile(header16);
  // 26 bytes is one more than the 25-byte case in the table, which is refused as no bitmap at all.
  // This one gets past that check and fails on its header size.
  shortHeader16.resize(26);
  // Changes a copy of the valid layout, so no case sees the edits of another.
  auto with = [&](auto change) {
    BmpLayout s = ok;
    change(s);
    return bmpFile(s);
  };
  struct Case {
    const char* name;
    Bytes data;
    bool viaDib;
    std::string message;
  };
  const std::vector<Case> cases{
      {"11 bytes without file header", Bytes(11, 40), true, "not a bitmap"},
      {"file header and 25 bytes",
       Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24},
       false, "not a bitmap"},
      {"header size 16", shortHeader16, false, "unsupported bitmap header"},
      {"zero width", with([](BmpLayout& s) { s.width = 0; }), false, "bad bitmap size"},
      {"zero height", with([](BmpLayout& s) { s.height = 0; }), false, "bad bitmap size"},
      {"just over 2^27 pixels", with([](BmpLayout& s) {
         // 16384 x 8193 is 134234112, which is 16384 more than 2^27, a single row over the limit.
         s.width = 16384;
         s.height = 8193;
       }),
       false, "bad bitmap size"},
      {"RLE8", with([](BmpLayout& s) {
         s.compression = 1;
         s.bpp = 8;
       }),
       false, "compressed bitmaps are not supported"},
      {"RLE4", with([](BmpLayout& s) {
         s.compression = 2;
         s.bpp = 4;
       }),
       false, "compressed bitmaps are not supported"},
      {"embedded PNG", with([](BmpLayout& s) { s.compression = 5; }), false,
       "compressed bitmaps are not supported"},
      {"masks cut off", with([](BmpLayout& s) {
         s.compression = 3;
         s.bpp = 16;
         // Without pixels the file ends with the header at byte 54, where the masks should begin.
         s.pixels.clear();
       }),
       false, "truncated bitmap"},
      {"2 bits per pixel", with([](BmpLayout& s) { s.bpp = 2; }), false, "unsupported bit depth 2"},
      {"rows cut short", with([](BmpLayout& s) { s.height = 2; }), false, "truncated bitmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.data, c.viaDib), c.message);
  }
  // A header size near the 32-bit limit must not wrap the offset arithmetic.
  Bytes huge = bmpFile(ok);
  // The header size becomes 0x7FFFFFF0, low byte first. Adding the 14 bytes of the file header
  // gives 0x7FFFFFFE, so a signed 32-bit sum would overflow after one more byte.
  huge[14] = 0xF0, huge[15] = 0xFF, huge[16] = 0xFF, huge[17] = 0x7F;
  // A stored pixel offset of 0 leaves the decoder to work out the position from the huge header
  // size.
  huge[10] = huge[11] = huge[12] = huge[13] = 0;
  EXPECT_EQ(failureOf(huge), "truncated bitmap");
}

TEST(BmpDecoder, PositiveHeightIsBottomUpNegativeTopDown) {
  // Two rows of two 24-bit pixels, each row padded to 8 bytes.
  const Bytes rows{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  const Bytes firstStoredRow{3, 2, 1, 255, 6, 5, 4, 255};
  const Bytes secondStoredRow{9, 8, 7, 255, 12, 11, 10, 255};
  for (const std::int32_t height : {2, -2}) {
    SCOPED_TRACE(height);
    BmpLayout s;
    s.width = 2;
    s.height = height;
    s.pixels = rows;
    const ImagePtr image = decodeBmp(bmpFile(s));
    ASSERT_EQ(image->height, 2);
    // The expected image starts with its top row, which for a positive height is the row stored
    // last.
    Bytes expected = height > 0 ? secondStoredRow : firstStoredRow;
    const Bytes& bottom = height > 0 ? firstStoredRow : secondStoredRow;
    expected.insert(expected.end(), bottom.begin(), bottom.end());
    EXPECT_EQ(image->pixels, expected);
  }
}

TEST(BmpDecoder, ThirtyTwoBitAlphaIsUsedOnlyWhenSomePixelHasIt) {
  BmpLayout s;
  s.width = 2;
  s.bpp = 32;
  s.pixels = {10, 20, 30, 0, 40, 50, 60, 0};
  EXPECT_EQ(decodeBmp(bmpFile(s))->pixels, (Bytes{30, 20, 10, 255, 60, 50, 40, 255}));
  // Byte 7 is the alpha of the second pixel. Once it is non-zero, the first pixel's alpha of 0
  // counts too and is no longer replaced by 255.
  s.pixels[7] = 128;
  EXPECT_EQ(decodeBmp(bmpFile(s))->pixels, (Bytes{30, 20, 10, 0, 60, 50, 40, 128}));
}

TEST(BmpDecoder, SixteenBitDefaultMasksAndBitFields) {
  struct Case {
    std::int32_t compression;
    Bytes masks;
    std::uint16_t pixel;
    Bytes expected;
  };
  Bytes rgb565, argb4444;
  appendU32le(rgb565, 0xF800), appendU32le(rgb565, 0x07E0), appendU32le(rgb565, 0x001F);
  // The masks are stored in the order red, green, blue, alpha. Pixel 0x81F3 then gives 1, 15, 3
  // and 8, and scaling by 255 / 15 = 17 makes 17, 255, 51 and 136.
  appendU32le(argb4444, 0x0F00), appendU32le(argb4444, 0x00F0), appendU32le(argb4444, 0x000F),
      appendU32le(argb4444, 0xF000);
  // Without masks the layout is five bits per channel: 0x0001 is blue 1 of 31, which scales to 8,
  // and the top bit of 0x8000 is ignored.
  const std::vector<Case> cases{
      {0, {}, 0x7FFF, {255, 255, 255, 255}},
      {0, {}, 0x0001, {0, 0, 8, 255}},
      {0, {}, 0x8000, {0, 0, 0, 255}},
      {3, rgb565, 0x07E0, {0, 255, 0, 255}},
      {3, rgb565, 0x0020, {0, 4, 0, 255}},
      {6, argb4444, 0x81F3, {17, 255, 51, 136}},  // four masks follow a 40-byte header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixel);
    BmpLayout s;
    s.bpp = 16;
    s.compression = c.compression;
    s.extra = c.masks;
    appendU16le(s.pixels, c.pixel);
    // Two bytes of padding complete the 4-byte row.
    appendU16le(s.pixels, 0);
    EXPECT_EQ(decodeBmp(bmpFile(s))->pixels, c.expected);
  }
}

TEST(BmpDecoder, MaskChannelScalesNarrowFieldsAndTakesTopBitsOfWideOnes) {
  struct Case {
    std::uint32_t mask;
    std::uint32_t value;
    std::uint8_t expected;
  };
  const std::vector<Case> cases{
      {0x00000000, 0xFFFFFFFF, 0},     // no field
      {0x00000003, 0x00000002, 170},   // 2 bits: 2 * 255 / 3
      {0xFFFFFFFF, 0xABCDEF01, 0xAB},  // full 32-bit field
      {0x000FFF00, 0x000ABC00, 0xAB},  // 12 bits: the top 8
      {0x0000F0F0, 0x000000F0, 255},   // bits above the gap are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(maskChannel(c.value, maskField(c.mask)), c.expected);
  }
}

TEST(BmpDecoder, CoreHeaderReadsSixteenBitSignedHeight) {
  // Core header, 1 x -2 (0xFFFE), 24 bits: rows stay in stored order.
  Bytes b{'B', 'M'};
  appendU32le(b, 0), appendU32le(b, 0), appendU32le(b, 26);
  // In the 12-byte core header, width, height, planes and depth take 16 bits each, so the pixels
  // start at 14 + 12 = 26.
  appendU32le(b, 12), appendU16le(b, 1), appendU16le(b, 0xFFFE), appendU16le(b, 1),
      appendU16le(b, 24);
  b.insert(b.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  EXPECT_EQ(decodeBmp(b)->pixels, (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  // The same bare header without a file header.
  EXPECT_EQ(decodeDib(Bytes(b.begin() + 14, b.end()), false)->pixels,
            (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(BmpDecoder, PaletteAndPixelOffsetFallbacks) {
  // 1-bit, 2 colours; pixels 1 0 1.
  BmpLayout s;
  s.width = 3;
  s.bpp = 1;
  // Each palette entry is blue, green, red and an unused byte.
  s.extra = {0, 0, 255, 0, 0, 255, 0, 0};  // red, green
  // 0xA0 is 1010 0000 in binary, and the highest bit is the leftmost pixel.
  s.pixels = {0xA0, 0, 0, 0};
  const Bytes expected{0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
  // Neither offset is usable: 0 lies in the file header and 100000 past the end of a 66-byte file.
  // Both must give the position right after the palette.
  for (const std::int64_t offset : {std::int64_t{0}, std::int64_t{100000}}) {
    SCOPED_TRACE(offset);
    s.pixelOffset = offset;
    EXPECT_EQ(decodeBmp(bmpFile(s))->pixels, expected);
  }
  // A palette that the data cuts short leaves later entries black.
  BmpLayout cut;
  cut.bpp = 8;
  cut.width = 4;
  cut.height = 1;
  cut.pixelOffset = 14 + 40;  // pixels overlap the palette
  // These four bytes are both the row and the only palette entry that fits. Entry 0 reads as blue
  // 0, green 1, red 2, so the first pixel is 2, 1, 0 and the other three are black.
  cut.pixels = {0, 1, 2, 3};
  const ImagePtr image = decodeBmp(bmpFile(cut));
  EXPECT_EQ(image->pixels, (Bytes{2, 1, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(BmpDecoder, ReportsRowsDone) {
  BmpLayout s;
  s.width = 1;
  s.height = 130;
  s.pixels.assign(130 * 4, 7);
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  decodeBmp(bmpFile(s),
            [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
  // A report comes before the first row, after every 64 rows and at the end, where only two rows
  // remain since the last one.
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected{
      {0, 130}, {64, 130}, {128, 130}, {130, 130}};
  EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace torlen
