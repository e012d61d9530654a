#include "imaging/image_sniff.h"

#include <algorithm>

#include "base/file_io.h"
#include "imaging/bmp/bmp.h"
#include "imaging/gif/gif.h"
#include "imaging/jpeg/jpeg.h"
#include "imaging/png/png.h"
#include "imaging/tiff/tiff.h"
#include "imaging/webp/webp.h"

namespace torlen {
namespace {

// The decoder of a format, with the caller's progress (or none).
ImagePtr decodeAs(ImageFormat format, std::span<const std::uint8_t> data,
                  const ProgressFn& progress) {
  switch (format) {
    case ifPng:
      return decodePng(data, progress);
    case ifWebp:
      return decodeWebp(data, progress);
    case ifJpeg:
      return decodeJpeg(data, progress);
    case ifGif:
      return decodeGif(data, progress);
    case ifTiff:
      return decodeTiff(data, progress);
    case ifBmp:
    case ifDib:
      break;
  }
  return decodeDib(data, format == ifBmp, progress);
}

}  // namespace

ImageFormat sniffImageFormat(std::span<const std::uint8_t> data) {
  if (isPng(data)) return ifPng;
  if (isJpeg(data)) return ifJpeg;
  if (isGif(data)) return ifGif;
  if (isWebp(data)) return ifWebp;
  if (isTiff(data)) return ifTiff;
  return isBmp(data) ? ifBmp : ifDib;
}

ImagePtr decodeImage(std::span<const std::uint8_t> data) {
  return decodeAs(sniffImageFormat(data), data, {});
}

ImagePtr loadImageFile(const std::filesystem::path& path) {
  return decodeImage(readWholeFile(path));
}

BitmapPtr decodeBitmap(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  const ImageFormat format = sniffImageFormat(data);
  ImagePtr image;
  Bytes stored;  // empty: store a PNG of the pixels
  if (format == ifBmp || format == ifDib) {
    // The BMP decoder counts rows; its work is the first 30 per cent, the
    // PNG made afterwards the rest.
    ProgressFn scaled;
    if (progress) {
      scaled = [&](std::int64_t done, std::int64_t total) {
        progress(done * 300 / std::max<std::int64_t>(total, 1), 1000);
      };
    }
    image = decodeAs(format, data, scaled);
    if (progress) progress(300, 1000);
  } else {
    image = decodeAs(format, data, progress);
    // An uncompressed TIFF is stored as a PNG; one that compresses well as it came.
    const std::int64_t half = image->width * image->height * image->channels / 2;
    if (format != ifTiff || static_cast<std::int64_t>(data.size()) < half) {
      stored.assign(data.begin(), data.end());
    }
  }
  BitmapPtr bitmap = newBitmap(std::move(image), std::move(stored), true);
  if (progress) progress(1000, 1000);
  return bitmap;
}

BitmapPtr loadBitmapFile(const std::filesystem::path& path, const ProgressFn& progress) {
  return decodeBitmap(readWholeFile(path), progress);
}

}  // namespace torlen
