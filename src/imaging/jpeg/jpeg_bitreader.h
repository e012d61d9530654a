#pragma once

// The reader of JPEG entropy-coded data: byte stuffing, markers that end a
// scan, and restart markers.

#include <cstdint>
#include <span>

namespace torlen {

struct JpegBitReader {
  std::span<const std::uint8_t> data;  // the whole file, borrowed
  std::int64_t position = 0;           // next byte to read
  std::uint64_t buffer = 0;            // unread bits, next bit at the top
  std::int64_t bits = 0;               // valid bits in buffer
  std::int64_t marker = 0;             // 0 none, -1 data ended, else the marker byte
  // Zero bytes appended since the buffer was last emptied because a marker or
  // the end stopped reading; more than `bits` / 8 of them means the scan has
  // consumed bits the data does not hold.
  std::int64_t padBytes = 0;
};

// Tops the buffer up to more than 56 bits; bytes past a marker or the end of
// the data read as zero.
void fillBits(JpegBitReader& r);

// True once the reader has handed out bits that are not in the data.
inline bool jpegDataExhausted(const JpegBitReader& r) {
  return r.marker != 0 && r.padBytes * 8 > r.bits;
}

inline std::int64_t getBits(JpegBitReader& r, int n) {
  if (n == 0) return 0;
  if (r.bits < n) fillBits(r);
  auto v = static_cast<std::int64_t>(r.buffer >> (64 - n));
  r.buffer <<= n;
  r.bits -= n;
  return v;
}

inline std::int64_t getBit(JpegBitReader& r) {
  if (r.bits < 1) fillBits(r);
  auto v = static_cast<std::int64_t>(r.buffer >> 63);
  r.buffer <<= 1;
  r.bits -= 1;
  return v;
}

// Sign extension of an n-bit magnitude category value.
inline std::int64_t extendBits(std::int64_t v, int n) {
  return n == 0 ? 0 : (v < (std::int64_t{1} << (n - 1)) ? v - (std::int64_t{1} << n) + 1 : v);
}

// Restart step: drops the buffer and consumes the next RST marker, scanning
// forward for one when none is pending. Another pending marker stays pending.
void processRestart(JpegBitReader& r);

}  // namespace torlen
