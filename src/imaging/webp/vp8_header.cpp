#include "imaging/webp/vp8_header.h"

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "imaging/webp/vp8_tables.h"

namespace torlen {

namespace {

void readSegmentHeader(Vp8FrameHeader& h) {
  BoolDecoder& d = h.first;
  h.segmentationEnabled = readBit(d, 128);
  if (!h.segmentationEnabled) {
    h.updateMap = false;
    return;
  }
  h.updateMap = readBit(d, 128);
  const bool updateData = readBit(d, 128);
  if (updateData) {
    h.absoluteDelta = readBit(d, 128);
    for (int& q : h.segmentQuantizer) q = readBit(d, 128) ? readSigned(d, 7) : 0;
    for (int& level : h.segmentFilterLevel) level = readBit(d, 128) ? readSigned(d, 6) : 0;
  }
  if (h.updateMap) {
    for (std::uint8_t& p : h.segmentProbs) {
      p = readBit(d, 128) ? static_cast<std::uint8_t>(readLiteral(d, 8)) : 255;
    }
  }
}

void readFilterHeader(Vp8FrameHeader& h) {
  BoolDecoder& d = h.first;
  h.simpleFilter = readBit(d, 128);
  h.filterLevel = static_cast<int>(readLiteral(d, 6));
  h.sharpness = static_cast<int>(readLiteral(d, 3));
  h.useLfDelta = readBit(d, 128);
  if (h.useLfDelta && readBit(d, 128)) {
    for (int& delta : h.refLfDelta) {
      if (readBit(d, 128)) delta = readSigned(d, 6);
    }
    for (int& delta : h.modeLfDelta) {
      if (readBit(d, 128)) delta = readSigned(d, 6);
    }
  }
  h.filterType = h.filterLevel == 0 ? 0 : h.simpleFilter ? 1 : 2;
}

// The token partitions: the `size` bytes from `start` on, after the first
// partition.
void readPartitions(Vp8FrameHeader& h, const std::uint8_t* data, std::size_t start,
                    std::size_t size) {
  const std::size_t count = std::size_t{1} << readLiteral(h.first, 2);
  h.partitionCountMinusOne = static_cast<int>(count - 1);
  const std::size_t tableSize = 3 * (count - 1);
  if (size < tableSize) failVp8("cannot parse VP8 partitions");
  const std::uint8_t* table = data + start;
  std::size_t offset = start + tableSize;
  std::size_t left = size - tableSize;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::uint8_t* entry = table + 3 * i;
    const std::size_t declared = entry[0] | (entry[1] << 8) | (std::size_t{entry[2]} << 16);
    const std::size_t length = std::min(declared, left);
    initBoolDecoder(h.tokenPartitions[i], data, offset, length);
    offset += length;
    left -= length;
  }
  if (left == 0) failVp8("VP8 partitions truncated");
  initBoolDecoder(h.tokenPartitions[count - 1], data, offset, left);
}

void readQuantizers(Vp8FrameHeader& h) {
  BoolDecoder& d = h.first;
  const int base = static_cast<int>(readLiteral(d, 7));
  int deltas[5];  // y1 DC, y2 DC, y2 AC, chroma DC, chroma AC
  for (int& delta : deltas) delta = readBit(d, 128) ? readSigned(d, 4) : 0;
  for (int s = 0; s < 4; ++s) {
    int q = base;
    if (h.segmentationEnabled) q = h.segmentQuantizer[s] + (h.absoluteDelta ? 0 : base);
    QuantMatrix& m = h.quantizers[s];
    m.y1Dc = kDcQuantizer[std::clamp(q + deltas[0], 0, 127)];
    m.y1Ac = kAcQuantizer[std::clamp(q, 0, 127)];
    m.y2Dc = 2 * kDcQuantizer[std::clamp(q + deltas[1], 0, 127)];
    m.y2Ac = std::max(kAcQuantizer[std::clamp(q + deltas[2], 0, 127)] * 155 / 100, 8);
    m.uvDc = kDcQuantizer[std::clamp(q + deltas[3], 0, 117)];
    m.uvAc = kAcQuantizer[std::clamp(q + deltas[4], 0, 127)];
  }
}

void readCoefficientProbs(Vp8FrameHeader& h) {
  BoolDecoder& d = h.first;
  for (int t = 0; t < 4; ++t) {
    for (int b = 0; b < 8; ++b) {
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 11; ++i) {
          h.coefficientProbs[t][b][c][i] = readBit(d, kCoefficientUpdateProbs[t][b][c][i])
                                               ? static_cast<std::uint8_t>(readLiteral(d, 8))
                                               : kDefaultCoefficientProbs[t][b][c][i];
        }
      }
    }
  }
}

}  // namespace

void failVp8(std::string_view text) { throw ValueError("WebP: " + std::string(text)); }

void readVp8Header(Vp8FrameHeader& h, std::span<const std::uint8_t> payload) {
  const std::uint8_t* data = payload.data();
  const std::size_t length = payload.size();
  if (length < 10) failVp8("VP8 frame too short");
  const std::uint32_t tag = data[0] | (data[1] << 8) | (std::uint32_t{data[2]} << 16);
  if (tag & 1) failVp8("VP8 interframe (not a key frame)");
  if (tag & 8) failVp8("bad VP8 profile");
  if (!(tag & 16)) failVp8("VP8 frame not displayable");
  if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A) failVp8("bad VP8 start code");
  // The top two bits of each size are the scaling, which is not applied.
  h.width = (data[6] | (data[7] << 8)) & 0x3FFF;
  h.height = (data[8] | (data[9] << 8)) & 0x3FFF;
  if (h.width == 0 || h.height == 0) failVp8("zero VP8 frame size");
  h.mbWidth = (h.width + 15) >> 4;
  h.mbHeight = (h.height + 15) >> 4;
  const std::size_t firstSize = tag >> 5;
  if (firstSize > length - 10) failVp8("bad VP8 partition length");
  initBoolDecoder(h.first, data, 10, firstSize);

  h.segmentProbs[0] = h.segmentProbs[1] = h.segmentProbs[2] = 255;
  h.absoluteDelta = true;
  readBit(h.first, 128);  // colour space
  readBit(h.first, 128);  // clamping type: pixels are always clamped
  readSegmentHeader(h);
  readFilterHeader(h);
  if (h.first.atEnd) failVp8("cannot parse VP8 header");
  readPartitions(h, data, 10 + firstSize, length - 10 - firstSize);
  readQuantizers(h);
  readBit(h.first, 128);  // refresh entropy probabilities: one frame only
  readCoefficientProbs(h);
  h.useSkipProb = readBit(h.first, 128);
  if (h.useSkipProb) h.skipProb = static_cast<std::uint8_t>(readLiteral(h.first, 8));
}

}  // namespace torlen
