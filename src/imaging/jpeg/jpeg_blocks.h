#pragma once

// The per-block steps of JPEG sequential and progressive scans.

#include <cstdint>

#include "imaging/jpeg/jpeg_huffman.h"

namespace torlen {

// Zig-zag position -> natural (row-major) index, ITU-T T.81 figure A.6. The 16
// trailing entries hold 63 so that k + r up to 79 stays inside the table.
inline constexpr std::uint8_t JPEG_ZIGZAG[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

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

}  // namespace torlen
