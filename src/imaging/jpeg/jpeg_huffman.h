#pragma once

// JPEG Huffman tables and the decoding of one symbol.

#include <cstdint>
#include <span>

#include "imaging/jpeg/jpeg_bitreader.h"

namespace torlen {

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

}  // namespace torlen
