#pragma once

// Macroblock decoding of a VP8 key frame, one row at a time: prediction
// modes, residual tokens, intra prediction and the inverse transforms, into
// a window of two macroblock rows of the Y, U and V planes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/webp/vp8_header.h"

namespace torlen {

// 16x16 luma and 8x8 chroma prediction modes.
enum MacroblockMode : std::uint8_t { mmDc, mmV, mmH, mmTm };

// 4x4 luma prediction modes, in the order that indexes the mode
// probabilities.
enum SubblockMode : std::uint8_t { smDc, smTm, smVe, smHe, smLd, smRd, smVr, smVl, smHd, smHu };

// Token probabilities of one coefficient band: context, then tree node.
using CoefficientContextProbs = std::uint8_t[3][11];

// Loop filter strength of one macroblock; limit 0 means no filtering.
struct FilterInfo {
  std::uint8_t limit = 0;
  std::uint8_t interiorLimit = 0;
  std::uint8_t hevThreshold = 0;  // 0-2
  bool inner = false;             // inner edges too
};

struct MacroblockData {
  std::uint8_t segment = 0;
  bool skip = false;
  bool is4x4 = false;
  std::uint8_t lumaModes[16] = {};  // a 16x16 macroblock uses entry 0 only
  std::uint8_t chromaMode = mmDc;
  // Dequantised, raster order within a block: 16 Y blocks, 4 U, 4 V.
  std::int16_t coefficients[384] = {};
  // 2-bit transform codes per block: 0 none, 1 DC only, 2 positions 0, 1
  // and 4 only, 3 full. Y: block 0 in the top two bits; UV: U in bits 0-7
  // and V in bits 8-15.
  std::uint32_t nonZeroY = 0;
  std::uint32_t nonZeroUV = 0;
};

// Rows of 32 bytes: the macroblock being rebuilt with its edges. Y starts at
// row 1, column 8; U at row 18, column 8; V at row 18, column 24; the row
// above each block and its left column lie next to it.
inline constexpr int kWorkStride = 32;
inline constexpr int kWorkYOffset = 1 * kWorkStride + 8;
inline constexpr int kWorkUOffset = 18 * kWorkStride + 8;
inline constexpr int kWorkVOffset = 18 * kWorkStride + 24;
inline constexpr int kWorkSize = 26 * kWorkStride;

struct Vp8Decoder : Vp8FrameHeader {
  std::vector<MacroblockData> macroblocks;  // the current row
  std::vector<FilterInfo> filterInfos;      // the current row
  FilterInfo filterLevels[4][2];            // segment, is4x4

  // Above contexts, per macroblock column.
  std::vector<std::uint8_t> topModes;      // 4 per column
  std::vector<std::uint8_t> topNonZero;    // bits 0-3 Y columns, 4-5 U, 6-7 V
  std::vector<std::uint8_t> topNonZeroDc;  // the Y2 block
  std::vector<std::uint8_t> topSamples;    // 32 per column: unfiltered 16 Y, 8 U, 8 V

  // Left contexts, reset at every row.
  std::uint8_t leftModes[4] = {};
  std::uint8_t leftNonZero = 0;
  std::uint8_t leftNonZeroDc = 0;

  // Token probabilities by block type and coefficient position; position 16
  // is a guard for the context after the last position.
  const CoefficientContextProbs* positionProbs[4][17] = {};

  alignas(16) std::uint8_t work[kWorkSize] = {};

  // Two macroblock rows of each plane: the previous row, which the loop
  // filter of the current row still changes and the colour conversion still
  // reads, then the current row (see planeRow).
  std::vector<std::uint8_t> yPlane, uPlane, vPlane;
  std::size_t yStride = 0, uvStride = 0;
};

// Sizes the per-row records and contexts for the frame's width and sets up
// the token probabilities; after readVp8Header.
void allocateMacroblockRows(Vp8Decoder& decoder);

// The loop filter strength of each segment, with and without 4x4 luma.
void precomputeFilterLevels(Vp8Decoder& decoder);

// Reads the modes of one macroblock row from the first partition.
void readModeRow(Vp8Decoder& decoder);

// Reads the residual tokens of one macroblock.
void decodeMacroblock(Vp8Decoder& decoder, int mbX, BoolDecoder& tokens);

// Ends a row of modes and tokens: the left contexts start over.
void resetLeftContexts(Vp8Decoder& decoder);

// Predicts and adds the residuals of every macroblock of the row, into the
// current row of the planes.
void rebuildMacroblockRow(Vp8Decoder& decoder, int mbY);

// The start of the current macroblock row in a plane of the window.
inline std::uint8_t* currentPlaneRow(std::vector<std::uint8_t>& plane, std::size_t stride,
                                     int rows) {
  return plane.data() + static_cast<std::size_t>(rows) * stride;
}

// Makes the current row of the window the previous one.
void advancePlaneWindow(Vp8Decoder& decoder);

}  // namespace torlen
