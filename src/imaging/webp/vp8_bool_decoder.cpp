#include "imaging/webp/vp8_bool_decoder.h"

namespace torlen {

void initBoolDecoder(BoolDecoder& decoder, const std::uint8_t* data, std::size_t start,
                     std::size_t length) {
  decoder.position = data + start;
  decoder.end = data + start + length;
  decoder.value = 0;
  decoder.rangeMinusOne = 254;
  decoder.bitCount = -8;
  decoder.atEnd = false;
  refillBoolDecoder(decoder);
}

void refillBoolDecoderTail(BoolDecoder& decoder) {
  const std::ptrdiff_t left = decoder.end - decoder.position;
  if (left >= 7) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 7; ++i) bits = (bits << 8) | decoder.position[i];
    decoder.value = (decoder.value << 56) | bits;
    decoder.position += 7;
    decoder.bitCount += 56;
  } else if (left > 0) {
    decoder.value = (decoder.value << 8) | *decoder.position++;
    decoder.bitCount += 8;
  } else if (!decoder.atEnd) {
    decoder.value <<= 8;
    decoder.bitCount += 8;
    decoder.atEnd = true;
  } else {
    decoder.bitCount = 0;
  }
}

}  // namespace torlen
