/*
 * Turns the stored bytes of a TIFF strip or tile into sample bytes, through independent functions
 * that share only a constant table. The decoder applies them in a fixed order: bit reversal on the
 * stored data, then decompression, then the predictor, then unpacking to one byte per sample. The
 * predictor has to come before unpacking, because the differences were taken on whole samples in
 * the file's byte order.
 */
#include "imaging/tiff/tiff_steps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_reader.h"

namespace torlen {
namespace {

constexpr std::array<std::uint8_t, 256> makeReversedBytes() {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    // Bit b moves to bit 7 - b, so 0x01 becomes 0x80 and 0x16 becomes 0x68.
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
    table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(r);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kReversedBytes = makeReversedBytes();

template <class T>
T loadSample(const std::uint8_t* p, bool littleEndian) {
  // Any T that is not two bytes wide is read as four bytes, so only 16 and 32-bit types fit here.
  if constexpr (sizeof(T) == 2) {
    return littleEndian ? loadU16le(p) : loadU16be(p);
  } else {
    return littleEndian ? loadU32le(p) : loadU32be(p);
  }
}

template <class T>
void storeSample(std::uint8_t* p, T v, bool littleEndian) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // Byte 0 of a big-endian 16-bit sample takes shift 8, of a little-endian one shift 0.
    const std::size_t shift = 8 * (littleEndian ? i : sizeof(T) - 1 - i);
    p[i] = static_cast<std::uint8_t>(v >> shift);
  }
}

template <class T>
void undoRow(std::uint8_t* row, std::int64_t samples, int spp, bool littleEndian) {
  constexpr auto size = static_cast<std::int64_t>(sizeof(T));
  // Ascending order matters: the sample spp places back must already hold its restored value. Sums
  // wrap at the width of T.
  for (std::int64_t i = spp; i < samples; ++i) {
    const T left = loadSample<T>(row + (i - spp) * size, littleEndian);
    const T here = loadSample<T>(row + i * size, littleEndian);
    storeSample<T>(row + i * size, static_cast<T>(here + left), littleEndian);
  }
}

}  // namespace

std::int64_t decodePackBits(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  const auto inSize = static_cast<std::int64_t>(input.size());
  const auto n = static_cast<std::int64_t>(out.size());
  std::int64_t in = 0, pos = 0;
  while (in < inSize && pos < n) {
    // The header byte is signed: 0 to 127 announces h + 1 literal bytes, -1 to -127 repeats the
    // next byte 1 - h times, and -128 does nothing. So 0xFE, which is -2, writes three copies.
    const auto h = static_cast<std::int8_t>(input[static_cast<std::size_t>(in++)]);
    if (h >= 0) {
      // Cut to what the input still holds and the output still takes. The full h + 1 is then added
      // to in, which may pass inSize and so ends the loop.
      const std::int64_t len = std::min({std::int64_t{h} + 1, inSize - in, n - pos});
      std::memcpy(out.data() + pos, input.data() + in, static_cast<std::size_t>(len));
      in += h + 1;
      pos += len;
    } else if (h != -128) {
      if (in >= inSize) break;
      const std::int64_t len = std::min(std::int64_t{1} - h, n - pos);
      std::memset(out.data() + pos, input[static_cast<std::size_t>(in++)],
                  static_cast<std::size_t>(len));
      pos += len;
    }
  }
  return pos;
}

void reverseBitOrder(std::span<std::uint8_t> bytes) {
  for (std::uint8_t& b : bytes) b = kReversedBytes[b];
}

void undoPredictor(std::span<std::uint8_t> buffer, std::int64_t rowBytes, std::int64_t rows,
                   std::int64_t pixelsPerRow, int samplesPerPixel, int bits, bool littleEndian) {
  // Each row must hold this many whole samples; bytes of rowBytes beyond them are not touched.
  const std::int64_t samples = pixelsPerRow * samplesPerPixel;
  for (std::int64_t r = 0; r < rows; ++r) {
    std::uint8_t* row = buffer.data() + r * rowBytes;
    switch (bits) {
      case 8:
        for (std::int64_t i = samplesPerPixel; i < samples; ++i) {
          row[i] = static_cast<std::uint8_t>(row[i] + row[i - samplesPerPixel]);
        }
        break;
      case 16:
        undoRow<std::uint16_t>(row, samples, samplesPerPixel, littleEndian);
        break;
      case 32:
        undoRow<std::uint32_t>(row, samples, samplesPerPixel, littleEndian);
        break;
      default:
        break;
    }
  }
}

void unpackSamples(const std::uint8_t* row, std::int64_t pixels, int samplesPerPixel, int bits,
                   int msbIndex, std::uint8_t* dst, std::int64_t dstStep) {
  if (bits >= 8) {
    const int bytes = bits / 8;
    // src starts at the wanted byte of the first sample and then steps by whole samples, so
    // msbIndex must be below bits / 8.
    const std::uint8_t* src = row + msbIndex;
    for (std::int64_t x = 0; x < pixels; ++x, dst += dstStep) {
      for (int s = 0; s < samplesPerPixel; ++s, src += bytes) dst[s] = *src;
    }
    return;
  }
  const unsigned mask = (1u << bits) - 1;
  std::int64_t bit = 0;
  for (std::int64_t x = 0; x < pixels; ++x, dst += dstStep) {
    for (int s = 0; s < samplesPerPixel; ++s, bit += bits) {
      // Samples are packed from the top bit down. With bits = 2 and bit = 4 the shift is 2, which
      // picks bits 3 and 2. Widths 1, 2 and 4 divide 8, so a sample never crosses a byte.
      dst[s] = static_cast<std::uint8_t>((row[bit >> 3] >> (8 - bits - (bit & 7))) & mask);
    }
  }
}

}  // namespace torlen
