#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/bytes.h"
#include "geometry/core/core.h"
#include "imaging/bitmap.h"

namespace torlen {

// The picture a Laser Picture or Photo V-Carve calculation works from: RGBA pixels, 4 bytes a
// pixel with rows from the top, placed on the job by its lower-left corner and its size in mm.
// Copies share the pixel bytes.
struct PictureSource {
  std::int64_t width = 0;   // pixel columns
  std::int64_t height = 0;  // pixel rows
  std::shared_ptr<const Bytes> pixels;
  Vec2 origin;  // lower-left corner on the job
  Vec2 size;    // width and height on the job
};

// The same record under the name the Photo V-Carve operation gives it.
using PhotoSource = PictureSource;

// The bitmap placed at origin with size; the pixel bytes stay the bitmap's. A missing bitmap
// gives a picture without pixels.
PictureSource pictureFromBitmap(const BitmapPtr& bitmap, Vec2 origin, Vec2 size);

// The copy shares the pixel bytes.
inline PictureSource copyPictureSource(const PictureSource& source) { return source; }

// Whether the pixel bytes hold width x height x 4 bytes (both counts above 0), worked out
// without overflow.
bool picturePixelsComplete(const PictureSource& source);

// ValueError "<operation>: the picture's pixel data is damaged" when the picture has pixel
// columns and rows but fewer bytes than they need.
void checkPicturePixels(const PictureSource& source, std::string_view operation);

}  // namespace torlen
