// Oracles: ImageMagick convert, cwebp and tiffcp -8 make one file of every
// format and variant; each must reach its own decoder (the same pixels as
// calling that decoder directly) and keep the bytes the project stores.
#include "imaging/image_sniff.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "imaging/bmp/bmp.h"
#include "imaging/gif/gif.h"
#include "imaging/jpeg/jpeg.h"
#include "imaging/png/png.h"
#include "imaging/tiff/tiff.h"
#include "imaging/webp/webp.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::bytesOf;
using test::shellQuote;
using test::valueErrorOf;
using namespace std::string_literals;

// A 40 x 24 RGBA ramp with varying alpha, as a PAM file.
Bytes sourcePam() {
  std::string pam = "P7\nWIDTH 40\nHEIGHT 24\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  Bytes file = bytesOf(pam);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) {
      // The largest values are 234, 230 and 248, so no product wraps in its byte. Alpha is 0 in
      // the first four columns and falls from 255 to 186 down the others.
      file.push_back(static_cast<std::uint8_t>(x * 6));
      file.push_back(static_cast<std::uint8_t>(y * 10));
      file.push_back(static_cast<std::uint8_t>((x + y) * 4));
      file.push_back(static_cast<std::uint8_t>(x < 4 ? 0 : 255 - y * 3));
    }
  }
  return file;
}

struct Sample {
  std::string file;
  ImageFormat format;
};

// The names must match the files that SetUpTestSuite makes, and each format is what sniffing must
// return for that file. The list is built at the first call and shared after that.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> list = {
      {"picture.png", ifPng},    {"picture.jpg", ifJpeg}, {"gif87.gif", ifGif},
      {"gif89.gif", ifGif},      {"lossy.webp", ifWebp},  {"alpha.webp", ifWebp},
      {"lossless.webp", ifWebp}, {"ii.tif", ifTiff},      {"mm.tif", ifTiff},
      {"big.tif", ifTiff},       {"lzw.tif", ifTiff},     {"picture.bmp", ifBmp},
      {"bare.dib", ifDib},
  };
  return list;
}

// The decoder a format must reach, called directly.
ImagePtr decodeDirectly(ImageFormat format, const Bytes& data, const ProgressFn& progress = {}) {
  switch (format) {
    case ifPng:
      return decodePng(data, progress);
    case ifJpeg:
      return decodeJpeg(data, progress);
    case ifGif:
      return decodeGif(data, progress);
    case ifWebp:
      return decodeWebp(data, progress);
    case ifTiff:
      return decodeTiff(data, progress);
    case ifBmp:
      return decodeDib(data, true, progress);
    // A bare DIB shares the return after the switch, which passes false because its data starts
    // without the file header that a BMP file has.
    case ifDib:
      break;
  }
  return decodeDib(data, false, progress);
}

// Makes one directory of sample files for the whole suite. SetUpTestSuite runs the outside tools
// once before the first test, the tests only read the files, and TearDownTestSuite lets the
// directory go after the last one.
class ImageSniff : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    test::writeFile(*dir_ / "source.pam", sourcePam());
    // The steps are joined with && because later ones read earlier output: cwebp needs
    // picture.png, tiffcp needs ii.tif and tail needs picture.bmp. tail -c +15 starts at byte 15
    // and so drops the 14-byte file header.
    test::runOrFail("cd " + shellQuote(dir_->path().string()) +
                    " && convert source.pam picture.png"
                    " && convert source.pam -alpha off -quality 90 picture.jpg"
                    " && convert source.pam -alpha off GIF87:gif87.gif"
                    " && convert source.pam gif89.gif"
                    " && cwebp -quiet -q 80 -noalpha picture.png -o lossy.webp"
                    " && cwebp -quiet -q 80 picture.png -o alpha.webp"
                    " && cwebp -quiet -lossless picture.png -o lossless.webp"
                    " && convert source.pam -compress none -endian LSB ii.tif"
                    " && tiffcp -B ii.tif mm.tif"
                    " && tiffcp -8 ii.tif big.tif"
                    " && convert -size 200x150 xc:orange -compress lzw lzw.tif"
                    " && convert source.pam -alpha off BMP3:picture.bmp"
                    " && tail -c +15 picture.bmp > bare.dib");
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static Bytes sample(const std::string& name) { return test::readFile(*dir_ / name); }

  static std::unique_ptr<test::TempDir> dir_;
};

// Stays null until SetUpTestSuite has run, so sample() works only inside this suite's tests.
std::unique_ptr<test::TempDir> ImageSniff::dir_;

// The suite name differs from the fixture's because GoogleTest does not allow TEST and TEST_F in
// one suite; it also spares this test the sample files.
TEST(ImageSniffSignatures, FirstMatchingSignatureChoosesTheFormat) {
  struct Case {
    std::string bytes;
    ImageFormat format;
  };
  const std::string bm18 = "BM" + std::string(16, '\0');
  // The s suffix keeps the zero bytes: the 4 characters of a TIFF mark would otherwise stop at the
  // zero. ifDib is the answer when nothing matches. BMP needs 18 bytes, and the RIFF row ending in
  // WEB is one byte short of 12. The last row shares only its first four bytes with a real PNG
  // signature, yet must give ifPng.
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n"s, ifPng},
      {"\x89PNG\r\n\x1a"s, ifDib},  // 7 bytes are too few
      {"\xFF\xD8\xFF"s, ifJpeg},
      {"\xFF\xD8"s, ifDib},
      {"GIF87a"s, ifGif},
      {"GIF89a"s, ifGif},
      {"GIF88a"s, ifDib},
      {"GIF89b"s, ifDib},
      {"GIF89"s, ifDib},
      {"RIFF\x10\0\0\0WEBPVP8 "s, ifWebp},
      {"RIFF\x10\0\0\0WAVEfmt "s, ifDib},
      {"RIFF\x10\0\0\0WEB"s, ifDib},
      {"II*\0"s, ifTiff},
      {"II+\0"s, ifTiff},
      {"MM\0*"s, ifTiff},
      {"MM\0+"s, ifTiff},
      {"II*"s, ifDib},
      {"II,\0"s, ifDib},
      {"MI\0*"s, ifDib},
      {bm18, ifBmp},
      {bm18.substr(0, 17), ifDib},
      {""s, ifDib},
      // Signatures are tested in order: a PNG signature wins over what follows.
      {"\x89PNGGIF89a"s, ifPng},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniffImageFormat(bytesOf(c.bytes)), c.format) << testing::PrintToString(c.bytes);
  }
}

TEST_F(ImageSniff, FixturesAreTheVariantsTheyClaim) {
  EXPECT_EQ(sample("gif87.gif")[4], '7');
  EXPECT_EQ(sample("gif89.gif")[4], '9');
  EXPECT_EQ(sample("ii.tif")[0], 'I');
  EXPECT_EQ(sample("mm.tif")[0], 'M');
  // 43 marks BigTIFF where a classic TIFF has 42; it sits at byte 2 because the file is
  // little-endian.
  EXPECT_EQ(sample("big.tif")[2], 43);
  // The chunk name follows RIFF, a 4-byte size and WEBP, hence offset 12. The vector from sample()
  // is a temporary that lives to the end of the full expression, long enough for the string to
  // copy its 4 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sample("lossy.webp")[12]), 4), "VP8 ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sample("alpha.webp")[12]), 4), "VP8X");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sample("lossless.webp")[12]), 4), "VP8L");
}

TEST_F(ImageSniff, EveryFormatReachesItsDecoder) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.file);
    const Bytes data = sample(s.file);
    EXPECT_EQ(sniffImageFormat(data), s.format);
    ImagePtr direct = decodeDirectly(s.format, data);
    ImagePtr image = decodeImage(data);
    EXPECT_EQ(image->width, s.file == "lzw.tif" ? 200 : 40);
    EXPECT_EQ(image->height, direct->height);
    EXPECT_EQ(image->channels, direct->channels);
    EXPECT_EQ(image->pixels, direct->pixels);
    EXPECT_EQ(loadImageFile(*dir_ / s.file)->pixels, direct->pixels);
  }
}

TEST_F(ImageSniff, BitmapsKeepTheBytesTheProjectStores) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.file);
    const Bytes data = sample(s.file);
    ImagePtr direct = decodeDirectly(s.format, data);
    BitmapPtr bitmap = decodeBitmap(data);
    EXPECT_EQ(bitmap->width, direct->width);
    EXPECT_EQ(bitmap->pixels, imageToRgba(*direct));
    // Among the TIFF samples only lzw.tif keeps its own bytes. The other TIFFs, the BMP and the
    // bare DIB are stored as a PNG that must decode to the same pixels.
    bool storesFile = s.format == ifPng || s.format == ifJpeg || s.format == ifGif ||
                      s.format == ifWebp || s.file == "lzw.tif";
    if (storesFile) {
      EXPECT_EQ(bitmap->fileBytes, data);
    } else {
      // A PNG of the pixels, made with the Sub filter.
      ASSERT_EQ(sniffImageFormat(bitmap->fileBytes), ifPng);
      EXPECT_EQ(decodePng(bitmap->fileBytes)->pixels, bitmap->pixels);
    }
    EXPECT_EQ(loadBitmapFile(*dir_ / s.file)->fileBytes, bitmap->fileBytes);
  }
}

TEST_F(ImageSniff, ProgressIsTheDecodersThenComplete) {
  using Reports = std::vector<std::pair<std::int64_t, std::int64_t>>;
  for (const char* file : {"picture.png", "picture.jpg", "gif89.gif", "lossless.webp", "big.tif"}) {
    SCOPED_TRACE(file);
    const Bytes data = sample(file);
    Reports direct, viaBitmap;
    decodeDirectly(sniffImageFormat(data), data,
                   [&](std::int64_t d, std::int64_t t) { direct.emplace_back(d, t); });
    decodeBitmap(data, [&](std::int64_t d, std::int64_t t) { viaBitmap.emplace_back(d, t); });
    // Decoding to a bitmap must pass on the decoder's own reports unchanged and add one last
    // report of 1000 of 1000.
    direct.emplace_back(1000, 1000);
    EXPECT_EQ(viaBitmap, direct);
  }
  // The BMP decoder's reports fill the first 300 thousandths; the PNG made
  // of its pixels the rest.
  Reports bmp;
  decodeBitmap(sample("picture.bmp"),
               [&](std::int64_t d, std::int64_t t) { bmp.emplace_back(d, t); });
  // The lines below index from the end with unsigned sizes, so a list that is too short must stop
  // the test here.
  ASSERT_GE(bmp.size(), 3u);
  EXPECT_EQ(bmp[bmp.size() - 2], std::make_pair(std::int64_t{300}, std::int64_t{1000}));
  EXPECT_EQ(bmp.back(), std::make_pair(std::int64_t{1000}, std::int64_t{1000}));
  for (std::size_t i = 0; i + 2 < bmp.size(); ++i) {
    EXPECT_LE(bmp[i].first, 300);
    EXPECT_EQ(bmp[i].second, 1000);
  }

  // A cancelled import: the callback's error stops decoding and passes on.
  struct Cancelled {};
  // Cancelled has no base class, so a handler for std::exception would not catch it; it must
  // arrive as the type thrown.
  EXPECT_THROW(
      decodeBitmap(sample("picture.png"), [](std::int64_t, std::int64_t) { throw Cancelled{}; }),
      Cancelled);
}

TEST(ImageSniffSignatures, UnrecognisedDataGetsTheBmpDecodersError) {
  // None of these strings has a signature that sniffing accepts, so each goes to the headerless
  // DIB decoder, whose message is the reference. The first check makes sure there is an error to
  // compare.
  for (const std::string& bytes : {""s, "RIFF\x10\0\0\0WAVEfmt "s, "GIF88a and more"s, "\x89PN"s}) {
    const std::string message = valueErrorOf([&] { decodeDib(bytesOf(bytes), false); });
    EXPECT_NE(message, "no error");
    EXPECT_EQ(valueErrorOf([&] { decodeImage(bytesOf(bytes)); }), message);
    EXPECT_EQ(valueErrorOf([&] { decodeBitmap(bytesOf(bytes)); }), message);
  }
}

// The error must come from reading the file, before there are bytes to sniff.
TEST_F(ImageSniff, UnreadableFilesRaiseTheIoError) {
  EXPECT_THROW(loadImageFile(*dir_ / "missing.png"), IOError);
  EXPECT_THROW(loadBitmapFile(*dir_ / "missing.png"), IOError);
}

}  // namespace
}  // namespace torlen
