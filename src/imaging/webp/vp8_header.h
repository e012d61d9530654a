#pragma once

// The header of a VP8 key frame: the uncoded start of the payload, the
// fields coded at the start of the first partition and the layout of the
// token partitions.

#include <cstdint>
#include <span>

#include "imaging/webp/vp8_bool_decoder.h"

namespace torlen {

// Dequantisation factors of one segment.
struct QuantMatrix {
  int y1Dc = 0, y1Ac = 0;  // luma blocks
  int y2Dc = 0, y2Ac = 0;  // second-order luma DC block
  int uvDc = 0, uvAc = 0;  // chroma blocks
};

struct Vp8FrameHeader {
  int width = 0, height = 0;      // 1 to 16383 each
  int mbWidth = 0, mbHeight = 0;  // in macroblocks of 16 x 16 pixels
  BoolDecoder first;              // header fields and prediction modes
  BoolDecoder tokenPartitions[8];
  int partitionCountMinusOne = 0;  // 0, 1, 3 or 7

  bool segmentationEnabled = false;
  bool updateMap = false;
  bool absoluteDelta = true;
  int segmentQuantizer[4] = {};
  int segmentFilterLevel[4] = {};
  std::uint8_t segmentProbs[3] = {255, 255, 255};

  bool simpleFilter = false;
  int filterLevel = 0;  // 0-63
  int sharpness = 0;    // 0-7
  bool useLfDelta = false;
  int refLfDelta[4] = {};
  int modeLfDelta[4] = {};
  int filterType = 0;  // 0 none, 1 simple, 2 normal

  QuantMatrix quantizers[4];
  std::uint8_t coefficientProbs[4][8][3][11] = {};  // type, band, context, tree node
  bool useSkipProb = false;
  std::uint8_t skipProb = 0;
};

// Checks the payload and fills the header; raises ValueError for a payload
// that is not a decodable key frame.
void readVp8Header(Vp8FrameHeader& header, std::span<const std::uint8_t> payload);

}  // namespace torlen
