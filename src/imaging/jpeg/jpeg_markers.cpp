/*
 * Splits JPEG data into marker segments and reads the fixed fields of a frame header. next() moves
 * a cursor forward, passing over stray bytes, fill bytes and markers without a payload, and hands
 * out each segment as a view into the data.
 */
#include "imaging/jpeg/jpeg_markers.h"

#include <algorithm>
#include <cstring>

#include "imaging/jpeg/jpeg_fail.h"

namespace torlen {

JpegWalkStep JpegMarkerWalk::next(JpegSegment& segment) {
  const std::size_t size = data_.size();
  while (at_ < size) {
    if (data_[at_] != 0xFF) {
      ++at_;
      continue;
    }
    while (at_ < size && data_[at_] == 0xFF) ++at_;
    if (at_ >= size) break;
    const std::uint8_t marker = data_[at_++];
    if (marker == kTem || isJpegRestartMarker(marker) || marker == kSoi) continue;
    if (marker == kEoi) break;
    if (size - at_ < 2) return jwTruncatedHeader;
    segment.marker = marker;
    segment.length = loadU16be(data_.data() + at_);
    const std::size_t start = at_ + 2;
    // The length counts its own two bytes, so 16 means a payload of 14. A length below 2 gives an
    // empty payload, and one past the end is cut to the data.
    const std::size_t end = segment.length >= 2 ? std::min(at_ + segment.length, size) : start;
    segment.payload = data_.subspan(start, end - start);
    // After an incomplete segment the walk ends, as no later position can be relied on.
    at_ = segment.complete() ? end : size;
    return jwSegment;
  }
  return jwEnd;
}

bool hasJpegIdentifier(std::span<const std::uint8_t> payload, std::string_view identifier) {
  return payload.size() >= identifier.size() &&
         std::memcmp(payload.data(), identifier.data(), identifier.size()) == 0;
}

ByteReader jpegPayloadReader(const JpegSegment& segment, std::string_view message) {
  return ByteReader(segment.payload, jpegFail, message);
}

JpegFrameHeader readJpegFrameHeader(ByteReader& in) {
  JpegFrameHeader frame;
  frame.precision = in.u8();
  frame.height = in.u16be();
  frame.width = in.u16be();
  return frame;
}

JpegFrameComponent readJpegFrameComponent(ByteReader& in) {
  JpegFrameComponent component;
  component.id = in.u8();
  const std::uint8_t sampling = in.u8();
  component.h = sampling >> 4;
  component.v = sampling & 15;
  component.tq = in.u8();
  return component;
}

}  // namespace torlen
