#include "imaging/bitmap.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/errors.h"
#include "imaging/png/png.h"

namespace torlen {
namespace {

std::atomic<std::int64_t> lastBitmapId{0};

// width * height of an image whose pixels hold at least that many pixels of
// its channel count.
std::size_t checkedPixelCount(const Image& image) {
  if (image.width < 0 || image.height < 0 || image.channels < 1 ||
      (image.width != 0 &&
       image.height > std::numeric_limits<std::int64_t>::max() / 4 / image.width)) {
    throw ValueError("image size out of range");
  }
  const auto count = static_cast<std::size_t>(image.width * image.height);
  if (count != 0 && image.pixels.size() / count < static_cast<std::size_t>(image.channels)) {
    throw ValueError("image pixels do not match its size");
  }
  return count;
}

}  // namespace

std::int64_t nextBitmapId() { return lastBitmapId.fetch_add(1) + 1; }

Bytes imageToRgba(const Image& image) {
  const std::int64_t channels = image.channels;
  const std::size_t count = checkedPixelCount(image);
  if (channels == 4) return Bytes(image.pixels.begin(), image.pixels.begin() + count * 4);

  Bytes rgba(count * 4);
  const std::uint8_t* in = image.pixels.data();
  std::uint8_t* out = rgba.data();
  const auto step = static_cast<std::size_t>(channels);
  for (std::size_t i = 0; i < count; ++i, in += step, out += 4) {
    if (channels <= 2) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = channels == 2 ? in[1] : 255;
    } else {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
  return rgba;
}

BitmapPtr newBitmap(ImagePtr image, Bytes fileBytes, bool subFilter) {
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = image->width;
  bitmap->height = image->height;
  const bool handOver = image->channels == 4 && image.use_count() == 1 &&
                        image->pixels.size() == checkedPixelCount(*image) * 4;
  if (handOver) {
    if (fileBytes.empty()) fileBytes = encodePng(*image, subFilter);
    bitmap->pixels = std::move(image->pixels);
  } else {
    Image rgba{image->width, image->height, 4, imageToRgba(*image)};
    image.reset();
    if (fileBytes.empty()) fileBytes = encodePng(rgba, subFilter);
    bitmap->pixels = std::move(rgba.pixels);
  }
  image.reset();
  bitmap->fileBytes = std::move(fileBytes);
  bitmap->id = nextBitmapId();
  return bitmap;
}

BitmapPtr mirroredBitmap(const Bitmap& bitmap, bool flipX, bool flipY) {
  auto image = std::make_shared<Image>();
  image->width = bitmap.width;
  image->height = bitmap.height;
  image->channels = 4;
  const auto w = static_cast<std::size_t>(bitmap.width);
  const auto h = static_cast<std::size_t>(bitmap.height);
  if (bitmap.pixels.size() != w * h * 4) return nullptr;
  image->pixels.resize(bitmap.pixels.size());
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t from = flipY ? h - 1 - y : y;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t fromX = flipX ? w - 1 - x : x;
      std::copy_n(bitmap.pixels.begin() + static_cast<std::ptrdiff_t>((from * w + fromX) * 4), 4,
                  image->pixels.begin() + static_cast<std::ptrdiff_t>((y * w + x) * 4));
    }
  }
  return newBitmap(std::move(image), {}, true);
}

}  // namespace torlen
