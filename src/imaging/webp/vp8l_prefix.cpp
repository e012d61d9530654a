/*
 * Reads the prefix codes of a lossless WebP stream and turns their code lengths into lookup tables
 * that readSymbol can index with raw stream bits. readPrefixCode fills a zeroed array of lengths,
 * either from one or two symbols named outright or through readCodeLengths, which first builds a
 * small table to decode them with. Both ways end in buildPrefixTable, which rejects unusable sets
 * of lengths and appends to the caller's vector. Positions are kept as offsets, since growing the
 * vector can move its storage.
 */
#include "imaging/webp/vp8l_prefix.h"

#include <algorithm>
#include <array>

#include "imaging/webp/webp_fail.h"

namespace torlen {
namespace {

constexpr int kMaxCodeLength = 15;
constexpr int kCodeLengthRootBits = 7;

// Order in which the code-length code's lengths are stored (lossless WebP
// bitstream, "Normal Code Length Code").
constexpr std::array<int, 19> kCodeLengthOrder = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                                  7,  8,  9, 10, 11, 12, 13, 14, 15};

// Canonical codes are built from their most significant bit, but the reader delivers the first
// stream bit lowest, so codes are mirrored before they serve as table indexes: 110 becomes 011.
std::uint32_t reverseBits(std::uint32_t code, int length) {
  std::uint32_t r = 0;
  for (int i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

std::uint32_t entry(int length, std::uint32_t symbol) {
  return (static_cast<std::uint32_t>(length) << 16) | symbol;
}

// Reads the code lengths of a normal code (bitstream order of the standard).
void readCodeLengths(Vp8lBitReader& reader, std::span<std::uint8_t> lengths) {
  const int alphabetSize = static_cast<int>(lengths.size());
  std::array<std::uint8_t, 19> codeLengthLengths{};
  const int count = static_cast<int>(reader.readBits(4)) + 4;
  for (int i = 0; i < count; ++i) {
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(reader.readBits(3));
  }
  std::vector<std::uint32_t> table;
  buildPrefixTable(codeLengthLengths, kCodeLengthRootBits, table);

  // This counts code-length tokens, not symbols: a repeat uses up one however many symbols it
  // covers. When the count runs out early, the remaining symbols keep the zeros the caller put
  // there.
  int symbolsLeft = alphabetSize;
  if (reader.readBit()) {
    const int lengthBits = 2 + 2 * static_cast<int>(reader.readBits(3));
    symbolsLeft = 2 + static_cast<int>(reader.readBits(lengthBits));
    if (symbolsLeft > alphabetSize) failWebp("bad code lengths");
  }

  int previous = 8;
  int symbol = 0;
  while (symbol < alphabetSize && symbolsLeft-- > 0) {
    // One refill covers a whole token: at most 7 code bits plus 7 repeat bits.
    reader.fill();
    const std::uint32_t e = table[reader.peek() & ((1u << kCodeLengthRootBits) - 1)];
    reader.skip(static_cast<int>(e >> 16));
    const int code = static_cast<int>(e & 0xFFFF);
    if (code < 16) {
      lengths[symbol++] = static_cast<std::uint8_t>(code);
      if (code != 0) previous = code;
    } else {
      int repeat = 0;
      int value = 0;
      if (code == 16) {
        repeat = 3 + static_cast<int>(reader.readBits(2));
        value = previous;
      } else if (code == 17) {
        repeat = 3 + static_cast<int>(reader.readBits(3));
      } else {
        repeat = 11 + static_cast<int>(reader.readBits(7));
      }
      if (repeat > alphabetSize - symbol) failWebp("bad code lengths");
      std::fill_n(lengths.begin() + symbol, repeat, static_cast<std::uint8_t>(value));
      symbol += repeat;
    }
    if (reader.exhausted()) failWebp("truncated VP8L data");
  }
}

}  // namespace

std::uint32_t buildPrefixTable(std::span<const std::uint8_t> lengths, int rootBits,
                               std::vector<std::uint32_t>& tables) {
  std::array<int, kMaxCodeLength + 1> counts{};
  int used = 0;
  int lastSymbol = 0;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > kMaxCodeLength) failWebp("bad code length");
    if (lengths[s] != 0) {
      ++counts[lengths[s]];
      ++used;
      lastSymbol = static_cast<int>(s);
    }
  }
  if (used == 0) failWebp("empty prefix code");
  // Tracks the codes still free at each length: lengths 1, 2, 2 give 1, then 0, a full code, while
  // three codes of length 1 give 2 - 3 = -1 and fail.
  std::int64_t left = 1;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    left = (left << 1) - counts[len];
    if (left < 0) failWebp("bad prefix code");
  }

  const std::uint32_t root = static_cast<std::uint32_t>(tables.size());
  const std::size_t rootSize = std::size_t{1} << rootBits;
  // A lone symbol takes every root slot with length 0, so decoding it uses no bits. This has to
  // come before the test for an incomplete code, which a lone code of any length would fail.
  if (used == 1) {
    tables.resize(root + rootSize, entry(0, static_cast<std::uint32_t>(lastSymbol)));
    return root;
  }
  if (left > 0) failWebp("incomplete prefix code");

  // Symbols in canonical order: by length, then by value.
  std::array<int, kMaxCodeLength + 2> start{};
  for (int len = 1; len <= kMaxCodeLength; ++len) start[len + 1] = start[len] + counts[len];
  std::vector<std::uint16_t> sorted(static_cast<std::size_t>(used));
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) {
      sorted[static_cast<std::size_t>(start[lengths[s]]++)] = static_cast<std::uint16_t>(s);
    }
  }

  tables.resize(root + rootSize, 0);
  std::uint32_t code = 0;  // canonical code, most significant bit first
  std::size_t next = 0;
  std::uint32_t subPrefix = ~0u;  // root index of the open second-level table
  std::uint32_t subOffset = 0;    // its offset from the root
  int subBits = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    for (int i = 0; i < counts[len]; ++i, ++next, ++code) {
      const std::uint32_t symbol = sorted[next];
      const std::uint32_t reversed = reverseBits(code, len);
      if (len <= rootBits) {
        // The index bits above the code belong to whatever follows it, so each slot whose low len
        // bits match gets the entry: with 8 root bits, reversed code 01 fills slots 1, 5, 9 and so
        // on up to 253.
        for (std::uint32_t k = reversed; k < rootSize; k += 1u << len) {
          tables[root + k] = entry(len, symbol);
        }
        continue;
      }
      // Codes that share their first rootBits bits are neighbours in canonical order, so a changed
      // prefix means the previous second-level table is finished.
      const std::uint32_t prefix = reversed & static_cast<std::uint32_t>(rootSize - 1);
      if (prefix != subPrefix) {
        // Size the new second-level table: grow while the codes of this root
        // prefix do not fill it.
        subBits = len - rootBits;
        std::int64_t space = std::int64_t{1} << subBits;
        // The codes of this length still to place, this one included.
        space -= counts[len] - i;
        // Example with rootBits 8: one code of length 9 left gives space 2 - 1 = 1, so the table
        // widens; two codes of length 10 then give 2 - 2 = 0, and it stops at 2 index bits, four
        // slots.
        while (space > 0 && rootBits + subBits < kMaxCodeLength) {
          ++subBits;
          space = (space << 1) - counts[rootBits + subBits];
        }
        subPrefix = prefix;
        subOffset = static_cast<std::uint32_t>(tables.size()) - root;
        tables.resize(tables.size() + (std::size_t{1} << subBits), 0);
        tables[root + prefix] = entry(rootBits + subBits, subOffset);
      }
      for (std::uint32_t k = reversed >> rootBits; k < (1u << subBits);
           k += 1u << (len - rootBits)) {
        // The entry keeps the full length, root bits included, because readSymbol skips only once
        // for both levels.
        tables[root + subOffset + k] = entry(len, symbol);
      }
    }
    code <<= 1;
  }
  return root;
}

std::uint32_t readPrefixCode(Vp8lBitReader& reader, int alphabetSize,
                             std::vector<std::uint32_t>& tables) {
  // Simple codes may name symbols up to 255 whatever the alphabet; those
  // beyond it are ignored.
  std::vector<std::uint8_t> lengths(static_cast<std::size_t>(std::max(alphabetSize, 256)), 0);
  if (reader.readBit()) {
    const int count = static_cast<int>(reader.readBits(1)) + 1;
    const int firstBits = reader.readBit() ? 8 : 1;
    // Naming the same symbol twice leaves a single used length, hence a code of zero bits.
    lengths[reader.readBits(firstBits)] = 1;
    if (count == 2) lengths[reader.readBits(8)] = 1;
  } else {
    readCodeLengths(reader, std::span(lengths).first(static_cast<std::size_t>(alphabetSize)));
  }
  if (reader.exhausted()) failWebp("truncated VP8L data");
  return buildPrefixTable(std::span(lengths).first(static_cast<std::size_t>(alphabetSize)),
                          kPrefixRootBits, tables);
}

}  // namespace torlen
