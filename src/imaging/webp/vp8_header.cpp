#include "imaging/webp/vp8_header.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "imaging/webp/vp8_tables.h"
#include "imaging/webp/webp_fail.h"

namespace torlen {

namespace {

// The ten uncoded bytes that begin a key frame (RFC 6386 section 9.1): the
// frame tag in 24 bits from the lowest (key_frame, version of 3 bits,
// show_frame, size of the first partition in 19 bits), the start code
// 9D 01 2A, then the width and the height, 14 bits each with 2 bits of
// scaling above.
struct Vp8FrameTag {
  bool interFrame = false;
  int version = 0;
  bool showFrame = false;
  std::uint32_t firstPartitionSize = 0;
  std::uint32_t startCode = 0;
  int width = 0;
  int horizontalScale = 0;
  int height = 0;
  int verticalScale = 0;
};
constexpr std::uint32_t kVp8StartCode = 0x9D012A;

Vp8FrameTag readVp8FrameTag(ByteReader& in) {
  Vp8FrameTag tag;
  const std::uint32_t bits = in.u24le();
  tag.interFrame = (bits & 1) != 0;
  tag.version = static_cast<int>((bits >> 1) & 7);
  tag.showFrame = ((bits >> 4) & 1) != 0;
  tag.firstPartitionSize = bits >> 5;
  tag.startCode = in.u24be();
  const std::uint16_t width = in.u16le();
  const std::uint16_t height = in.u16le();
  tag.width = width & 0x3FFF;
  tag.horizontalScale = width >> 14;
  tag.height = height & 0x3FFF;
  tag.verticalScale = height >> 14;
  return tag;
}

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

// The token partitions, read from `in` (the rest of the payload after the
// first partition): a table of 24-bit sizes of all but the last, then the
// partitions. A size past the end is cut to what is left.
void readPartitions(Vp8FrameHeader& h, ByteReader& in) {
  const std::size_t count = std::size_t{1} << readLiteral(h.first, 2);
  h.partitionCountMinusOne = static_cast<int>(count - 1);
  ByteReader sizes = in.sub(3 * (count - 1));
  const std::uint8_t* data = in.data().data();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t length = std::min<std::size_t>(sizes.u24le(), in.remaining());
    initBoolDecoder(h.tokenPartitions[i], data, in.position(), length);
    in.skip(length);
  }
  if (in.atEnd()) failWebp("VP8 partitions truncated");
  initBoolDecoder(h.tokenPartitions[count - 1], data, in.position(), in.remaining());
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

void readVp8Header(Vp8FrameHeader& h, std::span<const std::uint8_t> payload) {
  ByteReader in(payload, failWebp, "VP8 frame too short");
  const Vp8FrameTag tag = readVp8FrameTag(in);
  if (tag.interFrame) failWebp("VP8 interframe (not a key frame)");
  if (tag.version > 3) failWebp("bad VP8 profile");
  if (!tag.showFrame) failWebp("VP8 frame not displayable");
  if (tag.startCode != kVp8StartCode) failWebp("bad VP8 start code");
  // The scaling is not applied.
  h.width = tag.width;
  h.height = tag.height;
  if (h.width == 0 || h.height == 0) failWebp("zero VP8 frame size");
  h.mbWidth = (h.width + 15) >> 4;
  h.mbHeight = (h.height + 15) >> 4;
  if (tag.firstPartitionSize > in.remaining()) failWebp("bad VP8 partition length");
  initBoolDecoder(h.first, payload.data(), in.position(), tag.firstPartitionSize);
  in.skip(tag.firstPartitionSize);

  h.segmentProbs[0] = h.segmentProbs[1] = h.segmentProbs[2] = 255;
  h.absoluteDelta = true;
  readBit(h.first, 128);  // colour space
  readBit(h.first, 128);  // clamping type: pixels are always clamped
  readSegmentHeader(h);
  readFilterHeader(h);
  if (h.first.atEnd) failWebp("cannot parse VP8 header");
  ByteReader partitions(in.rest(), failWebp, "cannot parse VP8 partitions");
  readPartitions(h, partitions);
  readQuantizers(h);
  readBit(h.first, 128);  // refresh entropy probabilities: one frame only
  readCoefficientProbs(h);
  h.useSkipProb = readBit(h.first, 128);
  if (h.useSkipProb) h.skipProb = static_cast<std::uint8_t>(readLiteral(h.first, 8));
}

}  // namespace torlen
