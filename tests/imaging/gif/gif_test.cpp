/*
 * Assembles small GIF files byte by byte and checks what decodeGif makes of them: pixels, canvas
 * size, progress reports and exact error messages. A test changes fields of a layout struct, one
 * function turns the struct into a whole file, and the indices are LZW-coded on the way unless
 * ready-made LZW bytes are given. Expected values are worked out by hand, except in the first
 * test, which needs PIL, gifbuild and ImageMagick on the machine.
 */
#include "imaging/gif/gif.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "imaging/oracle_decode.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// LZW data of literal codes only, with a clear code before every run short
// enough that the code width never grows.
Bytes literalLzw(const Bytes& indices, int minCodeSize) {
  // Codes are packed from the low bit up, each minCodeSize + 1 bits wide. minCodeSize must be at
  // least 2 when there are indices: with 1, clear is 2, the run below is 0 and i % run would
  // divide by zero.
  Bytes out;
  std::uint64_t buffer = 0;
  int count = 0;
  const int width = minCodeSize + 1;
  const int clear = 1 << minCodeSize;
  auto put = [&](int code) {
    buffer |= std::uint64_t(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer));
      buffer >>= 8;
      count -= 8;
    }
  };
  // A decoder adds an entry for each literal after the first one, starting at clear + 2. With
  // minCodeSize 8 a run is 254 literals, so 253 entries fill codes 258 to 510; the next free code,
  // 511, still fits in 9 bits.
  const std::size_t run = static_cast<std::size_t>(clear - 2);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % run == 0) put(clear);
    put(indices[i]);
  }
  put(clear + 1);
  if (count > 0) out.push_back(static_cast<std::uint8_t>(buffer));
  return out;
}

// The defaults describe a valid 2 x 2 file with one pixel each of red, green, blue and white.
// Nothing checks that the fields agree, so tests can describe broken files too.
struct GifLayout {
  int screenWidth = 2, screenHeight = 2;
  int left = 0, top = 0, width = 2, height = 2;
  Bytes globalTable{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // 4 colours
  Bytes localTable;                                                   // 2^n colours
  bool interlaced = false;
  Bytes extensions;  // whole extension blocks before the image
  int minCodeSize = 8;
  Bytes indices{0, 1, 2, 3};
  Bytes lzw;  // replaces the coded indices when set
};

// GIF stores a table size as n for 2^(n+1) colours. The 12-byte default gives 1, since 2 colours
// take 6 bytes and 4 take 12. A table must hold exactly such a count, or a reader would take the
// bytes after it for colours.
int tableBits(const Bytes& table) {
  int bits = 0;
  while ((std::size_t{2} << bits) * 3 < table.size()) ++bits;
  return bits;
}

// The default file has the offsets that the cut-off cases count on: header 0 to 12, global table
// 13 to 24, image descriptor 25 to 34, code size byte at 35, then the LZW blocks.
Bytes gifFile(const GifLayout& s) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  appendU16le(b, s.screenWidth);
  appendU16le(b, s.screenHeight);
  b.push_back(s.globalTable.empty() ? 0
                                    : static_cast<std::uint8_t>(0x80 | tableBits(s.globalTable)));
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), s.globalTable.begin(), s.globalTable.end());
  b.insert(b.end(), s.extensions.begin(), s.extensions.end());
  b.push_back(0x2C);
  appendU16le(b, s.left);
  appendU16le(b, s.top);
  appendU16le(b, s.width);
  appendU16le(b, s.height);
  b.push_back(static_cast<std::uint8_t>(
      (s.localTable.empty() ? 0 : 0x80 | tableBits(s.localTable)) | (s.interlaced ? 0x40 : 0)));
  b.insert(b.end(), s.localTable.begin(), s.localTable.end());
  b.push_back(static_cast<std::uint8_t>(s.minCodeSize));
  const Bytes lzw = s.lzw.empty() ? literalLzw(s.indices, s.minCodeSize) : s.lzw;
  for (std::size_t i = 0; i < lzw.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, lzw.size() - i);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), lzw.begin() + static_cast<std::ptrdiff_t>(i),
             lzw.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

Bytes graphicControl(bool transparent, int index) {
  return {0x21,
          0xF9,
          4,
          static_cast<std::uint8_t>(transparent ? 1 : 0),
          0,
          0,
          static_cast<std::uint8_t>(index),
          0};
}

std::string gifFailureOf(const Bytes& data) {
  return test::valueErrorOf([&] { decodeGif(data); });
}

// PIL keeps a transparent colour's RGB; the decoder makes it (0, 0, 0, 0).
void clearTransparent(Bytes& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
  }
}

// Oracle: PIL's first frame of files written by ImageMagick and by giflib's
// gifbuild (GIF87a, local colour tables, interlace, transparency).
TEST(GifDecoder, FirstFrameMatchesPil) {
  test::TempDir dir;
  const std::string localMapImage =
      "screen width 7\nscreen height 5\n"
      "screen map\n\trgb 1 2 3 is a\n\trgb 4 5 6 is b\nend\n"
      "image\nimage interlaced\nimage map\n"
      "\trgb 255 0 0 is r\n\trgb 0 255 0 is g\n\trgb 0 0 255 is b\n\trgb 250 250 0 is y\nend\n"
      "image bits 7 by 5\nrgbyrgb\ngbyrgby\nbyrgbyr\nyrgbyrg\nrrggbby\n";
  const std::string transparentImage =
      "screen width 3\nscreen height 2\n"
      "screen map\n\trgb 10 20 30 is a\n\trgb 40 50 60 is b\n\trgb 70 80 90 is c\n\trgb 1 1 1 is "
      "d\nend\n"
      "image\ngraphics control\n\tdisposal mode 0\n\tuser input flag off\n\tdelay 0\n"
      "\ttransparent index 1\nend\n"
      "image bits 3 by 2\nabc\ncbd\n";
  test::writeFile(dir / "local.txt", test::bytesOf(localMapImage));
  test::writeFile(dir / "transparent.txt", test::bytesOf(transparentImage));
  const auto q = [&](const char* name) { return test::shellQuote((dir / name).string()); };
  test::runOrFail("gifbuild " + q("local.txt") + " > " + q("local.gif"));
  test::runOrFail("gifbuild " + q("transparent.txt") + " > " + q("transparent.gif"));
  // One plasma image is saved plain, interlaced and with alpha 0 in columns 0 to 5. Seven rows
  // make uneven interlace passes: 0, then 4, then 2 and 6, then 1, 3 and 5.
  test::magick("-seed 3 -size 13x7 plasma: \\( +clone -write " + q("plain.gif") +
               " \\) \\( +clone " + "-interlace GIF -write " + q("interlaced.gif") +
               " \\) \\( +clone -alpha set -channel A " + "-fx 'i<6?0:1' +channel -write " +
               q("alpha.gif") + " \\) null:");
  test::magick("-delay 10 -seed 5 -size 13x7 plasma: -seed 6 -size 13x7 plasma: " + q("anim.gif"));
  const std::vector<std::string> names{"local.gif",      "transparent.gif", "plain.gif",
                                       "interlaced.gif", "alpha.gif",       "anim.gif"};
  std::vector<std::filesystem::path> files;
  for (const auto& n : names) files.push_back(dir / n);
  std::vector<Image> expected = test::pilRgba(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const Bytes data = test::readFile(files[i]);
    ASSERT_TRUE(isGif(data));
    const ImagePtr got = decodeGif(data);
    EXPECT_EQ(got->width, expected[i].width);
    EXPECT_EQ(got->height, expected[i].height);
    // Only the expected side is changed: the decoder's own pixels must already be zero where alpha
    // is 0.
    clearTransparent(expected[i].pixels);
    EXPECT_EQ(got->pixels, expected[i].pixels);
  }
  const Bytes local = test::readFile(files[0]);
  EXPECT_EQ(std::string(local.begin(), local.begin() + 6), "GIF87a");
  const ImagePtr alpha = decodeGif(test::readFile(dir / "alpha.gif"));
  EXPECT_EQ(alpha->pixels[3], 0);  // the oracle case does have transparent pixels
}

TEST(GifDecoder, RefusesWithItsMessages) {
  GifLayout ok;
  auto with = [&](auto change) {
    GifLayout s = ok;
    change(s);
    return gifFile(s);
  };
  const Bytes valid = gifFile(ok);
  auto cut = [&](std::size_t n) {
    return Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
  };
  Bytes headerOnly{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0};
  Bytes trailerFirst = headerOnly;
  trailerFirst.push_back(0x3B);
  Bytes zeroBlock = headerOnly;
  zeroBlock.push_back(0x00);
  struct Case {
    const char* name;
    Bytes data;
    std::string message;
  };
  const std::vector<Case> cases{
      {"PNG signature", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0},
       "GIF: not a GIF"},
      {"GIF87b", Bytes{'G', 'I', 'F', '8', '7', 'b', 0, 0, 0, 0, 0, 0, 0, 0}, "GIF: not a GIF"},
      {"header and 5 bytes", cut(11), "GIF: truncated header"},
      {"13 bytes, no global table", headerOnly, "GIF: no image (truncated)"},
      {"global table cut", cut(20), "GIF: truncated colour table"},
      {"global table and nothing after", cut(25), "GIF: no image (truncated)"},
      {"trailer first", trailerFirst, "GIF: no image before trailer"},
      {"block byte 0", zeroBlock, "GIF: bad block type 0"},
      {"image descriptor cut", cut(30), "GIF: truncated image descriptor"},
      {"no colour table", with([](GifLayout& s) { s.globalTable.clear(); }),
       "GIF: no colour table"},
      {"empty image", with([](GifLayout& s) {
         // The screen must shrink as well as the image, since the canvas covers both. With no
         // indices the LZW data is just an end code.
         s.screenWidth = s.screenHeight = s.width = s.height = 0;
         s.indices.clear();
       }),
       "GIF: empty image"},
      {"image too large", with([](GifLayout& s) { s.screenWidth = s.screenHeight = 16385; }),
       "GIF: image too large"},
      {"no code size byte", cut(35), "GIF: truncated image data"},
      {"code size 0", with([](GifLayout& s) {
         s.minCodeSize = 0;
         s.lzw = {0};
       }),
       "GIF: bad LZW code size 0"},
      {"code size 9", with([](GifLayout& s) {
         s.minCodeSize = 9;
         s.lzw = {0};
       }),
       "GIF: bad LZW code size 9"},
      {"first code is clear + 2", with([](GifLayout& s) {
         // Codes are 3 bits here: 4 clears, 5 ends, 6 is the first free one. The low bits of 0x06
         // are code 6, used before any entry exists.
         s.minCodeSize = 2;
         s.lzw = {0x06};
       }),
       "GIF: bad LZW code"},
      {"code above the next free", with([](GifLayout& s) {
         // 0x3C is 00111100 in bits: from the low end 100 is the clear code 4 and 111 is 7, while
         // the next free code is 6.
         s.minCodeSize = 2;
         s.lzw = {0x3C};
       }),
       "GIF: bad LZW code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gifFailureOf(c.data), c.message);
  }
  // Extensions cut short at every point.
  Bytes extension = headerOnly;
  extension.insert(extension.end(), {0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0x2C});
  // The extension starts at byte 13. These lengths end after its introducer, its label, the block
  // length 3, and the last text byte. Only with 20 bytes is the terminator there, and the
  // complaint moves on to the image.
  for (const std::size_t n : {14u, 15u, 16u, 19u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(
        gifFailureOf(Bytes(extension.begin(), extension.begin() + static_cast<std::ptrdiff_t>(n))),
        "GIF: truncated extension");
  }
  EXPECT_EQ(gifFailureOf(Bytes(extension.begin(), extension.begin() + 20)),
            "GIF: no image (truncated)");
}

TEST(GifDecoder, ImageBeyondTheScreenGrowsTheCanvas) {
  GifLayout s;
  s.screenWidth = s.screenHeight = 4;
  // The image spans 2 to 5 on both axes of a 4 x 4 screen, so the canvas must become 6 x 6,
  // transparent outside the image.
  s.left = s.top = 2;
  s.width = s.height = 4;
  s.indices.assign(16, 3);
  const ImagePtr image = decodeGif(gifFile(s));
  ASSERT_EQ(image->width, 6);
  ASSERT_EQ(image->height, 6);
  for (std::int64_t y = 0; y < 6; ++y) {
    for (std::int64_t x = 0; x < 6; ++x) {
      const std::uint8_t expected = x >= 2 && y >= 2 ? 255 : 0;
      EXPECT_EQ(image->pixels[static_cast<std::size_t>((y * 6 + x) * 4 + 3)], expected)
          << x << "," << y;
    }
  }
}

TEST(GifDecoder, TransparencyFollowsTheLastControlBeforeTheImage) {
  // The plain text block has its own 12-byte header and counts as a graphic, so it uses up the
  // control before it; a comment does not.
  const Bytes plainText{0x21, 0x01, 12, 0, 0, 0, 0, 2, 0, 2, 0, 1, 1, 0, 0, 1, 'x', 0};
  const Bytes comment{0x21, 0xFE, 1, 'x', 0};
  struct Case {
    const char* name;
    Bytes extensions;
    bool transparent;  // index 3 transparent
  };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases{
      {"control", graphicControl(true, 3), true},
      {"control without the flag", graphicControl(false, 3), false},
      {"control, then a comment", join(graphicControl(true, 3), comment), true},
      {"control, then plain text", join(graphicControl(true, 3), plainText), false},
      {"flag set, then cleared", join(graphicControl(true, 3), graphicControl(false, 3)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifLayout s;
    s.extensions = c.extensions;
    const ImagePtr image = decodeGif(gifFile(s));
    const Bytes last(image->pixels.begin() + 12, image->pixels.end());
    EXPECT_EQ(last, (c.transparent ? Bytes{0, 0, 0, 0} : Bytes{255, 255, 255, 255}));
  }
}

TEST(GifDecoder, InterlacedRowsArePlacedPassByPass) {
  struct Case {
    int height;
    std::vector<int> frameRowOfDecodedRow;
  };
  // Passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. Ten rows give 0 8, then 4, then 2
  // 6, then 1 3 5 7 9; with one row the later passes are empty.
  const std::vector<Case> cases{
      {1, {0}},
      {5, {0, 4, 2, 1, 3}},
      {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    GifLayout s;
    s.screenWidth = s.width = 1;
    s.screenHeight = s.height = c.height;
    s.interlaced = true;
    s.globalTable.clear();
    // Colour i has red i * 10 and decoded row i holds index i, so the red found in a frame row
    // names the decoded row put there.
    for (int i = 0; i < 16; ++i)
      s.globalTable.insert(s.globalTable.end(), {std::uint8_t(i * 10), 0, 0});
    s.indices.clear();
    for (int i = 0; i < c.height; ++i) s.indices.push_back(static_cast<std::uint8_t>(i));
    const ImagePtr image = decodeGif(gifFile(s));
    for (int i = 0; i < c.height; ++i) {
      EXPECT_EQ(image->pixels[static_cast<std::size_t>(c.frameRowOfDecodedRow[i] * 4)], i * 10);
    }
  }
}

TEST(GifDecoder, OneBitLiteralsWidenCodesAfterTheFirstEntry) {
  // Codes clear, 0, 1 of 2 bits; entry 4 ("0 1") makes them 3 bits: 4, end.
  GifLayout s;
  s.minCodeSize = 1;
  // From the low bits, 0x12 gives 10 (clear, 2), 00 and 01; its top two bits and the low bit of
  // 0x07 make 100 (4), then 011 (3) ends the data. The indices are 0 1 0 1.
  s.lzw = {0x12, 0x07};
  EXPECT_EQ(decodeGif(gifFile(s))->pixels,
            (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(GifDecoder, ShortDataLeavesTransparentPixelsAndOutOfTableIndicesAreBlack) {
  GifLayout s;
  s.localTable = {9, 9, 9, 8, 8, 8};  // two colours
  // Code size 8 lets index 5 be coded although the table has two colours. It comes out opaque
  // black, while the pixel without an index keeps alpha 0.
  s.indices = {0, 5, 1};              // the fourth index is never coded
  const ImagePtr image = decodeGif(gifFile(s));
  EXPECT_EQ(image->pixels, (Bytes{9, 9, 9, 255, 0, 0, 0, 255, 8, 8, 8, 255, 0, 0, 0, 0}));
}

TEST(GifDecoder, ReportsProgressPerStepOfIndices) {
  GifLayout s;
  s.screenWidth = s.width = 256;
  // 65792 indices are just over one step of 65536, so a single report comes before the last: 65536
  // * 900 / 65792 is 896 in whole numbers. Indices count for 900 of the 1000 parts.
  s.screenHeight = s.height = 257;
  s.indices.assign(256 * 257, 1);
  std::vector<std::int64_t> done;
  decodeGif(gifFile(s), [&](std::int64_t d, std::int64_t total) {
    EXPECT_EQ(total, 1000);
    done.push_back(d);
  });
  EXPECT_EQ(done, (std::vector<std::int64_t>{65536 * 900 / (256 * 257), 1000}));
}

}  // namespace
}  // namespace torlen
