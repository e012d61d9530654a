#pragma once

// JPEG markers by name and the walk over the marker segments of a stream,
// shared by the decoder and the JPEG strips and tiles of TIFF files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_reader.h"

namespace torlen {

// Marker codes, the byte after 0xFF (ITU-T T.81 Table B.1).
inline constexpr std::uint8_t kTem = 0x01;
inline constexpr std::uint8_t kSof0 = 0xC0;  // baseline sequential, Huffman
inline constexpr std::uint8_t kSof1 = 0xC1;  // extended sequential, Huffman
inline constexpr std::uint8_t kSof2 = 0xC2;  // progressive, Huffman
inline constexpr std::uint8_t kSof3 = 0xC3;  // lossless, Huffman
inline constexpr std::uint8_t kDht = 0xC4;
inline constexpr std::uint8_t kSof5 = 0xC5;  // differential (hierarchical), Huffman
inline constexpr std::uint8_t kSof6 = 0xC6;
inline constexpr std::uint8_t kSof7 = 0xC7;
inline constexpr std::uint8_t kJpg = 0xC8;
inline constexpr std::uint8_t kSof9 = 0xC9;  // arithmetic coding
inline constexpr std::uint8_t kSof10 = 0xCA;
inline constexpr std::uint8_t kSof11 = 0xCB;
inline constexpr std::uint8_t kDac = 0xCC;
inline constexpr std::uint8_t kSof13 = 0xCD;  // differential, arithmetic coding
inline constexpr std::uint8_t kSof14 = 0xCE;
inline constexpr std::uint8_t kSof15 = 0xCF;
inline constexpr std::uint8_t kRst0 = 0xD0;
inline constexpr std::uint8_t kRst7 = 0xD7;
inline constexpr std::uint8_t kSoi = 0xD8;
inline constexpr std::uint8_t kEoi = 0xD9;
inline constexpr std::uint8_t kSos = 0xDA;
inline constexpr std::uint8_t kDqt = 0xDB;
inline constexpr std::uint8_t kDri = 0xDD;
inline constexpr std::uint8_t kApp0 = 0xE0;
inline constexpr std::uint8_t kApp1 = 0xE1;
inline constexpr std::uint8_t kApp14 = 0xEE;

// RST0 to RST7.
constexpr bool isJpegRestartMarker(std::int64_t marker) {
  return marker >= kRst0 && marker <= kRst7;
}

// SOF0 to SOF15: the frame markers, C0 to CF without DHT, JPG and DAC.
constexpr bool isJpegFrameMarker(std::uint8_t marker) {
  return marker >= kSof0 && marker <= kSof15 && marker != kDht && marker != kJpg && marker != kDac;
}

// One marker segment as the stream gives it: the marker, the length field
// (the payload and the two length bytes) and the payload, cut short where the
// segment runs past the end of the data.
struct JpegSegment {
  std::uint8_t marker = 0;
  std::size_t length = 0;
  std::span<const std::uint8_t> payload;

  // True when the length is at least 2 and the segment lies whole in the data.
  bool complete() const { return length >= 2 && payload.size() == length - 2; }
};

enum JpegWalkStep {
  jwSegment,          // a segment was found
  jwEnd,              // EOI or the end of the data
  jwTruncatedHeader,  // the data ends inside a marker's length field
};

// Walks the marker segments of a stream from the byte after SOI: bytes
// before a 0xFF are passed over, fill bytes skipped, markers without a
// length (TEM, RSTn, SOI) stepped over.
class JpegMarkerWalk {
 public:
  explicit JpegMarkerWalk(std::span<const std::uint8_t> data) : data_(data) {}

  // Finds the next segment and moves past it (to the end of the data when it
  // is cut short).
  JpegWalkStep next(JpegSegment& segment);

  // Resumes the walk at a position, such as the marker after a scan's
  // entropy-coded data.
  void seek(std::size_t position) { at_ = position; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 2;
};

// True when an APPn payload begins with the identifier, its zero bytes
// included ("JFIF\0", "Exif\0\0", "Adobe").
bool hasJpegIdentifier(std::span<const std::uint8_t> payload, std::string_view identifier);

// A reader over a segment's payload whose failures raise "JPEG: " + message.
ByteReader jpegPayloadReader(const JpegSegment& segment, std::string_view message);

// The start of a frame header (T.81 B.2.2): sample precision P, number of
// lines Y and samples per line X. The number of components Nf and their
// specifications follow.
struct JpegFrameHeader {
  int precision = 0;
  int height = 0;
  int width = 0;
};
JpegFrameHeader readJpegFrameHeader(ByteReader& in);

// One component specification of a frame header: identifier C, sampling
// factors H and V, quantisation table selector Tq.
struct JpegFrameComponent {
  int id = 0;
  int h = 0;
  int v = 0;
  int tq = 0;
};
JpegFrameComponent readJpegFrameComponent(ByteReader& in);

}  // namespace torlen
