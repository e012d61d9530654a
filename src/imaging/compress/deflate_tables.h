#pragma once

#include <array>
#include <cstdint>

namespace torlen {

// The constants of the deflate format (RFC 1951), for the compressor, the
// inflater and the code-length encoder.

// Literal/length symbols 0-285 (256 ends a block) and distance codes 0-29
// (3.2.5); matches are 3 to 258 bytes long and reach 32 KiB back.
inline constexpr int kDeflateLitLenSymbols = 286;
inline constexpr int kDeflateDistanceCodes = 30;
inline constexpr int kDeflateMinMatch = 3;
inline constexpr int kDeflateMaxMatch = 258;
inline constexpr int kDeflateWindow = 32768;
// No code is longer than 15 bits, no code-length code longer than 7 (3.2.7).
inline constexpr int kDeflateMaxCodeBits = 15;
inline constexpr int kDeflateMaxCodeLengthBits = 7;

// 3.2.5: base values and extra bits of the length symbols 257-285 and of the
// distance codes 0-29.
inline constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// 3.2.6: the fixed literal/length code gives symbols 0-143 8 bits, 144-255
// 9, 256-279 7 and 280-287 8; every fixed distance code has 5 bits.
constexpr int fixedLitLenLength(int symbol) {
  return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
inline constexpr int kFixedLitLenSymbols = 288;
inline constexpr int kFixedDistanceLength = 5;

// 3.2.7: the order in which a dynamic block sends its code-length code
// lengths.
inline constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// 3.2.7: the repeat symbols of the code-length alphabet. 16 repeats the
// previous length 3-6 times, 17 gives 3-10 zero lengths and 18 gives 11-138;
// the run less its shortest is sent in the extra bits.
struct CodeLengthRepeat {
  int extraBits;
  int shortest;
  int longest;
};
inline constexpr int kRepeatPrevious = 16;
inline constexpr int kRepeatZeros = 17;
inline constexpr int kRepeatManyZeros = 18;
inline constexpr std::array<CodeLengthRepeat, 3> kCodeLengthRepeats = {
    {{2, 3, 6}, {3, 3, 10}, {7, 11, 138}}};
constexpr const CodeLengthRepeat& codeLengthRepeat(int symbol) {
  return kCodeLengthRepeats[static_cast<std::size_t>(symbol - kRepeatPrevious)];
}

}  // namespace torlen
