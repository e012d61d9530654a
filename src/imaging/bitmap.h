#pragma once

#include <cstdint>
#include <memory>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// A picture of the document: RGBA pixels, rows from the top, and the encoded
// bytes that the project stores. Shared by the document, its undo copies and
// worker jobs, and never changed once made.
struct Bitmap {
  std::int64_t id = 0;  // unique within the run, from 1
  std::int64_t width = 0;
  std::int64_t height = 0;
  Bytes pixels;     // width * height * 4
  Bytes fileBytes;  // the imported file, or a PNG of pixels
};

using BitmapPtr = std::shared_ptr<const Bitmap>;

// The next bitmap id; safe to call from any thread.
std::int64_t nextBitmapId();

// The image's pixels as RGBA: 1 channel is grey, 2 grey and alpha, 4 taken
// as they are, 3 or more read as R, G, B with alpha 255.
Bytes imageToRgba(const Image& image);

// A bitmap of the image with the given file bytes, or, when they are empty,
// the PNG of its RGBA pixels (Sub-filtered and deflated when subFilter is
// set, else unfiltered and stored). A 4-channel image held only here gives up
// its pixel storage without a copy. The encoder's errors pass through.
BitmapPtr newBitmap(ImagePtr image, Bytes fileBytes, bool subFilter);

// A new bitmap of the picture turned over left to right (flipX) and or top to bottom (flipY),
// its file bytes the PNG of the turned pixels; none when the pixels do not fill its size.
BitmapPtr mirroredBitmap(const Bitmap& bitmap, bool flipX, bool flipY);

}  // namespace torlen
