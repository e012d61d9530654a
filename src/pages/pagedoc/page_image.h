#pragma once

// The image of page documents: opaque RGB bytes, with an alpha array only when some pixel is
// not opaque. Shared by counted reference.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace torlen {

struct PageImageObject {
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;    // width × height × 3, rows from the top
  std::vector<std::uint8_t> alpha;  // width × height, or empty when every pixel is opaque
  std::int64_t id = 0;              // 0 until a PDF export numbers it; rewritten by each export
};
using PageImage = std::shared_ptr<PageImageObject>;

// From width × height RGBA bytes; a size that is not positive, overflows or is more than the
// bytes given raises ValueError.
PageImage newPageImage(std::int64_t width, std::int64_t height, std::span<const std::uint8_t> rgba);
inline PageImage copyPageImage(const PageImage& image) { return image; }
inline PageImage dupPageImage(const PageImage& image) { return image; }
inline void destroyPageImage(PageImage& image) { image.reset(); }

}  // namespace torlen
