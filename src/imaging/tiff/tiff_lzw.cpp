#include "imaging/compress/compress.h"
#include "imaging/tiff/tiff_steps.h"

namespace torlen {
namespace {

std::int64_t decodeTiffLzw(std::span<const std::uint8_t> input, std::span<std::uint8_t> out,
                           LzwStyle style) {
  LzwDecoder lzw(input, 8, style);
  if (lzw.decode(out, static_cast<std::int64_t>(out.size())) == lsBadCode) {
    tiffFail("corrupt LZW data");
  }
  return lzw.size();
}

}  // namespace

std::int64_t decodeLzwMsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  return decodeTiffLzw(input, out, lzTiff);
}

std::int64_t decodeLzwLsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  return decodeTiffLzw(input, out, lzGif);
}

}  // namespace torlen
