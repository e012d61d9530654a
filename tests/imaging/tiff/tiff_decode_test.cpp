/*
 * Tests decodeTiff from file bytes to RGBA pixels, along with the LZW and PackBits decoders it
 * builds on. One test converts pictures with ImageMagick and tiffcp and compares the result with
 * libtiff's own reading, within a tolerance per source. The others mostly build tiny files with
 * stripFile or buildTiff, where the expected pixels or the exact error message can be worked out
 * by hand. Decoded images have four channels with straight alpha, so they are premultiplied before
 * they are compared with libtiff's output.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "imaging/oracle_decode.h"
#include "imaging/tiff/tiff.h"
#include "imaging/tiff/tiff_steps.h"
#include "imaging/tiff/tiff_writer.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::TiffField;

// libtiff's RGBA reading (what tiff2rgba writes), rows from the top. It
// gives colour premultiplied by alpha.
Image libtiffRgba(const std::filesystem::path& file) {
  Image image;
  image.channels = 4;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  // An ASSERT macro cannot be used in a function that returns a value, so a failed open is
  // recorded here and the empty image goes back to the caller, whose size checks then fail.
  EXPECT_NE(tif, nullptr);
  if (!tif) return image;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<std::uint32_t> raster(std::size_t{w} * h);
  // libtiff's plain RGBA call puts the origin at the bottom left; asking for top left gives the
  // row order that decodeTiff uses. The final 0 tells libtiff not to stop at the first read error.
  EXPECT_EQ(TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
  TIFFClose(tif);
  image.width = w;
  image.height = h;
  // Each raster element packs four samples into one 32-bit integer. The TIFFGet macros pick them
  // out by shifting, so the result does not depend on the byte order of the host.
  for (std::uint32_t p : raster) {
    image.pixels.insert(
        image.pixels.end(),
        {static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
         static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetA(p))});
  }
  return image;
}

// Colour premultiplied by alpha the way libtiff does it.
Bytes premultiplied(Bytes rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // Adding 127 before the division rounds to nearest: colour 200 at alpha 128 gives (25600 +
    // 127) / 255 = 100. Alpha itself is left as it is.
    for (int c = 0; c < 3; ++c)
      rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
  }
  return rgba;
}

// Gives the text of the error that decodeTiff throws, so that a test can compare the whole
// message.
std::string failureOf(const Bytes& data) {
  return test::valueErrorOf([&] { decodeTiff(data); });
}

// One picture to convert, with the properties that decide which tiffcp variants apply to it and
// how its pixels are compared.
struct Source {
  const char* name;
  const char* options;  // convert options after the plasma picture
  int tolerance;        // libtiff reduces 16-bit samples and CMYK with other rounding
  bool alpha;
  bool predictable;  // 8 bits or more per sample
  bool jpeg;
  bool separable;  // several 8-bit samples, which tiffcp can write as planes
};

// Oracle: files converted by libtiff's tiffcp from ImageMagick pictures into
// every compression, layout, byte order and bit order. tiffcp copies without
// loss, so each must decode to what libtiff reads from the plain source
// (libtiff's own RGBA reading of some tiled layouts is unreliable); JPEG
// files are compared with libtiff's reading of the JPEG file itself.
TEST(TiffDecoder, MatchesLibtiffOnTiffcpFiles) {
  // The -fx i/w expression makes alpha grow from 0 in the leftmost column towards the right, so
  // one small picture covers full transparency and many partial values. The rgbassoc source stores
  // colour already multiplied by alpha, and rgba stores it straight; both must end up the same way
  // after decoding.
  const std::vector<Source> sources{
      {"bilevel", "-monochrome -depth 1", 0, false, false, false, false},
      {"grey4", "-colorspace gray -depth 4", 0, false, false, false, false},
      {"grey8", "-colorspace gray -depth 8", 0, false, true, true, false},
      {"grey16", "-colorspace gray -depth 16", 1, false, true, false, false},
      {"palette4", "-colors 16 -type palette -depth 4", 0, false, false, false, false},
      {"palette8", "-type palette -depth 8", 0, false, true, false, false},
      {"rgb8", "-type truecolor -depth 8", 0, false, true, true, true},
      {"rgb16", "-type truecolor -depth 16", 1, false, true, false, false},
      {"cmyk", "-colorspace CMYK -depth 8", 1, false, true, false, true},
      {"rgba", "-depth 8 -alpha set -channel A -fx i/w +channel", 1, true, true, false, true},
      {"rgbassoc", "-depth 8 -alpha set -channel A -fx i/w +channel -define tiff:alpha=associated",
       1, true, true, false, true},
  };
  // A set of tiffcp options and what it demands of a source. A variant is skipped for a source
  // that lacks a demanded property.
  struct Variant {
    const char* options;
    bool needsPredictable, needsSeparable, jpeg;
  };
  // The suffix :2 turns on horizontal differencing before LZW or deflate. -r sets the rows per
  // strip, -t with -w and -l writes tiles, -p separate writes one plane per sample, -8 writes
  // BigTIFF, -B big-endian data and -f lsb2msb reversed bits within bytes. jpeg:r keeps the JPEG
  // data in RGB instead of YCbCr. With 13 x 7 pictures, 16 x 16 tiles and 2- or 3-row strips leave
  // partly filled chunks at the edges.
  const std::vector<Variant> variants{
      {"-c none", false, false, false},
      {"-c lzw", false, false, false},
      {"-c packbits", false, false, false},
      {"-c zip", false, false, false},
      {"-c lzw:2", true, false, false},
      {"-c zip:2", true, false, false},
      {"-s -r 3 -c lzw", false, false, false},
      {"-t -w 16 -l 16 -c zip", false, false, false},
      {"-p separate -c lzw", false, true, false},
      {"-p separate -t -w 16 -l 16 -c packbits", false, true, false},
      {"-8 -c lzw", false, false, false},
      {"-8 -B -r 2 -c zip:2", true, false, false},
      {"-B -c lzw:2", true, false, false},
      {"-B -c none", false, false, false},
      {"-f lsb2msb -c none", false, false, false},
      {"-f lsb2msb -c lzw", false, false, false},
      {"-c jpeg", false, false, true},
      {"-c jpeg -r 16", false, false, true},
      {"-c jpeg -t -w 16 -l 16", false, false, true},
      {"-c jpeg:r -r 16", false, false, true},
  };
  test::TempDir dir;
  const auto q = [&](const std::string& name) { return test::shellQuote((dir / name).string()); };
  // Sources are 13 x 7, except those for JPEG: 21 x 37, several strips and
  // tiles of whole 8 x 8 blocks and a part.
  std::string convert = "-seed 3 -size 13x7 plasma: -seed 3 -size 21x37 plasma: ";
  // The two plasma pictures stay in the image list as numbers 0 and 1. Each parenthesis clones
  // one, converts and writes the clone, then deletes it, so that the next source starts from the
  // untouched original. A single ImageMagick run therefore makes all the sources, and null:
  // swallows what remains in the list.
  for (const Source& s : sources) {
    convert += std::string("\\( -clone 0 ") + s.options + " -write " +
               q(std::string(s.name) + ".tif") + " +delete \\) ";
    if (s.jpeg) {
      convert += std::string("\\( -clone 1 ") + s.options + " -write " +
                 q(std::string(s.name) + "-tall.tif") + " +delete \\) ";
    }
  }
  test::magick(convert + "null:");
  // A tiffcp output together with the file it came from. kind points into sources, which must stay
  // alive and unchanged while files is in use.
  struct File {
    std::string label;
    std::filesystem::path path;
    std::filesystem::path source;
    const Source* kind;
    bool jpeg;
  };
  std::vector<File> files;
  // tiffcp runs four at a time; a failure prints the command.
  std::string tiffcp;
  int running = 0;
  for (const Source& s : sources) {
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const Variant& var = variants[v];
      // tiffcp would fail, or produce a file this test does not mean to cover, if a variant were
      // applied to a source without the property it needs.
      if ((var.needsPredictable && !s.predictable) || (var.needsSeparable && !s.separable) ||
          (var.jpeg && !s.jpeg)) {
        continue;
      }
      const std::string input = std::string(s.name) + (var.jpeg ? "-tall.tif" : ".tif");
      // The variant's index goes into the name because its options contain spaces and colons.
      const std::string output = std::string(s.name) + "-" + std::to_string(v) + ".tif";
      const std::string command =
          "tiffcp " + std::string(var.options) + " " + q(input) + " " + q(output);
      // The exit status of a background job is lost when the shell only waits, so a failing
      // command echoes itself instead. That makes empty output the sign of success. After each
      // fourth job a wait holds back the next ones, and the wait added at the end collects the
      // rest before the files are read.
      tiffcp += "{ " + command + " || echo " + test::shellQuote("failed: " + command) + "; } & ";
      if (++running % 4 == 0) tiffcp += "wait; ";
      files.push_back(
          {std::string(s.name) + " " + var.options, dir / output, dir / input, &s, var.jpeg});
    }
  }
  EXPECT_EQ(test::runOrFail(tiffcp + "wait"), "");
  for (const File& f : files) {
    SCOPED_TRACE(f.label);
    const Image expected = libtiffRgba(f.jpeg ? f.path : f.source);
    const ImagePtr got = decodeTiff(test::readFile(f.path));
    ASSERT_EQ(got->width, expected.width);
    ASSERT_EQ(got->height, expected.height);
    ASSERT_EQ(got->channels, 4);
    // Our JPEG decoder and libjpeg round their transforms differently.
    const int tolerance = f.jpeg ? 6 : f.kind->tolerance;
    // libtiff's reading is premultiplied and decodeTiff's is not, so files with alpha are
    // multiplied here first. Dividing libtiff's colour instead would lose precision at low alpha
    // and be undefined at alpha 0.
    const Bytes ours = f.kind->alpha ? premultiplied(got->pixels) : got->pixels;
    EXPECT_LE(test::maxDifference(ours, expected.pixels), tolerance);
  }
}

// A one-strip 8-bit file of the given fields (width, height, samples,
// photometric and strip tags are added unless overridden).
Bytes stripFile(std::int64_t width, std::int64_t height, int spp, int photometric,
                const Bytes& strip, std::vector<TiffField> extra = {},
                test::TiffLayout layout = {}) {
  // The caller's fields go in first, and add then skips a tag that is already there. An override
  // therefore replaces the default, where appending it later would leave two entries, of which the
  // reader takes the first.
  std::vector<TiffField> fields = extra;
  auto add = [&](std::uint16_t tag, std::uint16_t type, std::vector<std::uint64_t> values) {
    for (const TiffField& f : fields) {
      if (f.tag == tag) return;
    }
    fields.push_back({tag, type, std::move(values)});
  };
  add(256, 4, {static_cast<std::uint64_t>(width)});
  add(257, 4, {static_cast<std::uint64_t>(height)});
  // BitsPerSample needs one value per sample, so an RGB file gets 8, 8, 8.
  add(258, 3, std::vector<std::uint64_t>(static_cast<std::size_t>(spp), 8));
  add(262, 3, {static_cast<std::uint64_t>(photometric)});
  add(277, 3, {static_cast<std::uint64_t>(spp)});
  // The strip is handed to buildTiff as raw data, and tiffDataStart tells where it will lie. That
  // depends on the layout, so a BigTIFF file needs its own layout passed here too.
  add(273, 4, {test::tiffDataStart(layout)});
  add(279, 4, {strip.size()});
  return test::buildTiff(layout, fields, strip);
}

// Each case breaks one thing in an otherwise plain 1 x 1 file and expects the matching message.
// Where several checks could fail, the case fills in the other fields so that the intended one is
// reached: JPEG in planes, for example, carries three offsets and three byte counts, enough for
// its three planes.
TEST(TiffDecoder, RefusesWithItsMessages) {
  const Bytes pixel{1, 2, 3};
  struct Case {
    const char* name;
    Bytes data;
    std::string message;
  };
  // Builds on a single RGB pixel of three bytes; extra holds just the fields that a case changes
  // or adds.
  auto rgb = [&](std::vector<TiffField> extra) {
    return stripFile(1, 1, 3, 2, pixel, std::move(extra));
  };
  // 16384 x 8193 is one row more than 2^27 pixels. A tile of 65536 x 8192 has allowed sides, but
  // three samples make it 1.5 * 2^30 bytes. The byte count entry with count 0 keeps stripFile from
  // adding its own and is then dropped by the IFD reader, so the tag is missing. Type 9 is signed,
  // which turns 0xFFFFFFFF into -1. The LZW bytes 0x80, 0x7F, 0xE0 hold the 9-bit codes 256 and
  // 511: a clear, then an entry that does not exist yet.
  const std::vector<Case> cases{
      {"1048577 wide", rgb({{256, 4, {1048577}}}), "TIFF: bad image size"},
      {"16384 x 8193", rgb({{256, 4, {16384}}, {257, 4, {8193}}}), "TIFF: bad image size"},
      {"no width", rgb({{256, 4, {0}}}), "TIFF: bad image size"},
      {"17 samples", rgb({{277, 3, {17}}}), "TIFF: bad SamplesPerPixel"},
      {"mixed bits", rgb({{258, 3, {8, 8, 16}}}), "TIFF: mixed BitsPerSample"},
      {"3 bits", rgb({{258, 3, {3, 3, 3}}}), "TIFF: unsupported BitsPerSample 3"},
      {"float samples", rgb({{339, 3, {1, 3, 1}}}), "TIFF: unsupported SampleFormat 3"},
      {"planar 3", rgb({{284, 3, {3}}}), "TIFF: bad PlanarConfiguration"},
      {"compression 0", rgb({{259, 3, {0}}}), "TIFF: unsupported compression 0"},
      {"CCITT", rgb({{259, 3, {3}}}), "TIFF: CCITT compression is not supported"},
      {"old JPEG", rgb({{259, 3, {6}}}), "TIFF: old-style JPEG compression is not supported"},
      {"LZMA", rgb({{259, 3, {34925}}}), "TIFF: unsupported compression 34925"},
      {"predictor 3", rgb({{317, 3, {3}}}), "TIFF: unsupported Predictor 3"},
      {"predictor 3 under JPEG", rgb({{259, 3, {7}}, {317, 3, {3}}}),
       "TIFF: unsupported Predictor 3"},
      {"predictor on 4 bits", rgb({{258, 3, {4, 4, 4}}, {317, 3, {2}}}),
       "TIFF: predictor with 4-bit samples"},
      {"16-bit palette", stripFile(1, 1, 1, 3, pixel, {{258, 3, {16}}}),
       "TIFF: palette with 16-bit indices"},
      {"separated, not CMYK", stripFile(1, 1, 4, 5, {1, 2, 3, 4}, {{332, 3, {2}}}),
       "TIFF: separated image that is not CMYK"},
      {"YCbCr without JPEG", rgb({{262, 3, {6}}}),
       "TIFF: YCbCr is only supported with JPEG compression"},
      {"CIELab", rgb({{262, 3, {8}}}), "TIFF: unsupported Photometric 8"},
      {"RGB of 2 samples", stripFile(1, 1, 2, 2, pixel),
       "TIFF: too few samples for the photometric"},
      {"tile width 0", rgb({{322, 4, {0}}, {323, 4, {16}}}), "TIFF: bad tile size"},
      {"tile length 65537", rgb({{322, 4, {16}}, {323, 4, {65537}}}), "TIFF: bad tile size"},
      {"one strip of two", rgb({{257, 4, {2}}, {278, 4, {1}}}), "TIFF: missing strip/tile offsets"},
      {"no byte counts", rgb({{279, 4, {}, 0}}), "TIFF: missing strip/tile byte counts"},
      {"tile over 2^30 bytes",
       rgb({{322, 4, {65536}}, {323, 4, {8192}}, {324, 4, {8}}, {325, 4, {3}}}),
       "TIFF: strip or tile too large"},
      {"JPEG in planes",
       rgb({{259, 3, {7}}, {284, 3, {2}}, {273, 4, {8, 8, 8}}, {279, 4, {3, 3, 3}}}),
       "TIFF: JPEG with separate planes"},
      {"JPEGTables past the end", rgb({{259, 3, {7}}, {347, 7, {0xFF, 0xD8, 0, 0, 0}, 60}}),
       "TIFF: JPEGTables out of range"},
      {"short ColorMap",
       stripFile(1, 1, 1, 3, pixel, {{320, 3, std::vector<std::uint64_t>(767, 0)}}),
       "TIFF: missing or short ColorMap"},
      {"no ColorMap", stripFile(1, 1, 1, 3, pixel), "TIFF: missing or short ColorMap"},
      {"strip beyond the file", rgb({{273, 4, {100000}}}), "TIFF: strip/tile out of range"},
      {"negative byte count", rgb({{279, 9, {0xFFFFFFFF}}}), "TIFF: strip/tile out of range"},
      {"JPEG strip of 3 bytes", stripFile(1, 1, 3, 2, {0xFF, 0xD8, 0xFF}, {{259, 3, {7}}}),
       "TIFF: empty JPEG strip/tile"},
      {"LZW code past the table", stripFile(1, 1, 3, 2, {0x80, 0x7F, 0xE0}, {{259, 3, {5}}}),
       "TIFF: corrupt LZW data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.data), c.message);
  }
}

TEST(TiffDecoder, PhotometricAndAlphaConversions) {
  struct Case {
    const char* name;
    Bytes file;
    Bytes expected;
  };
  // 4-bit palette: the 48 ColorMap values are 16-bit, so their high bytes
  // count; index 1 is (0x12, 0x56, 0xFF).
  std::vector<std::uint64_t> map16(48, 0);
  // A ColorMap lists all reds, then all greens, then all blues, so with 16 colours the parts of
  // index 1 are at 1, 17 and 33.
  map16[1] = 0x1234, map16[16 + 1] = 0x5678, map16[32 + 1] = 0xFFFF;
  std::vector<std::uint64_t> map8(48, 0);
  // No value here exceeds 255. Such a map is taken as 8-bit values, since their high bytes would
  // make each colour black.
  map8[1] = 0x12, map8[16 + 1] = 0x56, map8[32 + 1] = 0xFF;
  // 0x60 starts with the 2-bit samples 01 and 10, which scale by 85 to 85 and 170. A fourth RGB
  // sample counts as straight alpha without ExtraSamples, is ignored when that tag is 0, and is
  // associated when it is 1. Associated colour is divided by alpha: 64 * 255 / 128 rounds to 128,
  // and 200 * 255 / 100 = 510 is clamped to 255. For CMYK, yellow 51 and black 102 give blue (255
  // - 51) * (255 - 102) / 255 = 122.
  const std::vector<Case> cases{
      {"1-bit black is zero",
       stripFile(2, 1, 1, 1, {0x80}, {{258, 3, {1}}}),
       {255, 255, 255, 255, 0, 0, 0, 255}},
      {"1-bit white is zero",
       stripFile(2, 1, 1, 0, {0x80}, {{258, 3, {1}}}),
       {0, 0, 0, 255, 255, 255, 255, 255}},
      {"2-bit grey",
       stripFile(2, 1, 1, 1, {0x60}, {{258, 3, {2}}}),
       {85, 85, 85, 255, 170, 170, 170, 255}},
      {"4-bit palette, 16-bit map",
       stripFile(2, 1, 1, 3, {0x10}, {{258, 3, {4}}, {320, 3, map16}}),
       {0x12, 0x56, 0xFF, 255, 0, 0, 0, 255}},
      {"4-bit palette, 8-bit values",
       stripFile(2, 1, 1, 3, {0x10}, {{258, 3, {4}}, {320, 3, map8}}),
       {0x12, 0x56, 0xFF, 255, 0, 0, 0, 255}},
      {"RGBA, no ExtraSamples", stripFile(1, 1, 4, 2, {64, 1, 2, 128}), {64, 1, 2, 128}},
      {"RGBA, ExtraSamples 0",
       stripFile(1, 1, 4, 2, {64, 1, 2, 128}, {{338, 3, {0}}}),
       {64, 1, 2, 255}},
      {"RGBA, associated",
       stripFile(1, 1, 4, 2, {64, 1, 2, 128}, {{338, 3, {1}}}),
       {128, 2, 4, 128}},
      {"associated, alpha 0", stripFile(1, 1, 4, 2, {64, 1, 2, 0}, {{338, 3, {1}}}), {0, 0, 0, 0}},
      {"associated, colour above alpha",
       stripFile(1, 1, 4, 2, {200, 1, 2, 100}, {{338, 3, {1}}}),
       {255, 3, 5, 100}},
      {"grey and alpha", stripFile(1, 1, 2, 1, {7, 9}), {7, 7, 7, 9}},
      {"CMYK", stripFile(1, 1, 4, 5, {0, 255, 51, 102}), {153, 0, 122, 255}},
      {"CMYK and alpha", stripFile(1, 1, 5, 5, {0, 0, 0, 0, 77}), {255, 255, 255, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeTiff(c.file)->pixels, c.expected);
  }
}

// LZW codes 256 'A' 'B' 258 257 (clear, A, B, AB, end) in 9 bits, most or
// least significant bit first.
Bytes lzwCodes(const std::vector<int>& codes, bool msbFirst) {
  // count is the number of bits in buffer not yet written. Codes have a fixed width of 9 here, so
  // the list must be short enough that no decoder would move on to 10 bits.
  Bytes out;
  std::uint64_t buffer = 0;
  int count = 0;
  for (int code : codes) {
    if (msbFirst) {
      // New codes enter at the low end and full bytes leave from above the remaining bits. Bits
      // already written stay in the buffer, and the cast to one byte cuts them off.
      buffer = buffer << 9 | static_cast<std::uint64_t>(code);
      count += 9;
      while (count >= 8) {
        count -= 8;
        out.push_back(static_cast<std::uint8_t>(buffer >> count));
      }
    } else {
      // The reverse arrangement: a new code goes above the waiting bits, and bytes leave from the
      // bottom.
      buffer |= static_cast<std::uint64_t>(code) << count;
      count += 9;
      while (count >= 8) {
        out.push_back(static_cast<std::uint8_t>(buffer));
        buffer >>= 8;
        count -= 8;
      }
    }
  }
  // Five codes are 45 bits, five bytes and 5 bits over. In MSB order the leftover is shifted up by
  // 3 so that its first bit is the top bit of the last byte.
  if (count > 0)
    out.push_back(static_cast<std::uint8_t>(msbFirst ? buffer << (8 - count) : buffer));
  return out;
}

TEST(TiffDecoder, LzwBitOrderIsChosenByTheFirstBytes) {
  const std::vector<int> codes{256, 'A', 'B', 258, 257};
  for (const bool msb : {true, false}) {
    SCOPED_TRACE(msb);
    const Bytes strip = lzwCodes(codes, msb);
    // The clear code 256 is binary 100000000. Its first eight bits make 0x80 in MSB order, while
    // in LSB order its low eight bits make 0. The decoder has nothing else in the file to tell the
    // two apart.
    EXPECT_EQ(strip[0], msb ? 128 : 0);
    // Code 258 is the first entry added after the clear, A followed by B, so the strip unpacks to
    // the four grey pixels A, B, A, B.
    const ImagePtr image = decodeTiff(stripFile(4, 1, 1, 1, strip, {{259, 3, {5}}}));
    EXPECT_EQ(image->pixels, (Bytes{'A', 'A', 'A', 255, 'B', 'B', 'B', 255, 'A', 'A', 'A', 255, 'B',
                                    'B', 'B', 255}));
  }
}

TEST(TiffDecoder, LzwWidensCodesOneEntryEarlyInMsbOrder) {
  // 253 literals fill entries 258..510; the MSB variant reads 10-bit codes
  // once entry 510 is added, the LSB one only after entry 511.
  for (const bool msb : {true, false}) {
    SCOPED_TRACE(msb);
    Bytes expected;
    Bytes stream;
    std::uint64_t buffer = 0;
    int count = 0, width = 9;
    // Packs bits as lzwCodes does, but with the current width, which the loop below changes
    // midway.
    auto put = [&](int code) {
      if (msb) {
        buffer = buffer << width | static_cast<std::uint64_t>(code);
        count += width;
        while (count >= 8) {
          count -= 8;
          stream.push_back(static_cast<std::uint8_t>(buffer >> count));
        }
      } else {
        buffer |= static_cast<std::uint64_t>(code) << count;
        count += width;
        while (count >= 8) {
          stream.push_back(static_cast<std::uint8_t>(buffer));
          buffer >>= 8;
          count -= 8;
        }
      }
    };
    // The stream begins with a clear code, so the first literal has no predecessor and adds no
    // entry.
    put(256);
    for (int i = 0; i < 255; ++i) {
      put(i);
      expected.push_back(static_cast<std::uint8_t>(i));
      // After the code that adds entry 510 (MSB) or 511 (LSB), codes are 10 bits.
      const int added = 258 + i - 1;
      // The literal i = 1 adds entry 258, i = 253 adds 510 and i = 254 adds 511. The width changes
      // after put, so the code that adds the entry is itself still 9 bits. In MSB order the
      // literal 254 and the end code are thus written with 10 bits, in LSB order just the end
      // code. A decoder that widened one entry off would misread the tail.
      if (i > 0 && added == (msb ? 510 : 511)) width = 10;
    }
    put(257);
    if (count > 0)
      stream.push_back(static_cast<std::uint8_t>(msb ? buffer << (8 - count) : buffer));
    // Four spare bytes let a decoder that runs past the end code return too large a count, where
    // an exact buffer would hide it.
    Bytes out(expected.size() + 4, 0xEE);
    const std::int64_t n = msb ? decodeLzwMsb(stream, out) : decodeLzwLsb(stream, out);
    EXPECT_EQ(n, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), expected);
  }
}

TEST(TiffDecoder, PackBitsRunsAndCuts) {
  struct Case {
    Bytes input;
    std::size_t outSize;
    Bytes expected;
  };
  // A control byte n up to 127 copies n + 1 literal bytes, so 2 takes a, b, c. Above 128 it
  // repeats the next byte 257 - n times, so 0xFE gives three x. 0x80 does nothing, and the 0 after
  // it starts a literal of one byte.
  const std::vector<Case> cases{
      {{2, 'a', 'b', 'c', 0xFE, 'x', 0x80, 0, 'y'}, 16, {'a', 'b', 'c', 'x', 'x', 'x', 'y'}},
      {{0xFF, 'x'}, 1, {'x'}},          // a run cut by the output
      {{5, 'a', 'b'}, 16, {'a', 'b'}},  // a literal cut by the input
      {{0xFD}, 16, {}},                 // a repeat with no byte after it
  };
  for (const Case& c : cases) {
    Bytes out(c.outSize, 0);
    // The return value is the number of bytes written, which is smaller than the buffer when the
    // input ends early.
    const std::int64_t n = decodePackBits(c.input, out);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected);
  }
}

TEST(TiffDecoder, ShortDataLeavesZerosAndCountsPastTheEndAreCut) {
  // Two rows of 2 grey pixels; the strip, the last 3 bytes of the file (the
  // end of a private tag's values), claims 1000 bytes.
  std::vector<TiffField> fields{{256, 4, {2}},
                                {257, 4, {2}},
                                {258, 3, {8}},
                                {262, 3, {1}},
                                {273, 4, {0}},
                                {279, 4, {1000}},
                                {65000, 1, {9, 9, 9, 9, 10, 20, 30}}};
  // The offset is known only once the file has been laid out, so the file is built twice. A single
  // LONG sits inside its entry, so changing it from 0 does not alter the size, and the offset
  // taken from the first build holds for the second.
  fields[4].values[0] = test::buildTiff({}, fields).size() - 3;
  EXPECT_EQ(decodeTiff(test::buildTiff({}, fields))->pixels,
            (Bytes{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 0, 0, 0, 255}));
  // Strips without data are blank whatever their compression.
  for (const std::uint64_t compression : {1, 5, 8, 32773, 32946}) {
    SCOPED_TRACE(compression);
    // Both the strip and its byte count are empty, so no decompressor gets a stream to read. The
    // pixels keep their zeros, and with black as zero that is opaque black.
    const Bytes empty = stripFile(2, 1, 1, 1, {}, {{259, 3, {compression}}, {279, 4, {0}}});
    EXPECT_EQ(decodeTiff(empty)->pixels, (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
  }
  // A count near the 64-bit limit is cut the same way in BigTIFF.
  const Bytes big =
      stripFile(2, 2, 1, 1, {10, 20, 30, 40}, {{279, 16, {0x7FFFFFFF0}}}, {true, true});
  // Index 12 is the red sample of the fourth pixel, the last of the strip's four bytes.
  EXPECT_EQ(decodeTiff(big)->pixels[12], 40);
  // An offset near that limit is out of range, not wrapped.
  const Bytes farOffset = stripFile(2, 2, 1, 1, {1}, {{273, 16, {0x7FFFFFFF0}}}, {true, true});
  EXPECT_EQ(failureOf(farOffset), "TIFF: strip/tile out of range");
}

TEST(TiffDecoder, TileLargerThanTheImage) {
  // A 3 x 2 image in one 32768 x 32768 tile of 8-bit grey: 1 GiB if the
  // whole tile were decoded, but only its first two rows hold image pixels.
  // The deflate stream holds those rows and stops.
  const Bytes rows = [] {
    // Rows are as wide as the tile, not the image, so the second image row starts at byte 32768.
    Bytes r(2 * 32768, 0);
    r[0] = 1, r[1] = 2, r[2] = 3, r[32768] = 4, r[32769] = 5, r[32770] = 6;
    return r;
  }();
  test::TempDir dir;
  test::writeFile(dir / "rows.bin", rows);
  // Python's zlib makes the stream. The paths are passed as arguments, which keeps them out of the
  // quoted program text.
  test::runOrFail(std::string(test::kSystemPython) + " -c " +
                  test::shellQuote("import sys, zlib; d = open(sys.argv[1], 'rb').read(); "
                                   "open(sys.argv[2], 'wb').write(zlib.compress(d))") +
                  " " + test::shellQuote((dir / "rows.bin").string()) + " " +
                  test::shellQuote((dir / "rows.z").string()));
  const Bytes z = test::readFile(dir / "rows.z");
  // Built directly because stripFile would add strip offsets and counts beside the tile tags.
  const Bytes file = test::buildTiff({},
                                     {{256, 4, {3}},
                                      {257, 4, {2}},
                                      {258, 3, {8}},
                                      {259, 3, {8}},
                                      {262, 3, {1}},
                                      {322, 4, {32768}},
                                      {323, 4, {32768}},
                                      {324, 4, {test::tiffDataStart({})}},
                                      {325, 4, {z.size()}}},
                                     z);
  const ImagePtr image = decodeTiff(file);
  ASSERT_EQ(image->width, 3);
  EXPECT_EQ(image->pixels, (Bytes{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255,
                                  4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255}));
}

TEST(TiffDecoder, DeflateStripThatInflatesPastItsTileIsRefused) {
  // A 4 x 1 strip whose zlib stream holds 64 KiB.
  test::TempDir dir;
  test::runOrFail(
      std::string(test::kSystemPython) + " -c " +
      test::shellQuote(
          "import sys, zlib; open(sys.argv[1], 'wb').write(zlib.compress(bytes(65536)))") +
      " " + test::shellQuote((dir / "big.z").string()));
  const Bytes z = test::readFile(dir / "big.z");
  // The strip needs 4 bytes and the stream yields 65536. The message has no TIFF prefix, unlike
  // those in the refusal tests above.
  EXPECT_EQ(failureOf(stripFile(4, 1, 1, 1, z, {{259, 3, {8}}})), "inflated data too large");
}

// A tiled RGB JPEG file: one tile of tw x tl holding the JPEG made by
// ImageMagick at the given size.
Bytes jpegTileFile(int imageSide, int tileSide, const std::string& jpegSize, test::TempDir& dir) {
  // Repeated calls with the same dir overwrite this file, which does no harm because its bytes are
  // read back before the function returns.
  const auto jpg = dir / "tile.jpg";
  // The # is in the middle of a word, so the shell does not take it for the start of a comment.
  test::magick("-size " + jpegSize + " xc:#3366CC -quality 95 " + test::shellQuote(jpg.string()));
  const Bytes jpeg = test::readFile(jpg);
  // Photometric 6 is YCbCr, the form in which ImageMagick writes a colour JPEG by default.
  return test::buildTiff({},
                         {{256, 4, {static_cast<std::uint64_t>(imageSide)}},
                          {257, 4, {static_cast<std::uint64_t>(imageSide)}},
                          {258, 3, {8, 8, 8}},
                          {259, 3, {7}},
                          {262, 3, {6}},
                          {277, 3, {3}},
                          {322, 4, {static_cast<std::uint64_t>(tileSide)}},
                          {323, 4, {static_cast<std::uint64_t>(tileSide)}},
                          {324, 4, {test::tiffDataStart({})}},
                          {325, 4, {jpeg.size()}}},
                         jpeg);
}

TEST(TiffDecoder, JpegTilesAreCutToTheTileAndFarLargerFramesRefused) {
  test::TempDir dir;
  // A 24 x 24 frame in a 16 x 16 tile of a 16 x 16 image: cut to the tile.
  const ImagePtr image = decodeTiff(jpegTileFile(16, 16, "24x24", dir));
  ASSERT_EQ(image->width, 16);
  // A single flat colour makes the position of the cut irrelevant to the values; the margin of 3
  // absorbs JPEG loss and the colour conversion. Alpha is not in the JPEG and must be exactly 255.
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    EXPECT_NEAR(image->pixels[i], 0x33, 3);
    EXPECT_NEAR(image->pixels[i + 2], 0xCC, 3);
    EXPECT_EQ(image->pixels[i + 3], 255);
  }
  // A 2000 x 40 frame in the same tile is refused before it is decoded.
  EXPECT_EQ(failureOf(jpegTileFile(16, 16, "2000x40", dir)),
            "TIFF: JPEG image far larger than its strip/tile");
}

TEST(TiffDecoder, OrientationTurnsTheImage) {
  // 3 x 2 grey: 1 2 3 / 4 5 6.
  struct Case {
    int orientation;
    std::int64_t width;
    Bytes grey;
  };
  // Orientations 5 to 8 swap the sides, so the width becomes 2. Number 6, a quarter turn
  // clockwise, reads each column from the bottom: 4 1 / 5 2 / 6 3. 9 is outside the defined range
  // of 1 to 8 and is treated like 1.
  const std::vector<Case> cases{
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
      {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
      {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}}, {9, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const ImagePtr image = decodeTiff(stripFile(
        3, 2, 1, 1, {1, 2, 3, 4, 5, 6}, {{274, 3, {static_cast<std::uint64_t>(c.orientation)}}}));
    ASSERT_EQ(image->width, c.width);
    Bytes grey;
    // The source is grey, so the red sample alone identifies each pixel.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) grey.push_back(image->pixels[i]);
    EXPECT_EQ(grey, c.grey);
  }
}

TEST(TiffDecoder, OnlyTheFirstPageIsRead) {
  test::TempDir dir;
  const auto q = [&](const char* n) { return test::shellQuote((dir / n).string()); };
  test::magick("-size 5x3 xc:red " + q("a.tif"));
  test::magick("-size 9x9 xc:blue " + q("b.tif"));
  // Given two inputs, tiffcp writes them as successive pages of one file. The pages differ in size
  // and colour, so reading the wrong one would show in both checks.
  test::runOrFail("tiffcp " + q("a.tif") + " " + q("b.tif") + " " + q("both.tif"));
  const ImagePtr image = decodeTiff(test::readFile(dir / "both.tif"));
  ASSERT_EQ(image->width, 5);
  EXPECT_EQ(Bytes(image->pixels.begin(), image->pixels.begin() + 4), (Bytes{255, 0, 0, 255}));
}

TEST(TiffDecoder, ReportsProgressPerChunk) {
  // 7 strips of one row.
  const Bytes file = test::buildTiff({},
                                     {{256, 4, {1}},
                                      {257, 4, {7}},
                                      {258, 3, {8}},
                                      {262, 3, {1}},
                                      {278, 4, {1}},
                                      {273, 4, {8, 8, 8, 8, 8, 8, 8}},
                                      {279, 4, {1, 1, 1, 1, 1, 1, 1}}},
                                     {9});
  std::vector<std::int64_t> done;
  decodeTiff(file, [&](std::int64_t d, std::int64_t total) {
    EXPECT_EQ(total, 1000);
    done.push_back(d);
  });
  // The chunks share the first 900 of 1000 steps, rounded down: after the first of seven 900 / 7 =
  // 128, after the second 1800 / 7 = 257. The last report, 1000, comes once the whole decode is
  // done.
  EXPECT_EQ(done, (std::vector<std::int64_t>{128, 257, 385, 514, 642, 771, 900, 1000}));
}

}  // namespace
}  // namespace torlen
