#include "imaging/jpeg/jpeg_bitreader.h"

#include "imaging/jpeg/jpeg_markers.h"

namespace torlen {

namespace {

inline void appendByte(JpegBitReader& r, std::uint64_t b) {
  r.buffer |= b << (56 - r.bits);
  r.bits += 8;
}

inline void appendPadding(JpegBitReader& r) {
  r.bits += 8;
  ++r.padBytes;
}

}  // namespace

void fillBits(JpegBitReader& r) {
  const auto size = static_cast<std::int64_t>(r.data.size());
  const std::uint8_t* d = r.data.data();
  while (r.bits <= 56) {
    if (r.marker != 0) {
      appendPadding(r);
      continue;
    }
    if (r.position >= size) {
      r.marker = -1;
      appendPadding(r);
      continue;
    }
    std::uint8_t b = d[r.position++];
    if (b != 0xFF) {
      appendByte(r, b);
      continue;
    }
    std::int64_t lastFF = r.position - 1;
    while (r.position < size && d[r.position] == 0xFF) lastFF = r.position++;
    if (r.position >= size) {
      r.marker = -1;
      r.position = size;
      appendPadding(r);
    } else if (d[r.position] == 0x00) {
      ++r.position;
      appendByte(r, 0xFF);
    } else {
      r.marker = d[r.position];
      r.position = lastFF;
      appendPadding(r);
    }
  }
}

void processRestart(JpegBitReader& r) {
  r.buffer = 0;
  r.bits = 0;
  r.padBytes = 0;
  const auto size = static_cast<std::int64_t>(r.data.size());
  const std::uint8_t* d = r.data.data();
  if (r.marker == 0) {
    for (std::int64_t p = r.position; p + 1 < size; ++p) {
      if (d[p] == 0xFF && isJpegRestartMarker(d[p + 1])) {
        r.marker = d[p + 1];
        r.position = p;
        break;
      }
    }
  }
  if (isJpegRestartMarker(r.marker)) {
    r.position += 2;
    r.marker = 0;
  }
}

}  // namespace torlen
