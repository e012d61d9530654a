#pragma once

// libwebp as the peer of the WebP benchmarks.

#include <webp/decode.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "imaging/image.h"

namespace torlen::bench {

// libwebp's decode of a whole file into a new RGBA buffer, freed with the
// object.
class LibwebpImage {
 public:
  explicit LibwebpImage(std::span<const std::uint8_t> file)
      : rgba_(WebPDecodeRGBA(file.data(), file.size(), &width_, &height_)) {}
  ~LibwebpImage() { WebPFree(rgba_); }
  LibwebpImage(const LibwebpImage&) = delete;
  LibwebpImage& operator=(const LibwebpImage&) = delete;

  const std::uint8_t* rgba() const { return rgba_; }

  // True when the image has the same size and RGBA bytes.
  bool sameAs(const Image& image) const {
    return rgba_ != nullptr && image.width == width_ && image.height == height_ &&
           std::equal(image.pixels.begin(), image.pixels.end(), rgba_);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::uint8_t* rgba_ = nullptr;
};

}  // namespace torlen::bench
