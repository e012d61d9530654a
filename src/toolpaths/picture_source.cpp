/*
 * Wraps a bitmap as a picture placed on the job and tests whether its bytes suffice for its pixel
 * counts.
 */
#include "toolpaths/picture_source.h"

#include <string>

#include "base/errors.h"

namespace torlen {

PictureSource pictureFromBitmap(const BitmapPtr& bitmap, Vec2 origin, Vec2 size) {
  PictureSource source;
  source.origin = origin;
  source.size = size;
  if (!bitmap) return source;
  source.width = bitmap->width;
  source.height = bitmap->height;
  // Points at the bitmap's member but shares ownership of the whole bitmap, which therefore lives
  // as long as the source.
  source.pixels = std::shared_ptr<const Bytes>(bitmap, &bitmap->pixels);
  return source;
}

bool picturePixelsComplete(const PictureSource& source) {
  if (source.width <= 0 || source.height <= 0 || !source.pixels) return false;
  auto w = static_cast<std::uint64_t>(source.width);
  auto h = static_cast<std::uint64_t>(source.height);
  std::uint64_t have = source.pixels->size() / 4;
  // Dividing gives the test w * h <= have without a product that could overflow; w is above 0
  // here.
  return w <= have && h <= have / w;
}

void checkPicturePixels(const PictureSource& source, std::string_view operation) {
  if (source.width <= 0 || source.height <= 0) return;
  if (!picturePixelsComplete(source))
    throw ValueError(std::string(operation) + ": the picture's pixel data is damaged");
}

}  // namespace torlen
