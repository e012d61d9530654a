// The entropy layer of the JPEG decoder: Huffman tables, the bit reader, the
// block steps and the inverse DCT.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "base/bytes.h"
#include "imaging/jpeg/jpeg_bitreader.h"
#include "imaging/jpeg/jpeg_blocks.h"
#include "imaging/jpeg/jpeg_huffman.h"
#include "imaging/jpeg/jpeg_idct.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Entropy-coded bytes from codes: pads the last byte with one-bits and stuffs
// a zero after every 0xFF.
struct BitWriter {
  std::vector<bool> bits;
  void put(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
  }
  Bytes bytes() const {
    Bytes out;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
      int b = 0;
      for (std::size_t j = i; j < i + 8; ++j) b = b * 2 + (j < bits.size() ? bits[j] : 1);
      out.push_back(static_cast<std::uint8_t>(b));
      if (b == 0xFF) out.push_back(0);
    }
    return out;
  }
};

JpegHuffTable table(std::array<std::uint8_t, 16> counts, const Bytes& symbols) {
  return buildJpegHuffTable(std::span<const std::uint8_t, 16>(counts), symbols);
}

JpegBitReader readerOf(const Bytes& data) {
  JpegBitReader r;
  r.data = data;
  return r;
}

TEST(JpegEntropy, OneCodePerLengthDecodesThroughLookupAndBounds) {
  // Lengths 1..16 give the codes 0, 10, 110, ... and 1111111111111110; the
  // all-ones 16-bit prefix matches nothing.
  Bytes symbols;
  for (int i = 1; i <= 16; ++i) symbols.push_back(static_cast<std::uint8_t>(i * 10));
  JpegHuffTable t = table({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, symbols);
  BitWriter w;
  const int lengths[] = {3, 9, 10, 16, 1, 12, 2, 16};
  for (int len : lengths) w.put(((1u << len) - 1) & ~1u, len);
  w.put(0xFFFF, 16);
  Bytes data = w.bytes();
  JpegBitReader r = readerOf(data);
  for (int len : lengths) EXPECT_EQ(decodeHuffSymbol(r, t), len * 10);
  EXPECT_EQ(test::valueErrorOf([&] { decodeHuffSymbol(r, t); }), "JPEG: bad Huffman code");
}

TEST(JpegEntropy, OverSubscribedLengthsFail) {
  EXPECT_EQ(test::valueErrorOf([] { table({3}, {1, 2, 3}); }), "JPEG: bad Huffman code lengths");
  EXPECT_EQ(test::valueErrorOf([] {
              table({1, 2, 2}, {1, 2, 3, 4, 5});
            }),
            "JPEG: bad Huffman code lengths");
  EXPECT_NO_THROW(table({0, 4}, {1, 2, 3, 4}));  // all-ones code 11 accepted
}

TEST(JpegEntropy, SixteenBitCodesBeyondTheLastOneFail) {
  // 253 codes of 9 bits, then two of 16 bits; the prefix after them matches
  // nothing.
  std::array<std::uint8_t, 16> counts{};
  counts[8] = 253;
  counts[15] = 2;
  Bytes symbols(255);
  for (std::size_t i = 0; i < symbols.size(); ++i) symbols[i] = static_cast<std::uint8_t>(i);
  symbols[253] = 0xAA;
  symbols[254] = 0xBB;
  JpegHuffTable t = table(counts, symbols);
  BitWriter w;
  w.put(252, 9);               // last 9-bit code
  w.put(253u << 7, 16);        // first 16-bit code
  w.put((253u << 7) + 1, 16);  // second
  w.put((253u << 7) + 2, 16);  // beyond
  Bytes data = w.bytes();
  JpegBitReader r = readerOf(data);
  EXPECT_EQ(decodeHuffSymbol(r, t), 252);
  EXPECT_EQ(decodeHuffSymbol(r, t), 0xAA);
  EXPECT_EQ(decodeHuffSymbol(r, t), 0xBB);
  EXPECT_EQ(test::valueErrorOf([&] { decodeHuffSymbol(r, t); }), "JPEG: bad Huffman code");
}

TEST(JpegEntropy, StuffedBytesMarkersAndTheEndReadAsTheyShould) {
  Bytes stuffed = {0xFF, 0x00, 0xAB};
  JpegBitReader r = readerOf(stuffed);
  EXPECT_EQ(getBits(r, 8), 0xFF);
  EXPECT_EQ(getBits(r, 8), 0xAB);
  EXPECT_EQ(getBits(r, 16), 0);  // past the end: zero bits
  EXPECT_EQ(r.marker, -1);
  EXPECT_TRUE(jpegDataExhausted(r));

  Bytes marked = {0x12, 0xFF, 0xFF, 0xD0, 0x34};
  r = readerOf(marked);
  EXPECT_EQ(getBits(r, 8), 0x12);
  EXPECT_FALSE(jpegDataExhausted(r));
  EXPECT_EQ(r.marker, 0xD0);
  EXPECT_EQ(r.position, 2);
  EXPECT_EQ(getBits(r, 16), 0);
  EXPECT_TRUE(jpegDataExhausted(r));
  processRestart(r);
  EXPECT_EQ(r.marker, 0);
  EXPECT_EQ(getBits(r, 8), 0x34);
}

TEST(JpegEntropy, RestartScansForwardToTheNextRestartMarker) {
  Bytes data = {0x11, 0x22, 0xFF, 0x00, 0xFF, 0xD9, 0x33, 0xFF, 0xD5, 0x44};
  JpegBitReader r = readerOf(data);
  processRestart(r);
  EXPECT_EQ(r.marker, 0);
  EXPECT_EQ(getBits(r, 8), 0x44);
  // Another pending marker stays: the rest reads as zero bits.
  Bytes eoi = {0x55, 0xFF, 0xD9, 0xFF, 0xD1, 0x66};
  r = readerOf(eoi);
  EXPECT_EQ(getBits(r, 8), 0x55);
  processRestart(r);
  EXPECT_EQ(r.marker, 0xD9);
  EXPECT_EQ(getBits(r, 8), 0);
}

// DC categories 0..11 as 4-bit codes; AC symbols 00 (end of block), F0 (16
// zeros), E1 (14 zeros then a 1-bit value) and 01 as 2-bit codes.
JpegHuffTable dcTable() { return table({0, 0, 0, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); }
JpegHuffTable acTable() { return table({0, 4}, {0x00, 0xF0, 0xE1, 0x01}); }

TEST(JpegEntropy, DcOnlyBlocksAreFlatAndMatchTheFullTransform) {
  std::int32_t quant[64];
  std::fill(std::begin(quant), std::end(quant), 1);
  quant[0] = 7;
  struct Case {
    int category, bits;  // DC difference as coded
    int pixel;
  };
  const Case cases[] = {{0, 0, 128}, {3, 5, 132}, {3, 2, 124}, {11, 0, 0}, {11, 2047, 255}};
  for (const Case& c : cases) {
    BitWriter w;
    w.put(static_cast<std::uint32_t>(c.category), 4);
    w.put(static_cast<std::uint32_t>(c.bits), c.category);
    w.put(0, 2);  // end of block
    Bytes data = w.bytes();
    JpegBitReader r = readerOf(data);
    std::int64_t predictor = 0;
    std::uint8_t out[8 * 10] = {};
    decodeBlockBaseline(r, predictor, dcTable(), acTable(), quant, out, 10);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) EXPECT_EQ(out[y * 10 + x], x < 8 ? c.pixel : 0);
    }
  }
  for (int v = -1100; v <= 1100; v += 37) {
    std::int32_t block[64] = {v};
    std::uint8_t full[64];
    idctBlock(block, full, 8);
    int flat = std::clamp(((v + 4) >> 3) + 128, 0, 255);
    for (auto p : full) ASSERT_EQ(p, flat) << v;
  }
}

TEST(JpegEntropy, CoefficientAtPositionSixtyThreeEndsTheBlock) {
  std::int32_t quant[64];
  std::fill(std::begin(quant), std::end(quant), 255);
  BitWriter w;
  w.put(0, 4);                              // DC 0
  for (int i = 0; i < 3; ++i) w.put(1, 2);  // 16 zeros, three times: k = 49
  w.put(2, 2);                              // 14 zeros and a value at 63
  w.put(1, 1);                              // +1
  w.put(0xA5, 8);                           // next data, no end of block before it
  Bytes data = w.bytes();
  JpegBitReader r = readerOf(data);
  std::int64_t predictor = 0;
  std::uint8_t out[64];
  decodeBlockBaseline(r, predictor, dcTable(), acTable(), quant, out, 8);
  EXPECT_EQ(getBits(r, 8), 0xA5);
  std::int32_t block[64] = {};
  block[63] = 255;
  std::uint8_t expected[64];
  idctBlock(block, expected, 8);
  EXPECT_TRUE(std::equal(out, out + 64, expected));
  EXPECT_NE(out[0], out[1]);  // a checkerboard, not a flat block
}

TEST(JpegEntropy, ProgressiveEndOfBandRunCountsThisBlockAndMore) {
  // r = 3 with extra bits 101: 2^3 - 1 + 5 = 12 further blocks.
  JpegHuffTable ac = table({1}, {0x30});
  BitWriter w;
  w.put(0, 1);
  w.put(5, 3);
  Bytes data = w.bytes();
  JpegBitReader r = readerOf(data);
  std::int16_t coefficients[64] = {};
  std::int64_t eobrun = 0;
  decodeAcFirst(r, ac, coefficients, 1, 63, 0, eobrun);
  EXPECT_EQ(eobrun, 12);
}

TEST(JpegEntropy, InverseTransformIsWithinOneLevelOfTheExactOne) {
  // Oracle: the inverse DCT of ITU-T T.81 A.3.3 in double precision.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> dc(-1000, 1000), ac(-200, 200), sparse(0, 3);
  int worst = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::int32_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = i == 0 ? dc(rng) : (sparse(rng) == 0 ? ac(rng) : 0);
    std::uint8_t out[64];
    idctBlock(block, out, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double s = 0;
        for (int v = 0; v < 8; ++v) {
          for (int u = 0; u < 8; ++u) {
            double cu = u == 0 ? std::numbers::sqrt2 / 2 : 1,
                   cv = v == 0 ? std::numbers::sqrt2 / 2 : 1;
            s += cu * cv * block[v * 8 + u] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                 std::cos((2 * y + 1) * v * std::numbers::pi / 16);
          }
        }
        int exact = std::clamp(static_cast<int>(std::lround(s / 4 + 128)), 0, 255);
        worst = std::max(worst, std::abs(exact - out[y * 8 + x]));
      }
    }
  }
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace torlen
