/*
 * Checks decodeJpeg on whole files, in two ways. Where a reference decoder can judge the result, a
 * synthetic picture is written as PPM, encoded by command-line tools or by libjpeg, decoded by
 * both decodeJpeg and djpeg, and compared channel by channel within a few levels. Where exact
 * bytes matter, small builders assemble a file segment by segment, so a single field can be wrong
 * and the error text can be matched. The first kind needs cjpeg, djpeg, jpegtran and ImageMagick's
 * convert to be runnable from the shell, and works in a temporary directory made by each test.
 */
#include "imaging/jpeg/jpeg.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/libjpeg_encode.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Serves both as encoder input and as oracle. Rows follow each other without padding, so pixel i
// starts at byte i * 3, while the decoder's RGBA output has it at i * 4.
struct Rgb {
  std::int64_t width = 0, height = 0;
  Bytes pixels;  // 3 bytes per pixel
};

// A smooth colour field with noise and a few hard edges, written as PPM.
Rgb syntheticPicture(std::int64_t w, std::int64_t h, bool grey = false) {
  Rgb p{w, h, {}};
  // The fixed seed gives the same picture on each call with the same size, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(0, 24);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      // Cells of 9 x 7 pixels form diagonal bands, one in three raised. The cell sizes are not
      // multiples of 8, so the edges fall inside DCT blocks as well as between them. At (0, 0) the
      // sum is 0 and the edge is 60; at (9, 0) it is 1 and there is none.
      int edge = ((x / 9 + y / 7) % 3 == 0) ? 60 : 0;
      int r = static_cast<int>(x * 200 / std::max<std::int64_t>(w, 1)) + noise(rng) + edge;
      int g = static_cast<int>(y * 220 / std::max<std::int64_t>(h, 1)) + noise(rng);
      int b = static_cast<int>(255 - (x + y) * 150 / (w + h)) - edge;
      // Both noise values have been drawn by now, so the grey picture equals the red channel of
      // the colour picture of the same size.
      if (grey) g = b = r;
      // Clamping is needed because red can reach 199 + 24 + 60 = 283, which would wrap to a dark
      // value in a byte.
      for (int v : {r, g, b}) p.pixels.push_back(static_cast<std::uint8_t>(std::clamp(v, 0, 255)));
    }
  }
  return p;
}

void writePpm(const std::filesystem::path& path, const Rgb& p) {
  // The samples must start right after the one newline that follows 255; further white space would
  // be read as pixels.
  std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), p.pixels.begin(), p.pixels.end());
  test::writeFile(path, out);
}

// Reads a binary PPM or PGM (grey, expanded to RGB) as written by djpeg and
// ImageMagick.
Rgb readPpm(const Bytes& data) {
  Rgb p;
  // Starts behind the two-byte magic. The lambda below moves this position on, so the order of its
  // calls is the order of the header fields.
  std::size_t pos = 2;
  auto number = [&] {
    while (pos < data.size() && std::isspace(data[pos])) ++pos;
    std::int64_t v = 0;
    while (pos < data.size() && std::isdigit(data[pos])) v = v * 10 + (data[pos++] - '0');
    return v;
  };
  // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(data.size() > 2 && data[0] == 'P' && (data[1] == '6' || data[1] == '5'));
  p.width = number();
  p.height = number();
  // The third number is the maximum sample value. It has to be consumed to reach the pixels, but
  // its value is not used.
  number();
  // Skips exactly one byte: the first samples may happen to equal white space characters and must
  // not be skipped with it.
  ++pos;
  p.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
  if (data[1] == '5') {
    // Each grey byte v becomes v, v, v, so callers can index three channels whatever the file type
    // was.
    Bytes grey = std::move(p.pixels);
    for (auto v : grey) p.pixels.insert(p.pixels.end(), {v, v, v});
  }
  // Catches output that was cut short, and a header whose numbers were misread.
  EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width * p.height * 3));
  return p;
}

// libjpeg-turbo's decode with the accurate integer transform.
Rgb djpeg(const std::filesystem::path& jpeg) {
  // The string carries binary output. Copying it by its iterators keeps zero bytes, which a C
  // string conversion would stop at.
  return readPpm(Bytes([&] {
    std::string s = test::runOrFail("djpeg -dct int -ppm " + test::shellQuote(jpeg.string()));
    return Bytes(s.begin(), s.end());
  }()));
}

// Errors in levels of 0 to 255, taken over the colour channels. The maximum finds a single bad
// pixel, the mean a small shift of the whole picture.
struct Difference {
  int max = 0;
  double mean = 0;
};

// Compares an RGBA image with an RGB oracle; rows from firstRow to lastRow.
Difference compare(const Image& image, const Rgb& oracle, std::int64_t lastRow = -1) {
  EXPECT_EQ(image.width, oracle.width);
  EXPECT_EQ(image.height, oracle.height);
  Difference d;
  // Differing sizes would make the indices below run past one of the buffers. The value 999 also
  // fails the callers' limits.
  if (image.width != oracle.width || image.height != oracle.height) return {999, 999};
  // lastRow is exclusive and a negative value means the whole image: 48 compares rows 0 to 47.
  if (lastRow < 0) lastRow = image.height;
  double sum = 0;
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < image.width * lastRow; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Both bytes are promoted to int before the subtraction, so a negative difference does not
      // wrap.
      int e = std::abs(image.pixels[i * 4 + c] - oracle.pixels[i * 3 + c]);
      d.max = std::max(d.max, e);
      sum += e;
      ++n;
    }
    // JPEG has no alpha channel, so each decoded pixel has to be opaque.
    EXPECT_EQ(image.pixels[i * 4 + 3], 255);
  }
  d.mean = n ? sum / static_cast<double>(n) : 0;
  return d;
}

ImagePtr decodeFile(const std::filesystem::path& path) { return decodeJpeg(test::readFile(path)); }

TEST(JpegDecoder, MatchesLibjpegTurboOverEncoderOptions) {
  // Oracle: files written by cjpeg and jpegtran, decoded by djpeg -dct int.
  // The transforms differ in rounding only, so a few levels at most and well
  // under one level on average.
  struct Case {
    const char* name;
    std::int64_t width, height;
    std::string cjpeg;     // options of cjpeg
    std::string jpegtran;  // options of a following jpegtran pass, if any
    // Largest error allowed in one channel. The grey and RGB cases get by with 1, as they need
    // neither a colour conversion nor chroma upsampling, which add rounding of their own.
    int maxDiff;
  };
  // 61 x 45 is a multiple of neither 8 nor 16 (61 = 7 * 8 + 5, 45 = 5 * 8 + 5), so the right and
  // bottom blocks are partly outside the picture and cropping is tested in each case of that size.
  // The sizes of one and five pixels leave hardly any real samples in a block.
  const Case cases[] = {
      {"baseline 4:2:0", 61, 45, "-quality 75", "", 3},
      {"progressive", 61, 45, "-progressive", "", 3},
      {"progressive optimised 4:4:4", 61, 45, "-progressive -optimize -sample 1x1", "", 3},
      {"optimised", 61, 45, "-optimize", "", 3},
      {"restart every row", 61, 45, "-restart 1", "", 3},
      {"restart every 3 MCUs", 61, 45, "-restart 3B", "", 3},
      {"progressive with restarts", 61, 45, "-progressive -restart 2B", "", 3},
      {"4:4:4", 61, 45, "-sample 1x1", "", 2},
      {"4:2:2", 61, 45, "-sample 2x1", "", 3},
      {"4:4:0", 61, 45, "-sample 1x2", "", 3},
      {"4:1:1", 61, 45, "-sample 4x1", "", 2},
      {"Y 1x4", 61, 45, "-sample 1x4", "", 2},
      {"Y 4x2", 61, 45, "-sample 4x2", "", 3},
      {"Y 3x1", 61, 45, "-sample 3x1", "", 2},
      {"Y 2x2, Cb 2x1", 61, 45, "-sample 2x2,2x1,1x1", "", 3},
      {"one pixel wide", 1, 17, "-sample 1x1", "", 2},
      {"five pixels wide", 5, 17, "", "", 3},
      {"one pixel", 1, 1, "", "", 3},
      {"grey", 61, 45, "-grayscale", "", 1},
      {"grey progressive", 61, 45, "-grayscale -progressive", "", 1},
      {"rgb", 61, 45, "-rgb", "", 1},
      {"quality 5", 61, 45, "-quality 5", "", 3},
      {"quality 50", 61, 45, "-quality 50", "", 3},
      {"quality 100", 61, 45, "-quality 100 -sample 1x1", "", 2},
      {"16-bit quantisation tables", 61, 45, "-quality 3 -sample 1x1", "", 3},
      {"made progressive by jpegtran", 61, 45, "", "-progressive", 3},
      {"copied by jpegtran", 61, 45, "-restart 1", "-copy all -optimize", 3},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writePpm(dir / "in.ppm", syntheticPicture(c.width, c.height));
    // The tool writes to standard output and the shell redirects it, which is why both paths are
    // quoted. Each case overwrites the files of the one before.
    test::runOrFail("cjpeg " + c.cjpeg + " " + test::shellQuote((dir / "in.ppm").string()) + " > " +
                    test::shellQuote((dir / "a.jpg").string()));
    auto file = dir / "a.jpg";
    if (!c.jpegtran.empty()) {
      test::runOrFail("jpegtran " + c.jpegtran + " " + test::shellQuote(file.string()) + " > " +
                      test::shellQuote((dir / "b.jpg").string()));
      // From here on both decoders read the transformed file, so the oracle still belongs to the
      // same bytes.
      file = dir / "b.jpg";
    }
    // The temporary image pointer lives until the end of the full expression, so passing the
    // dereferenced image by reference is valid.
    Difference d = compare(*decodeFile(file), djpeg(file));
    EXPECT_LE(d.max, c.maxDiff);
    EXPECT_LT(d.mean, 0.5);
  }
}

// Turns RGB into CMYK by moving half of the common ink into black. For (200, 100, 50) the inks are
// 55, 155 and 205, k is 55 / 2 = 27, and the samples are 28, 128, 178, 27, or 227, 127, 77, 228
// when inverted. As k is at most half the smallest ink, no subtraction goes below zero.
Bytes cmykSamples(const Rgb& p, bool invert) {
  Bytes out;
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) {
    int c = 255 - p.pixels[i], m = 255 - p.pixels[i + 1], y = 255 - p.pixels[i + 2];
    int k = std::min({c, m, y}) / 2;
    for (int v : {c - k, m - k, y - k, k})
      out.push_back(static_cast<std::uint8_t>(invert ? 255 - v : v));
  }
  return out;
}

TEST(JpegDecoder, FourComponentFilesMatchLibjpegTurbo) {
  // Oracle: ImageMagick's CMYK files and libjpeg's YCCK ones, decoded to RGB
  // by djpeg (which reads CMYK with the Adobe inversion).
  test::TempDir dir;
  Rgb picture = syntheticPicture(45, 37);
  writePpm(dir / "in.ppm", picture);
  test::runOrFail("convert " + test::shellQuote((dir / "in.ppm").string()) +
                  " -colorspace CMYK -quality 90 " +
                  test::shellQuote((dir / "magick.jpg").string()));
  // Adobe files store CMYK inverted; the same samples un-inverted and without
  // the Adobe segment are plain CMYK and must give the same colours.
  Bytes inverted = cmykSamples(picture, true);
  Bytes plain = cmykSamples(picture, false);
  test::writeFile(dir / "ycck.jpg",
                  test::libjpegEncode(inverted, 45, 37, 4, JCS_CMYK, JCS_YCCK, true, false, 92));
  test::writeFile(dir / "ycck-prog.jpg",
                  test::libjpegEncode(inverted, 45, 37, 4, JCS_CMYK, JCS_YCCK, true, true, 92));
  // This file and plain.jpg use quality 100, because they are encoded separately from
  // complementary samples and are later compared with each other; coarser quantisation could push
  // them apart.
  test::writeFile(dir / "cmyk.jpg",
                  test::libjpegEncode(inverted, 45, 37, 4, JCS_CMYK, JCS_CMYK, true, false, 100));
  test::writeFile(dir / "plain.jpg",
                  test::libjpegEncode(plain, 45, 37, 4, JCS_CMYK, JCS_CMYK, false, false, 100));
  for (const char* name : {"magick.jpg", "ycck.jpg", "ycck-prog.jpg", "cmyk.jpg"}) {
    SCOPED_TRACE(name);
    Difference d = compare(*decodeFile(dir / name), djpeg(dir / name));
    EXPECT_LE(d.max, 3);
    EXPECT_LT(d.mean, 0.5);
  }
  // The oracle is the inverted twin on purpose: djpeg would take the samples of plain.jpg for
  // inverted ones and give other colours.
  Difference d = compare(*decodeFile(dir / "plain.jpg"), djpeg(dir / "cmyk.jpg"));
  EXPECT_LE(d.max, 3);
  EXPECT_LT(d.mean, 0.5);
}

// A minimal APP1 Exif segment holding one orientation entry.
Bytes exifSegment(int orientation, bool bigEndian) {
  // Both variants hold the same fields in their own byte order: the order mark, 42, the offset 8
  // of the directory, one entry, tag 0x0112, type 3 (16-bit) and a count of 1.
  Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1}
                         : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0};
  // A 16-bit value sits at the front of the four-byte value field in either byte order.
  // Orientation 6 is 00 06 00 00 in big-endian and 06 00 00 00 in little-endian.
  if (bigEndian)
    tiff.insert(tiff.end(), {0, static_cast<std::uint8_t>(orientation), 0, 0});
  else
    tiff.insert(tiff.end(), {static_cast<std::uint8_t>(orientation), 0, 0, 0});
  // A zero offset to the next directory ends the chain.
  tiff.insert(tiff.end(), {0, 0, 0, 0});
  Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  // The length field counts its own two bytes. Here the payload is 6 + 26 = 32 bytes, so the field
  // holds 34, written as 00 22.
  Bytes seg = {0xFF, 0xE1, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
               static_cast<std::uint8_t>(payload.size() + 2)};
  seg.insert(seg.end(), payload.begin(), payload.end());
  return seg;
}

// Takes the file by value, so the caller's copy stays as it was. The new segment goes ahead of the
// ones already there, and of two insertions the later one comes first in the file. The input must
// hold at least the two marker bytes.
Bytes insertAfterSoi(Bytes jpeg, const Bytes& segment) {
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(JpegDecoder, ExifOrientationTurnsTheImageLikeImageMagick) {
  // Oracle: djpeg's pixels turned by ImageMagick's own operators.
  const char* turns[9] = {"",           "",           "-flop",       "-rotate 180", "-flip",
                          "-transpose", "-rotate 90", "-transverse", "-rotate 270"};
  test::TempDir dir;
  // Width and height differ, so for orientations 5 to 8 the size check in compare also proves that
  // the sides were swapped.
  writePpm(dir / "in.ppm", syntheticPicture(21, 13));
  auto jpg = (dir / "a.jpg").string();
  test::runOrFail("cjpeg -quality 90 " + test::shellQuote((dir / "in.ppm").string()) + " > " +
                  test::shellQuote(jpg));
  // The oracle comes from the file before any Exif segment is added, so only convert turns it.
  test::runOrFail("djpeg -dct int -ppm " + test::shellQuote(jpg) + " > " +
                  test::shellQuote((dir / "plain.ppm").string()));
  Bytes original = test::readFile(jpg);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    // Odd orientations are written big-endian and even ones little-endian, which covers both byte
    // orders in one loop.
    ImagePtr image =
        decodeJpeg(insertAfterSoi(original, exifSegment(orientation, orientation % 2)));
    std::string out = test::runOrFail("convert " + test::shellQuote((dir / "plain.ppm").string()) +
                                      " " + turns[orientation] + " ppm:-");
    Difference d = compare(*image, readPpm(Bytes(out.begin(), out.end())));
    EXPECT_LE(d.max, 3);
  }
}

TEST(JpegDecoder, FirstExifOrientationDecides) {
  test::TempDir dir;
  // With 4 x 2 pixels the width alone tells the outcome: 4 for an upright or half-turned image, 2
  // after a quarter turn.
  writePpm(dir / "in.ppm", syntheticPicture(4, 2));
  auto jpg = (dir / "a.jpg").string();
  test::runOrFail("cjpeg " + test::shellQuote((dir / "in.ppm").string()) + " > " +
                  test::shellQuote(jpg));
  Bytes original = test::readFile(jpg);
  // An APP1 segment with another identifier. Its length of 16 is 2 for the field and 14 for the
  // bytes after it.
  Bytes notExif = {0xFF, 0xE1, 0,   16,  'h', 't', 't', 'p', ':',
                   '/',  '/',  'n', 's', '.', 'x', 'x', 'x', 'x'};
  struct Case {
    std::vector<Bytes> segments;
    std::int64_t width;
  };
  // Orientation 1 does not settle the matter: 1 followed by 6 gives width 2. The first value that
  // changes the image does: 3 followed by 6 stays at 4, and 6 followed by 1 at 2. The value 9 is
  // outside the range 1 to 8 and is ignored.
  const Case cases[] = {
      {{exifSegment(6, false)}, 2},
      {{notExif}, 4},
      {{exifSegment(6, true), exifSegment(1, false)}, 2},
      {{exifSegment(1, false), exifSegment(6, false)}, 2},
      {{exifSegment(3, false), exifSegment(6, false)}, 4},
      {{exifSegment(9, false)}, 4},
  };
  for (const Case& c : cases) {
    Bytes file = original;
    // Each insertion goes directly behind the start marker, so walking the list backwards leaves
    // the segments in the file in their listed order.
    for (auto it = c.segments.rbegin(); it != c.segments.rend(); ++it)
      file = insertAfterSoi(file, *it);
    EXPECT_EQ(decodeJpeg(file)->width, c.width);
  }
}

TEST(JpegDecoder, ArithmeticCodedFilesAreRefused) {
  test::TempDir dir;
  writePpm(dir / "in.ppm", syntheticPicture(16, 16));
  for (const char* options : {"-arithmetic", "-arithmetic -progressive"}) {
    // Needs a cjpeg that was built with arithmetic coding.
    test::runOrFail(std::string("cjpeg ") + options + " " +
                    test::shellQuote((dir / "in.ppm").string()) + " > " +
                    test::shellQuote((dir / "a.jpg").string()));
    EXPECT_EQ(test::valueErrorOf([&] { decodeFile(dir / "a.jpg"); }),
              "JPEG: arithmetic coding is not supported")
        << options;
  }
}

std::string jpegError(const Bytes& data) {
  return test::valueErrorOf([&] { decodeJpeg(data); });
}

TEST(JpegDecoder, FileCutInsideTheImageDataDecodes) {
  // Oracle: djpeg of the whole file; the rows decoded before the cut match.
  test::TempDir dir;
  writePpm(dir / "in.ppm", syntheticPicture(160, 120));
  for (const char* options : {"", "-progressive", "-grayscale -restart 1"}) {
    SCOPED_TRACE(options);
    test::runOrFail(std::string("cjpeg -quality 90 ") + options + " " +
                    test::shellQuote((dir / "in.ppm").string()) + " > " +
                    test::shellQuote((dir / "a.jpg").string()));
    Bytes whole = test::readFile(dir / "a.jpg");
    Rgb oracle = djpeg(dir / "a.jpg");
    // The cut falls inside the entropy-coded data, so the headers survive. The sequential limit is
    // the same for both cuts, while the progressive mean may grow from 2 to 10 levels.
    for (double keep : {0.97, 0.6}) {
      Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * keep));
      ImagePtr image = decodeJpeg(cut);
      // The size comes from the frame header and does not shrink with the data.
      ASSERT_EQ(image->width, 160);
      ASSERT_EQ(image->height, 120);
      if (std::string(options).find("progressive") == std::string::npos) {
        // Sequential: at least the upper 40% of the rows are exact up to rounding.
        EXPECT_LE(compare(*image, oracle, 48).max, 3);
      } else {
        // Progressive: the early scans are whole, so the picture is a coarser
        // version of the full one.
        EXPECT_LT(compare(*image, oracle).mean, keep > 0.9 ? 2.0 : 10.0);
      }
    }
  }
}

TEST(JpegDecoder, ProgressRisesToOneThousandWithoutRepeats) {
  test::TempDir dir;
  writePpm(dir / "in.ppm", syntheticPicture(200, 300));
  for (const char* options : {"", "-progressive", "-grayscale"}) {
    SCOPED_TRACE(options);
    test::runOrFail(std::string("cjpeg ") + options + " " +
                    test::shellQuote((dir / "in.ppm").string()) + " > " +
                    test::shellQuote((dir / "a.jpg").string()));
    std::vector<std::int64_t> values;
    decodeJpeg(test::readFile(dir / "a.jpg"), [&](std::int64_t done, std::int64_t total) {
      EXPECT_EQ(total, 1000);
      values.push_back(done);
    });
    // Fatal, because back() and front() below are undefined on an empty vector.
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(values.back(), 1000);
    // The value 800 must be reported exactly, not just passed over, with a smaller one before it.
    EXPECT_NE(std::find(values.begin(), values.end(), 800), values.end());
    EXPECT_LT(values.front(), 800);
    // Strictly greater: reporting the same value twice also fails.
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i], values[i - 1]);
  }
}

TEST(JpegDecoder, MissingRestartMarkerSkipsToTheNextOne) {
  test::TempDir dir;
  // At 64 x 64 with one restart per block row there are 8 block rows and 7 markers between them. A
  // grey picture lets the test look at one channel.
  writePpm(dir / "in.ppm", syntheticPicture(64, 64, true));
  test::runOrFail("cjpeg -grayscale -restart 1 " + test::shellQuote((dir / "in.ppm").string()) +
                  " > " + test::shellQuote((dir / "a.jpg").string()));
  Bytes data = test::readFile(dir / "a.jpg");
  // Decoded before the marker is removed, so the oracle shows the undamaged picture.
  Rgb oracle = djpeg(dir / "a.jpg");
  // Remove the fourth restart marker (after block row 3).
  int seen = 0;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    // Inside entropy-coded data a 0xFF sample byte is followed by a stuffed zero, so this pair is
    // a real marker there. The counter stands last in the condition and rises only when the pair
    // matched.
    if (data[i] == 0xFF && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7 && ++seen == 4) {
      data.erase(data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  // Without this check a file with fewer markers would stay whole and the test would prove nothing
  // about recovery.
  ASSERT_EQ(seen, 4);
  ImagePtr image = decodeJpeg(data);
  // Block rows 0 to 3, which are pixel rows 0 to 31, precede the gap and must be unaffected.
  EXPECT_LE(compare(*image, oracle, 32).max, 1);
  // Row 4 was skipped: rows 5.. land one block row higher.
  int maxShifted = 0;
  for (std::int64_t y = 40; y < 64; ++y) {
    for (std::int64_t x = 0; x < 64; ++x) {
      // Oracle row 40 is expected at image row 32, and row 63 at row 55. Image rows 56 to 63 are
      // not compared.
      maxShifted = std::max(maxShifted, std::abs(image->pixels[((y - 8) * 64 + x) * 4] -
                                                 oracle.pixels[(y * 64 + x) * 3]));
    }
  }
  EXPECT_LE(maxShifted, 1);
}

TEST(JpegDecoder, ProgressiveFileWithOnlyDcScansGivesFlatBlocks) {
  test::TempDir dir;
  writePpm(dir / "in.ppm", syntheticPicture(40, 24, true));
  // A jpegtran scan script with one entry: component 0, coefficients 0 to 0, no successive
  // approximation. The result is a progressive file that holds no AC scan.
  test::writeFile(dir / "dc.txt",
                  Bytes{'0', ':', ' ', '0', '-', '0', ',', ' ', '0', ',', ' ', '0', ';', '\n'});
  test::runOrFail("cjpeg -grayscale " + test::shellQuote((dir / "in.ppm").string()) + " > " +
                  test::shellQuote((dir / "a.jpg").string()));
  Rgb full = djpeg(dir / "a.jpg");
  test::runOrFail("jpegtran -scans " + test::shellQuote((dir / "dc.txt").string()) + " " +
                  test::shellQuote((dir / "a.jpg").string()) + " > " +
                  test::shellQuote((dir / "dc.jpg").string()));
  ImagePtr image = decodeFile(dir / "dc.jpg");
  for (std::int64_t by = 0; by < 3; ++by) {
    for (std::int64_t bx = 0; bx < 5; ++bx) {
      // The top left pixel of the block stands for all 64. With 40 pixels per row, block (bx 2, by
      // 1) starts at pixel 8 * 40 + 16 = 336, byte 1344.
      int first = image->pixels[(by * 8 * 40 + bx * 8) * 4];
      double mean = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          std::int64_t i = (by * 8 + y) * 40 + bx * 8 + x;
          EXPECT_EQ(image->pixels[i * 4], first);
          mean += full.pixels[i * 3];
        }
      }
      // The DC coefficient is proportional to the mean of the block, so the flat level must match
      // the mean of the full decode. The margin covers rounding, and clamping of single pixels in
      // the full decode.
      EXPECT_NEAR(first, mean / 64, 2.0);
    }
  }
}

// Hand-made files: a segment, and the parts of a minimal 8 x 8 grey file whose
// one block is DC 0 with an end of block (every table has one 1-bit code).
Bytes seg(std::uint8_t marker, Bytes payload) {
  // The two length bytes limit a payload to 65533 bytes; a longer one would lose its high bits in
  // the casts.
  Bytes out = {0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
               static_cast<std::uint8_t>(payload.size() + 2)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// comps is a flat list of three bytes per component: identifier, sampling factors (horizontal in
// the high nibble) and quantisation table index. The count is derived from it, so a header with a
// wrong count has to be built with seg instead.
Bytes sof(std::uint8_t marker, int precision, int height, int width, Bytes comps) {
  Bytes p = {static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(height >> 8),
             static_cast<std::uint8_t>(height),    static_cast<std::uint8_t>(width >> 8),
             static_cast<std::uint8_t>(width),     static_cast<std::uint8_t>(comps.size() / 3)};
  p.insert(p.end(), comps.begin(), comps.end());
  return seg(marker, p);
}

// The high nibble of tcth is the class (0 for DC, 1 for AC), the low one the table index. The
// default is a single code, the bit 0, for symbol 0: category 0 in a DC table, end of block in an
// AC table.
Bytes dht(std::uint8_t tcth, Bytes counts = {1}, Bytes symbols = {0}) {
  Bytes p = {tcth};
  // Callers list only the shortest lengths and the rest become zero. Counts and symbols are not
  // matched up, so {2} with one symbol makes a truncated table.
  counts.resize(16);
  p.insert(p.end(), counts.begin(), counts.end());
  p.insert(p.end(), symbols.begin(), symbols.end());
  return seg(0xC4, p);
}

Bytes dqt(std::uint8_t pqtq = 0) {
  Bytes p = {pqtq};
  // A high nibble of 1 means two bytes per entry, so the size is 1 + 128 = 129. The fill of 1
  // leaves the first byte alone and gives entries of 1, or of 0x0101 = 257 with two bytes.
  p.resize(1 + 64 * ((pqtq >> 4) + 1), 1);
  return seg(0xDB, p);
}

// comps holds two bytes per component: identifier, then the table indices with DC in the high
// nibble. The defaults describe a sequential scan over all 64 coefficients.
Bytes sos(Bytes comps, int ss = 0, int se = 63, int ahal = 0) {
  Bytes p = {static_cast<std::uint8_t>(comps.size() / 2)};
  p.insert(p.end(), comps.begin(), comps.end());
  p.insert(p.end(), {static_cast<std::uint8_t>(ss), static_cast<std::uint8_t>(se),
                     static_cast<std::uint8_t>(ahal)});
  Bytes out = seg(0xDA, p);
  out.push_back(0x3F);  // DC category 0, end of block, one-bits padding
  return out;
}

// Writes the start marker only. Callers add kEoi where they want an end marker, so a missing one
// can be tested too.
Bytes jpegOf(std::initializer_list<Bytes> parts) {
  Bytes out = {0xFF, 0xD8};
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Component 1, sampled 1 x 1, using quantisation table 0.
const Bytes kGrey = {1, 0x11, 0};
const Bytes kEoi = {0xFF, 0xD9};

TEST(JpegDecoder, MinimalFilesDecode) {
  struct Case {
    const char* name;
    Bytes file;
  };
  // The 2x2 case has data for one block, so it would run dry if the sampling factors were applied
  // to a lone component. The last case puts its tables at DC index 1 and AC index 3, and selector
  // 0x13 must find them there.
  const Case cases[] = {
      {"plain",
       jpegOf({dqt(), sof(0xC0, 8, 8, 8, kGrey), dht(0x00), dht(0x10), sos({1, 0x00}), kEoi})},
      {"one component declared 2x2 is 1x1", jpegOf({dqt(), sof(0xC1, 8, 8, 8, {1, 0x22, 0}),
                                                    dht(0x00), dht(0x10), sos({1, 0x00}), kEoi})},
      {"stray bytes between segments, no EOI", jpegOf({dqt(),
                                                       {0x00, 0x12},
                                                       sof(0xC0, 8, 8, 8, kGrey),
                                                       {0x34},
                                                       dht(0x00),
                                                       dht(0x10),
                                                       {0xFF, 0xFF, 0x01},
                                                       sos({1, 0x00})})},
      {"16-bit quantisation table",
       jpegOf({dqt(0x10), sof(0xC0, 8, 8, 8, kGrey), dht(0x01), dht(0x13), sos({1, 0x13}), kEoi})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image = decodeJpeg(c.file);
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 8);
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
      // All coefficients are zero, so only the level shift of 128 remains in each colour channel,
      // with alpha at 255.
      EXPECT_EQ(image->pixels[i], i % 4 == 3 ? 255 : 128);
    }
  }
}

TEST(JpegDecoder, DamagedHeadersFailWithTheirMessage) {
  const Bytes rgb = {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
  const Bytes tables = jpegOf({dqt(), dht(0x00), dht(0x10)});
  // The shared tables already begin with the start marker, so the parts are appended without
  // another one.
  auto withTables = [&](std::initializer_list<Bytes> parts) {
    Bytes out = tables;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    Bytes file;
    const char* message;
  };
  // Each file should fail for one reason, and some also fix the order of checks: dht(0x77) is
  // itself invalid, yet the unsupported frame before it must be reported. Limits are tested just
  // outside: 16384 x 16385 is one column more than the 2^28 pixels another test gets past this
  // check, and sampling 0x51 has a factor of 5 where 4 is the maximum.
  const Case cases[] = {
      {{0xFF, 0xD8}, "not a JPEG"},
      {{0x89, 'P', 'N', 'G'}, "not a JPEG"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, "truncated header"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x00}, "truncated segment"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0x00}, "truncated segment"},
      {jpegOf({sof(0xC3, 8, 8, 8, kGrey), dht(0x77)}),
       "lossless / hierarchical JPEG is not supported"},
      {jpegOf({sof(0xC5, 8, 8, 8, kGrey)}), "lossless / hierarchical JPEG is not supported"},
      {jpegOf({sof(0xC9, 8, 8, 8, kGrey), dht(0x77)}), "arithmetic coding is not supported"},
      {jpegOf({sof(0xCF, 8, 8, 8, kGrey)}), "arithmetic coding is not supported"},
      {jpegOf({sof(0xC0, 8, 8, 8, kGrey), sof(0xC2, 8, 8, 8, kGrey)}), "more than one frame"},
      {jpegOf({seg(0xC0, {8, 0, 8, 0, 8})}), "truncated frame header"},
      {jpegOf({sof(0xC0, 12, 8, 8, kGrey)}), "only 8-bit precision is supported (got 12)"},
      {jpegOf({sof(0xC0, 8, 0, 8, kGrey)}), "image size missing (DNL is not supported)"},
      {jpegOf({sof(0xC0, 8, 16384, 16385, kGrey)}), "image too large"},
      {jpegOf({sof(0xC0, 8, 8, 8, {1, 0x11, 0, 2, 0x11, 0})}), "unsupported component count 2"},
      {jpegOf({sof(0xC0, 8, 8, 8, {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0, 5, 0x11, 0})}),
       "unsupported component count 5"},
      {jpegOf({seg(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11, 0})}), "truncated frame header"},
      {jpegOf({sof(0xC0, 8, 8, 8, {1, 0x51, 0})}), "bad sampling factors"},
      {jpegOf({sof(0xC0, 8, 8, 8, {1, 0x10, 0})}), "bad sampling factors"},
      {jpegOf({sof(0xC0, 8, 8, 8, {1, 0x11, 4})}), "bad quantization table index"},
      {jpegOf({dht(0x20)}), "bad Huffman table"},
      {jpegOf({dht(0x04)}), "bad Huffman table"},
      {jpegOf({seg(0xC4, {0x00, 1, 0, 0})}), "truncated Huffman table"},
      {jpegOf({dht(0x00, {2}, {0})}), "truncated Huffman table"},
      {jpegOf({dht(0x00, {3}, {0, 1, 2})}), "bad Huffman code lengths"},
      {jpegOf({dqt(0x20)}), "bad quantization table"},
      {jpegOf({dqt(0x04)}), "bad quantization table"},
      {jpegOf({seg(0xDB, {0x00, 1, 2, 3})}), "truncated quantization table"},
      {jpegOf({seg(0xDD, {0})}), "truncated restart interval"},
      {withTables({sos({1, 0x00})}), "scan before frame header"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), seg(0xDA, {})}), "truncated scan header"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), seg(0xDA, {0, 0, 63, 0})}), "bad scan header"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), seg(0xDA, {2, 1, 0, 0, 63, 0})}), "bad scan header"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), sos({9, 0x00})}), "scan names an unknown component"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), sos({1, 0x40})}), "bad Huffman table index"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), sos({1, 0x04})}), "bad Huffman table index"},
      {withTables({sof(0xC2, 8, 8, 8, kGrey), sos({1, 0x00}, 5, 2)}), "bad progressive scan"},
      {withTables({sof(0xC2, 8, 8, 8, kGrey), sos({1, 0x00}, 1, 64)}), "bad progressive scan"},
      {withTables({sof(0xC2, 8, 8, 8, kGrey), sos({1, 0x00}, 0, 0, 14)}), "bad progressive scan"},
      {withTables({sof(0xC2, 8, 8, 8, kGrey), sos({1, 0x00}, 0, 5)}), "bad progressive DC scan"},
      {withTables({sof(0xC2, 8, 8, 8, rgb), sos({1, 0, 2, 0, 3, 0}, 1, 5)}),
       "progressive AC scan with several components"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), sos({1, 0x10})}), "missing DC Huffman table"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), sos({1, 0x01})}), "missing AC Huffman table"},
      {withTables({sof(0xC2, 8, 8, 8, kGrey), sos({1, 0x01}, 1, 5)}), "missing AC Huffman table"},
      {jpegOf({seg(0xE0, {'J', 'F', 'I', 'F', 0}), kEoi}), "no frame header"},
      {withTables({sof(0xC0, 8, 8, 8, kGrey), kEoi}), "no image data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jpegError(c.file), std::string("JPEG: ") + c.message);
  }
  // A DC refinement scan needs no table.
  EXPECT_NO_THROW(
      decodeJpeg(jpegOf({dqt(), sof(0xC2, 8, 8, 8, kGrey), sos({1, 0x33}, 0, 0, 0x10), kEoi})));
}

TEST(JpegDecoder, HugeImagesWithoutTheirDataAreRefusedBeforeDecoding) {
  // A header of a few hundred bytes may declare up to 2^28 pixels of four
  // components: refused before the planes are allocated.
  const Bytes cmyk4x4 = {1, 0x44, 0, 2, 0x44, 0, 3, 0x44, 0, 4, 0x44, 0};
  // The second file is refused although it has no scan at all. The third shows that the limit
  // follows the image size: 4000 x 3000 is 500 * 375 = 187500 blocks, with a single byte of image
  // data behind them.
  for (const Bytes& file :
       {jpegOf({dqt(), sof(0xC0, 8, 16384, 16384, kGrey), dht(0x00), dht(0x10), sos({1, 0x00})}),
        jpegOf({dqt(), sof(0xC2, 8, 16384, 16384, cmyk4x4), dht(0x00), dht(0x10)}),
        jpegOf({dqt(), sof(0xC0, 8, 4000, 3000, kGrey), dht(0x00), dht(0x10), sos({1, 0x00})})}) {
    EXPECT_EQ(jpegError(file), "JPEG: file too short for its image size");
  }
  // A file just long enough for its blocks passes that test, but scans that
  // stop at once would each decode every block from nothing: once more blocks
  // than the frame holds have been decoded past the end of their data, the
  // decoder gives up.
  Bytes file = jpegOf({dqt(), sof(0xC0, 8, 512, 512, kGrey), dht(0x00), dht(0x10)});
  // 512 x 512 is 64 * 64 = 4096 blocks. The comment segment carries no image data but makes the
  // file long enough for the size check.
  Bytes comment = seg(0xFE, Bytes(600, 'x'));
  file.insert(file.end(), comment.begin(), comment.end());
  for (int i = 0; i < 200; ++i) {
    // Built with seg, not sos, because sos would append a data byte. Here the next marker follows
    // at once and the scan is empty.
    Bytes scan = seg(0xDA, {1, 1, 0x00, 0, 63, 0});
    file.insert(file.end(), scan.begin(), scan.end());
  }
  EXPECT_EQ(jpegError(file), "JPEG: image data ends too early");
  // The same header with one scan of zero bits is a file cut short: it decodes.
  Bytes cut = jpegOf({dqt(), sof(0xC0, 8, 512, 512, kGrey), dht(0x00), dht(0x10), comment,
                      seg(0xDA, {1, 1, 0x00, 0, 63, 0})});
  EXPECT_EQ(decodeJpeg(cut)->width, 512);
}

TEST(JpegDecoder, ScansRepeatedBeyondAnyProgressionAreRefused) {
  // Each AC scan is one end-of-band run over all 4096 blocks (symbol r = 12
  // with a 1-bit code, extra bits 0: this block and 4095 more), two bytes that
  // make the decoder visit every block. A progression sends every coefficient
  // bit once, at most 1024 passes over the frame.
  auto file = [](int scans) {
    // The only AC code is the single bit 0, which stands for symbol 0xC0. No DC table is needed,
    // as the scans cover coefficients 1 to 63.
    Bytes out = jpegOf({dqt(), sof(0xC2, 8, 512, 512, kGrey), dht(0x10, {1}, {0xC0})});
    for (int i = 0; i < scans; ++i) {
      Bytes scan = seg(0xDA, {1, 1, 0x00, 1, 63, 0});
      // One zero bit for the code and twelve for the extra bits make 13 zeros; three one-bits pad
      // the second byte to 0x07. The run is 2^12 + 0 = 4096 blocks.
      scan.insert(scan.end(), {0x00, 0x07});
      out.insert(out.end(), scan.begin(), scan.end());
    }
    return out;
  };
  // Tests both sides of the limit: 1024 full passes are accepted and one more is refused.
  EXPECT_EQ(decodeJpeg(file(1024))->width, 512);
  EXPECT_EQ(jpegError(file(1025)), "JPEG: too many scans");
}

}  // namespace
}  // namespace torlen
