/*
 * Builds canonical Huffman tables and decodes the codes too long for the 9-bit lookup. Codes are
 * numbered upwards within a length and doubled when moving to the next.
 */
#include "imaging/jpeg/jpeg_huffman.h"

#include <cstring>
#include <limits>

#include "imaging/jpeg/jpeg_fail.h"

namespace torlen {

JpegHuffTable buildJpegHuffTable(std::span<const std::uint8_t, 16> counts,
                                 std::span<const std::uint8_t> symbols) {
  JpegHuffTable t;
  std::memset(&t, 0, sizeof t);
  std::int64_t total = 0;
  for (auto c : counts) total += c;
  std::memcpy(t.symbols, symbols.data(), static_cast<std::size_t>(total));
  std::int64_t code = 0;
  std::int64_t k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < counts[len - 1]; ++i) {
      // A code that no longer fits in len bits means too many short codes; going on would write
      // past the lookup table.
      if (code >= (std::int64_t{1} << len)) jpegFail("bad Huffman code lengths");
      if (len <= 9) {
        auto entry = static_cast<std::uint16_t>((len << 8) | t.symbols[k]);
        // Every 9-bit value starting with the code gets its entry: the 2-bit code 01 fills 128 to
        // 255.
        for (auto j = code << (9 - len); j < (code + 1) << (9 - len); ++j) t.lookup[j] = entry;
      }
      ++code;
      ++k;
    }
    t.maxcode[len] = code << (16 - len);
    t.delta[len + 1] = k - 2 * code;
    code *= 2;
  }
  t.maxcode[17] = std::numeric_limits<std::int64_t>::max();
  t.count = total;
  t.defined = true;
  return t;
}

std::uint8_t decodeLongHuffSymbol(JpegBitReader& r, const JpegHuffTable& table) {
  auto c = static_cast<std::int64_t>(r.buffer >> 48);
  int len = 10;
  while (len <= 16 && c >= table.maxcode[len]) ++len;
  if (len > 16) jpegFail("bad Huffman code");
  std::int64_t i = (c >> (16 - len)) + table.delta[len];
  // Guards the symbol index.
  if (i < 0 || i >= table.count) jpegFail("bad Huffman code");
  r.buffer <<= len;
  r.bits -= len;
  return table.symbols[i];
}

}  // namespace torlen
