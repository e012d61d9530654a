#pragma once

// The lowest layer of the JPEG decoder: Huffman tables, the reader of
// entropy-coded data, the per-block steps of sequential and progressive scans
// and the integer inverse DCT.

#include <cstdint>
#include <span>
#include <string>

namespace torlen {

// Raises ValueError "JPEG: " + text; every failure of the JPEG decoder goes
// through here.
[[noreturn]] void jpegFail(const std::string& text);

// Zig-zag position -> natural (row-major) index, ITU-T T.81 figure A.6. The 16
// trailing entries hold 63 so that k + r up to 79 stays inside the table.
inline constexpr std::uint8_t JPEG_ZIGZAG[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

struct JpegHuffTable {
  // Indexed by the next 9 bits: (code length << 8) | symbol for codes of up to
  // 9 bits, 0 where a longer code begins.
  std::uint16_t lookup[512];
  // maxcode[L], L = 1..17: first code after those of length L, left-justified
  // to 16 bits (exclusive bound); maxcode[17] is the largest value.
  std::int64_t maxcode[18];
  // delta[L]: symbols with shorter codes minus the first code of length L.
  std::int64_t delta[18];
  std::uint8_t symbols[256];
  std::int64_t count;
  bool defined;
};

// counts: codes of lengths 1..16; symbols: their values in order (the caller
// supplies sum(counts) <= 256 of them). Raises on over-subscribed lengths.
JpegHuffTable buildJpegHuffTable(std::span<const std::uint8_t, 16> counts,
                                 std::span<const std::uint8_t> symbols);

struct JpegBitReader {
  std::span<const std::uint8_t> data;  // the whole file, borrowed
  std::int64_t position = 0;           // next byte to read
  std::uint64_t buffer = 0;            // unread bits, next bit at the top
  std::int64_t bits = 0;               // valid bits in buffer
  std::int64_t marker = 0;             // 0 none, -1 data ended, else the marker byte
  // Zero bytes appended since the buffer was last emptied because a marker or
  // the end stopped reading; more than `bits` / 8 of them means the scan has
  // consumed bits the data does not hold.
  std::int64_t padBytes = 0;
};

// Tops the buffer up to more than 56 bits; bytes past a marker or the end of
// the data read as zero.
void fillBits(JpegBitReader& r);

// True once the reader has handed out bits that are not in the data.
inline bool jpegDataExhausted(const JpegBitReader& r) {
  return r.marker != 0 && r.padBytes * 8 > r.bits;
}

inline std::int64_t getBits(JpegBitReader& r, int n) {
  if (n == 0) return 0;
  if (r.bits < n) fillBits(r);
  auto v = static_cast<std::int64_t>(r.buffer >> (64 - n));
  r.buffer <<= n;
  r.bits -= n;
  return v;
}

inline std::int64_t getBit(JpegBitReader& r) {
  if (r.bits < 1) fillBits(r);
  auto v = static_cast<std::int64_t>(r.buffer >> 63);
  r.buffer <<= 1;
  r.bits -= 1;
  return v;
}

// Sign extension of an n-bit magnitude category value.
inline std::int64_t extendBits(std::int64_t v, int n) {
  return n == 0 ? 0 : (v < (std::int64_t{1} << (n - 1)) ? v - (std::int64_t{1} << n) + 1 : v);
}

// Decodes a symbol whose code is longer than 9 bits (the top 9 bits of the
// buffer begin no shorter code).
std::uint8_t decodeLongHuffSymbol(JpegBitReader& r, const JpegHuffTable& table);

// Decodes one Huffman symbol.
inline std::uint8_t decodeHuffSymbol(JpegBitReader& r, const JpegHuffTable& table) {
  if (r.bits <= 15) fillBits(r);
  const std::uint16_t e = table.lookup[r.buffer >> 55];
  if (e == 0) return decodeLongHuffSymbol(r, table);
  const int length = e >> 8;
  r.buffer <<= length;
  r.bits -= length;
  return static_cast<std::uint8_t>(e);
}

// Restart step: drops the buffer and consumes the next RST marker, scanning
// forward for one when none is pending. Another pending marker stays pending.
void processRestart(JpegBitReader& r);

// One block of a sequential scan, written as 8x8 pixels at out.
void decodeBlockBaseline(JpegBitReader& r, std::int64_t& dcPredictor, const JpegHuffTable& dc,
                         const JpegHuffTable& ac, const std::int32_t* quant, std::uint8_t* out,
                         std::int64_t stride);

// One block of a progressive DC scan; refine when Ah is not 0.
void decodeDcProgressive(JpegBitReader& r, std::int64_t& dcPredictor, const JpegHuffTable* dc,
                         std::int16_t* coefficients, bool refine, int al);

// One block of a first AC scan (Ah = 0); the caller counts a pending eobrun
// down itself and does not call while it is above 0.
void decodeAcFirst(JpegBitReader& r, const JpegHuffTable& ac, std::int16_t* coefficients, int ss,
                   int se, int al, std::int64_t& eobrun);

// One block of an AC refinement scan; handles a pending eobrun itself.
void decodeAcRefine(JpegBitReader& r, const JpegHuffTable& ac, std::int16_t* coefficients, int ss,
                    int se, int al, std::int64_t& eobrun);

// Inverse DCT of 64 dequantised coefficients in natural order into 8 rows of
// 8 bytes, row r at out + r * stride.
void idctBlock(const std::int32_t* block, std::uint8_t* out, std::int64_t stride);

}  // namespace torlen
