#include "imaging/webp/vp8l.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "imaging/webp/vp8l_prefix.h"
#include "imaging/webp/webp.h"
#include "imaging/webp/webp_oracle.h"
#include "support/error_text.h"

namespace torlen {
namespace {

using test::Rgba;

// Writes a lossless bitstream least significant bit first.
class LosslessBitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used_);
      used_ = (used_ + 1) & 7;
    }
  }
  // A one-symbol code: zero bits per symbol.
  void single(int symbol) {
    bits(1, 1);  // simple code
    bits(0, 1);  // one symbol
    bits(1, 1);  // of 8 bits
    bits(static_cast<std::uint32_t>(symbol), 8);
  }
  // The start of a normal code: the lengths of code-length symbols 17, 18,
  // 0 and 1 (the first four of the stored order), 3 bits each.
  void normalCode(int of17, int of18, int of0, int of1) {
    bits(0, 1);
    bits(0, 4);
    for (const int length : {of17, of18, of0, of1}) bits(static_cast<std::uint32_t>(length), 3);
  }
  // A normal code in which symbols a < b have length 1: a is bit 0, b bit 1.
  void pair(int alphabetSize, int a, int b) {
    normalCode(0, 0, 1, 1);
    bits(0, 1);  // a length for every symbol
    for (int s = 0; s < alphabetSize; ++s) bits(s == a || s == b ? 1 : 0, 1);
  }
  // A VP8L chunk payload: signature and header of a w x h picture first.
  Bytes payload(int w, int h) const {
    const std::uint32_t header =
        static_cast<std::uint32_t>(w - 1) | (static_cast<std::uint32_t>(h - 1) << 14);
    Bytes out = {0x2F, static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8),
                 static_cast<std::uint8_t>(header >> 16), static_cast<std::uint8_t>(header >> 24)};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 0;
};

Bytes argbBytes(std::initializer_list<std::uint32_t> argb) {
  Bytes out;
  for (const std::uint32_t p : argb) {
    out.insert(out.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                           static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
  }
  return out;
}

std::string errorOf(const Bytes& payload) {
  return test::valueErrorOf([&] { decodeVp8l(payload, {}, 0, 1000, 0, 0); });
}

Bytes decodePixels(const Bytes& payload) { return decodeVp8l(payload, {}, 0, 1000, 0, 0)->pixels; }

// Oracle: cwebp encodes at every effort level, method and quality; libwebp's
// decoder and ours must agree byte for byte. Each picture meets a rotating
// share of the settings, and the slowest efforts (-z 9, -m 6) only small
// pictures.
TEST(Vp8lLibwebp, DecodesEveryEncoderSettingLikeLibwebp) {
  // Photos (predictor and colour transforms), palettes of 2, 4, 16 and 256
  // colours (pixel bundling), odd sizes.
  const std::vector<Rgba> pictures = {
      test::makePhoto(37, 23, 1, false), test::makePhoto(64, 48, 2, true),
      test::makePalette(37, 23, 2, 3),   test::makePalette(64, 48, 4, 4),
      test::makePalette(37, 23, 16, 5),  test::makePalette(64, 48, 256, 6),
      test::makePhoto(1, 1, 7, true),    test::makePhoto(1, 17, 8, true),
      test::makePalette(19, 3, 3, 9),
  };
  std::vector<std::string> settings;
  for (int z = 0; z <= 9; ++z) settings.push_back("-lossless -z " + std::to_string(z));
  for (int m = 0; m <= 6; ++m) {
    for (const int q : {0, 50, 100}) {
      settings.push_back("-lossless -m " + std::to_string(m) + " -q " + std::to_string(q));
    }
  }
  settings.push_back("-lossless -exact -z 6");
  const std::size_t share = 3;
  std::vector<test::CwebpJob> jobs;
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    for (std::size_t s = p % share; s < settings.size(); s += share) {
      const bool slow = settings[s].find("-z 9") != std::string::npos ||
                        settings[s].find("-m 6") != std::string::npos;
      if (slow && pictures[p].width * pictures[p].height > 37 * 23) continue;
      jobs.push_back({&pictures[p], settings[s]});
    }
  }
  const std::vector<Bytes> files = test::cwebpAll(jobs);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    SCOPED_TRACE(jobs[j].options + " of picture " + std::to_string(jobs[j].picture->width) + "x" +
                 std::to_string(jobs[j].picture->height));
    const Rgba expected = test::decodeWithLibwebp(files[j]);
    const ImagePtr image = decodeWebp(files[j]);
    ASSERT_EQ(image->width, expected.width);
    ASSERT_EQ(image->height, expected.height);
    ASSERT_EQ(image->channels, 4);
    ASSERT_EQ(image->pixels, expected.pixels);
  }
  // With -exact, even the colour under transparent pixels survives.
  const Rgba alpha = test::makePhoto(37, 23, 10, true);
  EXPECT_EQ(decodeWebp(test::cwebp(alpha, "-lossless -exact"))->pixels, alpha.pixels);
}

TEST(Vp8lStream, DecodesHandMadeStreams) {
  struct Case {
    const char* name;
    int width;
    int height;
    void (*write)(LosslessBitWriter&);
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"1x1 at zero bits per pixel", 1, 1,
       [](LosslessBitWriter& b) {
         b.bits(0, 1);  // no transform
         b.bits(0, 1);  // no colour cache
         b.bits(0, 1);  // no meta image
         // Green, red, blue, alpha and distance codes.
         for (const int s : {0x40, 0x30, 0x20, 0x10, 0}) b.single(s);
       },
       argbBytes({0x10304020})},
      {"simple code naming one symbol twice", 2, 1,
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.bits(1, 1);  // simple code of two symbols, both 0x77
         b.bits(1, 1);
         b.bits(1, 1);
         b.bits(0x77, 8);
         b.bits(0x77, 8);
         for (const int s : {1, 2, 0xFF, 0}) b.single(s);
       },
       argbBytes({0xFF017702, 0xFF017702})},
      {"backward reference of distance 1 and length 5", 6, 1,
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.pair(280, 0x55, 256 + 4);  // literal green 0x55 or length prefix 4
         for (const int s : {0x11, 0x22, 0xFF}) b.single(s);
         b.single(1);   // distance prefix 1: distance code 2, the pixel to the left
         b.bits(0, 1);  // literal
         b.bits(1, 1);  // length prefix 4 ...
         b.bits(0, 1);  // ... with extra bit 0: length 5
       },
       argbBytes({0xFF115522, 0xFF115522, 0xFF115522, 0xFF115522, 0xFF115522, 0xFF115522})},
      {"distance code 1 is the pixel above", 2, 2,
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.pair(280, 0x10, 256 + 1);  // literal or length 2
         b.pair(256, 0x00, 0x01);     // red 0 or 1
         b.single(0);
         b.single(0xFF);
         b.single(0);  // distance code 1
         b.bits(0, 1);
         b.bits(0, 1);  // (0, 0x10, 0)
         b.bits(0, 1);
         b.bits(1, 1);  // (1, 0x10, 0)
         b.bits(1, 1);  // copy the row above
       },
       argbBytes({0xFF001000, 0xFF011000, 0xFF001000, 0xFF011000})},
      {"distance of a near code below 1 becomes 1 in a narrow image", 1, 3,
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.pair(280, 0x33, 256 + 1);
         for (const int s : {0, 0, 0xFF}) b.single(s);
         b.single(3);  // distance code 4 = (-1, 1): 1 x 1 - 1 = 0, so 1
         b.bits(0, 1);
         b.bits(1, 1);
       },
       argbBytes({0xFF003300, 0xFF003300, 0xFF003300})},
      {"colour cache hit", 2, 1,
       [](LosslessBitWriter& b) {
         b.bits(0, 1);
         b.bits(1, 1);  // colour cache of 2 bits
         b.bits(2, 4);
         b.bits(0, 1);
         // 0x80 + 0xFF000000 hashes to slot ((0x1E35A7BD * 0xFF008000) >> 30).
         const std::uint32_t slot = (0x1E35A7BDu * 0xFF008000u) >> 30;
         b.pair(284, 0x80, 280 + static_cast<int>(slot));
         for (const int s : {0, 0, 0xFF, 0}) b.single(s);
         b.bits(0, 1);
         b.bits(1, 1);
       },
       argbBytes({0xFF008000, 0xFF008000})},
      {"palette of 3 colours: index 3 is transparent black", 5, 1,
       [](LosslessBitWriter& b) {
         b.bits(1, 1);  // transform: colour indexing of 3 colours
         b.bits(3, 2);
         b.bits(2, 8);
         // Colour table image 3 x 1: deltas 0xFF102030 then twice 0x00010101.
         b.bits(0, 1);
         b.pair(280, 0x01, 0x20);
         b.pair(256, 0x01, 0x10);
         b.pair(256, 0x01, 0x30);
         b.pair(256, 0x00, 0xFF);
         b.single(0);
         for (int i = 0; i < 3; ++i) b.bits(i == 0 ? 0b1111 : 0, 4);
         b.bits(0, 1);  // no more transforms
         // Main image: 5 pixels packed 4 per word (2 bits each) into 2 words.
         b.bits(0, 2);
         b.pair(280, 0b11100100, 0b00000011);  // indices 0 1 2 3, then 3
         for (const int s : {0, 0, 0}) b.single(s);
         b.single(0);
         b.bits(1, 1);
         b.bits(0, 1);
       },
       argbBytes({0xFF102030, 0xFF112131, 0xFF122232, 0x00000000, 0x00000000})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LosslessBitWriter b;
    c.write(b);
    EXPECT_EQ(decodePixels(b.payload(c.width, c.height)), c.expected);
  }
}

// More than 1000 groups: only the one the meta image names is kept, and it is
// still found after the others have been read and dropped.
TEST(Vp8lStream, KeepsOnlyNamedGroupsOfManyDeclared) {
  LosslessBitWriter b;
  b.bits(0, 2);  // no transform, no cache
  b.bits(1, 1);  // meta image of 2^2 tiles: 1 x 1 naming group 1500
  b.bits(0, 3);
  b.bits(0, 1);
  for (const int s : {1500 & 0xFF, 1500 >> 8, 0, 0, 0}) b.single(s);
  for (int g = 0; g <= 1500; ++g) {
    for (const int s : {g & 0xFF, 0x11, 0x22, 0xFF, 0}) b.single(s);
  }
  EXPECT_EQ(decodePixels(b.payload(1, 1)), argbBytes({0xFF11DC22}));
}

TEST(Vp8lStream, RefusesDamagedStreams) {
  struct Case {
    const char* name;
    void (*write)(LosslessBitWriter&);
    const char* message;
  };
  const std::vector<Case> cases = {
      {"two colour-indexing transforms",
       [](LosslessBitWriter& b) {
         for (int i = 0; i < 2; ++i) {
           b.bits(1, 1);
           b.bits(3, 2);
           b.bits(0, 8);  // one colour
           b.bits(0, 1);
           for (int c = 0; c < 5; ++c) b.single(0);
         }
       },
       "WebP: repeated VP8L transform"},
      {"cache bits 12",
       [](LosslessBitWriter& b) {
         b.bits(0, 1);
         b.bits(1, 1);
         b.bits(12, 4);
       },
       "WebP: bad VP8L colour cache size"},
      {"cache bits 0",
       [](LosslessBitWriter& b) {
         b.bits(0, 1);
         b.bits(1, 1);
         b.bits(0, 4);
       },
       "WebP: bad VP8L colour cache size"},
      {"reference before the first pixel",
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.pair(280, 0x55, 256);
         for (const int s : {0, 0, 0, 0}) b.single(s);
         b.bits(1, 1);  // copy before any pixel
       },
       "WebP: bad VP8L backward reference"},
      {"reference past the last pixel",
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.pair(280, 0x55, 256 + 5);  // length 7 or 8 of an 8-pixel image
         for (const int s : {0, 0, 0, 1}) b.single(s);
         b.bits(0, 1);
         b.bits(1, 1);
         b.bits(1, 1);  // length 8 after one pixel
       },
       "WebP: bad VP8L backward reference"},
      {"repeat past the alphabet",
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.normalCode(1, 1, 0, 0);
         b.bits(0, 1);
         b.bits(1, 1);    // symbol 18: zeros ...
         b.bits(127, 7);  // 138 of them
         b.bits(1, 1);
         b.bits(127, 7);
         b.bits(1, 1);
         b.bits(127, 7);  // 414 > 280
       },
       "WebP: bad code lengths"},
      {"more length symbols than the alphabet",
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.normalCode(0, 0, 1, 1);
         b.bits(1, 1);     // a count of length symbols in
         b.bits(7, 3);     // 16 bits:
         b.bits(300, 16);  // 302 > 280
       },
       "WebP: bad code lengths"},
      {"all code lengths zero",
       [](LosslessBitWriter& b) {
         b.bits(0, 3);
         b.normalCode(0, 0, 1, 1);
         b.bits(0, 1);
         for (int s = 0; s < 280; ++s) b.bits(0, 1);
       },
       "WebP: empty prefix code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LosslessBitWriter b;
    c.write(b);
    b.bits(0, 32);
    const std::string message = errorOf(b.payload(8, 1));
    EXPECT_EQ(message, c.message);
  }
}

TEST(Vp8lStream, BuildsTablesOnlyFromSoundCodes) {
  struct Case {
    std::vector<std::uint8_t> lengths;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{16, 1}, "WebP: bad code length"},
      {{0, 0, 0}, "WebP: empty prefix code"},
      {{1, 1, 1}, "WebP: bad prefix code"},
      {{2, 2, 2, 2, 2}, "WebP: bad prefix code"},
      {{1, 2}, "WebP: incomplete prefix code"},
      {{0, 3, 0}, "no error"},  // one symbol: zero bits
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}, "no error"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> tables;
    EXPECT_EQ(test::valueErrorOf([&] { buildPrefixTable(c.lengths, kPrefixRootBits, tables); }),
              c.message);
  }
}

TEST(Vp8lStream, ChecksHeaderAndSize) {
  LosslessBitWriter b;
  b.bits(0, 3);
  for (const int s : {0, 0, 0, 0, 0}) b.single(s);
  Bytes good = b.payload(3, 2);
  EXPECT_EQ(decodePixels(good).size(), 3u * 2u * 4u);

  EXPECT_EQ(errorOf({0x2F, 0, 0, 0}), "WebP: bad VP8L signature");
  Bytes wrongSignature = good;
  wrongSignature[0] = 0x2E;
  EXPECT_EQ(errorOf(wrongSignature), "WebP: bad VP8L signature");
  Bytes version1 = good;
  version1[4] |= 0x20;
  EXPECT_EQ(errorOf(version1), "WebP: bad VP8L version");
  EXPECT_THROW(decodeVp8l(good, {}, 0, 1000, 3, 3), ValueError);
  EXPECT_EQ(test::valueErrorOf([&] { decodeVp8l(good, {}, 0, 1000, 2, 2); }),
            "WebP: VP8L image size does not match the container");
  EXPECT_NO_THROW(decodeVp8l(good, {}, 0, 1000, 3, 2));
  // Sizes beyond the pixel limit are refused before anything is allocated.
  EXPECT_THROW(decodeVp8lPixels(b.bytes(), 16385, 16384, {}, 0, 1000), ValueError);
}

// Oracle: libwebp. Every cut of a real file fails cleanly, and cuts inside
// the pixel data say so; flipped bytes decode or fail, never crash.
TEST(Vp8lLibwebp, RefusesCutAndDamagedFiles) {
  const Bytes file = test::cwebp(test::makePhoto(37, 23, 11, true), "-lossless");
  const Bytes payload = test::chunkPayload(file, "VP8L");
  const std::size_t step = std::max<std::size_t>(1, payload.size() / 300);
  for (std::size_t cut = 0; cut < payload.size(); cut += cut < 64 ? 1 : step) {
    const std::string message =
        errorOf(Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_EQ(message.rfind("WebP: ", 0), 0u) << "cut at " << cut << ": " << message;
    if (cut > payload.size() * 3 / 4) {
      ASSERT_EQ(message, "WebP: truncated VP8L data");
    }
  }
  test::Lcg rng(5);
  for (int i = 0; i < 300; ++i) {
    Bytes damaged = payload;
    damaged[5 + rng.next() % (damaged.size() - 5)] ^=
        static_cast<std::uint8_t>(1 + rng.next() % 255);
    const std::string message = errorOf(damaged);
    ASSERT_TRUE(message == "no error" || message.rfind("WebP: ", 0) == 0) << message;
  }
}

TEST(Vp8lStream, ReportsProgressEvery64Rows) {
  LosslessBitWriter b;
  b.bits(0, 3);
  for (const int s : {0, 0, 0, 0, 0}) b.single(s);
  const Bytes payload = b.payload(1, 200);
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  const ProgressFn progress = [&](std::int64_t done, std::int64_t total) {
    reports.emplace_back(done, total);
  };
  decodeVp8l(payload, progress, 100, 600, 0, 0);
  // The pixels cover 9/10 of the range: 100 + 450 * row / 200.
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {244, 1000}, {388, 1000}, {532, 1000}, {600, 1000}};
  EXPECT_EQ(reports, expected);

  const ProgressFn stop = [](std::int64_t done, std::int64_t) {
    if (done > 0) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(decodeVp8l(payload, stop, 0, 1000, 0, 0), std::runtime_error);
}

}  // namespace
}  // namespace torlen
