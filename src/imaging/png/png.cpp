#include "imaging/png/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "imaging/compress/compress.h"
#include "imaging/png/png_steps.h"

namespace torlen {
namespace {

// Largest side and pixel count a PNG may have here (2^27 pixels is 512 MiB
// of RGBA).
constexpr std::uint32_t kMaxPngSide = 65536;
constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 27;

// Progress runs to 800 while the image data inflates and on to 1000 over the
// rows, reported after every kRowsPerReport rows.
constexpr std::int64_t kProgressTotal = 1000;
constexpr std::int64_t kInflateShare = 800;
constexpr std::int64_t kRowsPerReport = 64;

struct Pass {
  std::int64_t firstColumn;
  std::int64_t firstRow;
  std::int64_t columnStep;
  std::int64_t rowStep;
};

// Adam7 passes (PNG standard, ISO/IEC 15948, section 8.2).
constexpr std::array<Pass, 7> kAdam7 = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};
constexpr std::array<Pass, 1> kWholeImage = {{{0, 0, 1, 1}}};

// How a row's samples become RGBA.
struct PixelFormat {
  int colourType;
  int depth;
  bool hasKey = false;
  std::array<std::uint32_t, 3> key{};           // grey in [0], or R, G, B
  std::array<std::uint8_t, 256 * 4> palette{};  // RGBA per index
};

int samplesPerPixel(int colourType) {
  switch (colourType) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      pngFail("bad PNG colour type");
  }
}

bool depthAllowed(int colourType, int depth) {
  switch (colourType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
      return depth == 8 || depth == 16;
  }
}

std::int64_t passColumns(const Pass& pass, std::int64_t width) {
  return (width - pass.firstColumn + pass.columnStep - 1) / pass.columnStep;
}

std::int64_t passRows(const Pass& pass, std::int64_t height) {
  return (height - pass.firstRow + pass.rowStep - 1) / pass.rowStep;
}

// Bytes of one pass row after its filter-type byte.
std::int64_t rowDataBytes(std::int64_t columns, int bitsPerPixel) {
  return (columns * bitsPerPixel + 7) / 8;
}

inline std::uint8_t keyAlpha(bool hit) { return hit ? 0 : 255; }

// Converts `columns` pixels of an unfiltered row into RGBA at dst, advancing
// dst by `step` bytes per pixel.
void convertRow(const std::uint8_t* row, std::int64_t columns, std::uint8_t* dst,
                std::ptrdiff_t step, const PixelFormat& f) {
  const bool hasKey = f.hasKey;
  switch (f.colourType * 100 + f.depth) {
    case 1:
    case 2:
    case 4:  // grey, 1/2/4 bits
    case 301:
    case 302:
    case 304:
    case 308: {  // palette
      const int depth = f.depth;
      const std::uint32_t mask = (1u << depth) - 1;
      const bool palette = f.colourType == 3;
      for (std::int64_t i = 0; i < columns; ++i, dst += step) {
        std::int64_t bit = i * depth;
        std::uint32_t v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        if (palette) {
          std::memcpy(dst, &f.palette[v * 4], 4);
        } else {
          auto g = static_cast<std::uint8_t>(v * 255 / mask);
          dst[0] = dst[1] = dst[2] = g;
          dst[3] = keyAlpha(hasKey && v == f.key[0]);
        }
      }
      return;
    }
    case 8:
      for (std::int64_t i = 0; i < columns; ++i, dst += step) {
        dst[0] = dst[1] = dst[2] = row[i];
        dst[3] = keyAlpha(hasKey && row[i] == f.key[0]);
      }
      return;
    case 16:
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 2) {
        dst[0] = dst[1] = dst[2] = row[0];
        dst[3] = keyAlpha(hasKey && loadU16be(row) == f.key[0]);
      }
      return;
    case 208:
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 3) {
        dst[0] = row[0];
        dst[1] = row[1];
        dst[2] = row[2];
        dst[3] = keyAlpha(hasKey && row[0] == f.key[0] && row[1] == f.key[1] && row[2] == f.key[2]);
      }
      return;
    case 216:
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 6) {
        dst[0] = row[0];
        dst[1] = row[2];
        dst[2] = row[4];
        dst[3] = keyAlpha(hasKey && loadU16be(row) == f.key[0] && loadU16be(row + 2) == f.key[1] &&
                          loadU16be(row + 4) == f.key[2]);
      }
      return;
    case 408:
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 2) {
        dst[0] = dst[1] = dst[2] = row[0];
        dst[3] = row[1];
      }
      return;
    case 416:
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 4) {
        dst[0] = dst[1] = dst[2] = row[0];
        dst[3] = row[2];
      }
      return;
    case 608:
      if (step == 4) {
        std::memcpy(dst, row, static_cast<std::size_t>(columns) * 4);
        return;
      }
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 4) std::memcpy(dst, row, 4);
      return;
    case 616:
      for (std::int64_t i = 0; i < columns; ++i, dst += step, row += 8) {
        dst[0] = row[0];
        dst[1] = row[2];
        dst[2] = row[4];
        dst[3] = row[6];
      }
      return;
    default:
      return;  // excluded by the header checks
  }
}

PixelFormat makePixelFormat(const PngHeader& header, std::span<const std::uint8_t> plte,
                            std::span<const std::uint8_t> trns) {
  PixelFormat f{header.colourType, header.depth};
  if (header.colourType == 3) {
    std::size_t entries = std::min<std::size_t>(plte.size() / 3, 256);
    for (std::size_t i = 0; i < entries; ++i) {
      f.palette[i * 4 + 0] = plte[i * 3 + 0];
      f.palette[i * 4 + 1] = plte[i * 3 + 1];
      f.palette[i * 4 + 2] = plte[i * 3 + 2];
      f.palette[i * 4 + 3] = i < trns.size() ? trns[i] : 255;
    }
    return f;
  }
  // A key too short for the colour type is ignored.
  ByteReader key(trns, pngFail, "truncated PNG tRNS");
  if (header.colourType == 0 && key.has(2)) {
    f.hasKey = true;
    f.key[0] = key.u16be();
  } else if (header.colourType == 2 && key.has(6)) {
    f.hasKey = true;
    f.key = {key.u16be(), key.u16be(), key.u16be()};
  }
  return f;
}

// Chunk types the decoder reads (section 11.2).
constexpr std::uint32_t kIhdr = pngChunkType("IHDR");
constexpr std::uint32_t kPlte = pngChunkType("PLTE");
constexpr std::uint32_t kTrns = pngChunkType("tRNS");
constexpr std::uint32_t kIdat = pngChunkType("IDAT");
constexpr std::uint32_t kIend = pngChunkType("IEND");

// One decode: the chunk walk gathers the header, palette, transparency and
// image data; the image data is inflated and its rows unfiltered and turned
// into RGBA.
class PngDecoder {
 public:
  PngDecoder(std::span<const std::uint8_t> data, const ProgressFn& progress)
      : data_(data), progress_(progress) {}

  ImagePtr decode() {
    readChunks();
    checkHeader();
    inflateImageData();
    format_ = makePixelFormat(header_, plte_, trns_);
    if (header_.interlace == 0) {
      convertInPlace();
    } else {
      convertPasses();
    }
    if (progress_) progress_(kProgressTotal, kProgressTotal);
    return image_;
  }

 private:
  void readChunks();
  void readHeader(std::span<const std::uint8_t> payload);
  void checkHeader();
  void inflateImageData();
  void convertInPlace();
  void convertPasses();
  void rowDone();

  std::span<const std::uint8_t> data_;
  const ProgressFn& progress_;
  PngHeader header_;
  bool haveHeader_ = false;
  std::span<const std::uint8_t> plte_;
  std::span<const std::uint8_t> trns_;
  std::vector<std::span<const std::uint8_t>> idats_;

  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  int bitsPerPixel_ = 0;
  std::size_t unfilterDistance_ = 0;
  std::span<const Pass> passes_;
  std::size_t expectedBytes_ = 0;  // of all pass rows with their filter bytes
  PixelFormat format_{};
  Bytes buffer_;
  ImagePtr image_;
  std::int64_t rowsDone_ = 0;
};

void PngDecoder::readChunks() {
  // CRCs are skipped unread; a chunk cut by the end of the input ends the
  // walk, so every read below has been checked.
  ByteReader in(data_, pngFail, "truncated PNG chunk");
  in.skip(kPngSignature.size());
  while (in.has(kPngChunkHeaderBytes)) {
    const PngChunkHeader chunk = readPngChunkHeader(in);
    if (!in.has(chunk.length)) return;
    const std::span<const std::uint8_t> payload = in.bytes(chunk.length);
    switch (chunk.type) {
      case kIhdr:
        readHeader(payload);
        break;
      case kPlte:
        plte_ = payload;
        break;
      case kTrns:
        trns_ = payload;
        break;
      case kIdat:
        idats_.push_back(payload);
        break;
      case kIend:
        return;
      default:
        break;  // other chunks are skipped
    }
    if (!in.has(4)) return;
    in.skip(4);  // the CRC
  }
}

void PngDecoder::readHeader(std::span<const std::uint8_t> payload) {
  ByteReader in(payload, pngFail, "bad PNG header");
  header_ = readPngHeader(in);
  haveHeader_ = true;
}

void PngDecoder::checkHeader() {
  if (!haveHeader_) pngFail("PNG without a header");
  width_ = header_.width;
  height_ = header_.height;
  if (width_ == 0 || height_ == 0 || width_ > kMaxPngSide || height_ > kMaxPngSide ||
      static_cast<std::uint64_t>(width_ * height_) > kMaxPngPixels) {
    pngFail("unsupported PNG size " + std::to_string(width_) + " x " + std::to_string(height_));
  }
  if (header_.interlace > 1) pngFail("bad PNG interlace method");
  const int samples = samplesPerPixel(header_.colourType);
  if (!depthAllowed(header_.colourType, header_.depth)) {
    pngFail("bad PNG bit depth " + std::to_string(header_.depth));
  }
  if (header_.colourType == 3 && plte_.size() < 3) pngFail("PNG palette missing");

  bitsPerPixel_ = header_.depth * samples;
  unfilterDistance_ = bitsPerPixel_ < 16 ? 1 : static_cast<std::size_t>(bitsPerPixel_ / 8);
  passes_ =
      header_.interlace == 1 ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWholeImage);
  // At most 2^27 pixels of 64 bits plus a filter byte per row: no overflow.
  std::int64_t expected = 0;
  for (const Pass& pass : passes_) {
    std::int64_t columns = passColumns(pass, width_);
    std::int64_t rows = passRows(pass, height_);
    if (columns > 0 && rows > 0) expected += rows * (1 + rowDataBytes(columns, bitsPerPixel_));
  }
  expectedBytes_ = static_cast<std::size_t>(expected);
}

void PngDecoder::inflateImageData() {
  ProgressFn inflateProgress;
  if (progress_) {
    inflateProgress = [this](std::int64_t done, std::int64_t total) {
      progress_(done * kInflateShare / std::max<std::int64_t>(total, 1), kProgressTotal);
    };
  }
  // Rows that are not interlaced become RGBA in the buffer they inflate
  // into, so it holds whichever is larger: the image data or the image.
  // Interlaced rows are scattered into an image of their own. A single IDAT
  // is read in place; several are joined in the tail of the buffer or of the
  // image, where they are spent before pixels are written there.
  const auto imageBytes = static_cast<std::size_t>(width_ * height_ * 4);
  const bool inPlace = header_.interlace == 0;
  std::size_t joinedBytes = 0;
  if (idats_.size() > 1) {
    for (auto idat : idats_) joinedBytes += idat.size();
  }
  const bool joinInImage = !inPlace && joinedBytes <= imageBytes;
  buffer_.resize(inPlace ? std::max(expectedBytes_ + joinedBytes, imageBytes)
                         : expectedBytes_ + (joinInImage ? 0 : joinedBytes));
  if (!inPlace) image_ = newImage(width_, height_, 4);
  std::span<const std::uint8_t> imageData;
  if (idats_.size() == 1) {
    imageData = idats_.front();
  } else if (joinedBytes > 0) {
    Bytes& holder = joinInImage ? image_->pixels : buffer_;
    std::uint8_t* joined = holder.data() + holder.size() - joinedBytes;
    imageData = std::span<const std::uint8_t>(joined, joinedBytes);
    for (auto idat : idats_) joined = std::copy(idat.begin(), idat.end(), joined);
  }
  // The buffer is at least as long as the limit, so inflating never moves it.
  std::size_t inflated = inflateInto(imageData, true, inflateProgress, buffer_,
                                     static_cast<std::int64_t>(expectedBytes_));
  // Short data is padded with zero bytes.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(inflated),
            buffer_.begin() + static_cast<std::ptrdiff_t>(expectedBytes_), 0);
}

void PngDecoder::rowDone() {
  ++rowsDone_;
  if (progress_ && rowsDone_ % kRowsPerReport == 0) {
    progress_(
        kInflateShare + std::min(rowsDone_, height_) * (kProgressTotal - kInflateShare) / height_,
        kProgressTotal);
  }
}

void PngDecoder::convertInPlace() {
  // A pixel row never starts before its filtered row (rows of at most 4
  // bytes a pixel) or never ends after it (wider ones). Narrow rows are
  // therefore all unfiltered first and then converted from the last one
  // up; wide rows are converted as they are unfiltered. Each row is
  // converted from a copy, which is also the row above for the next one.
  const auto rowBytes = static_cast<std::size_t>(rowDataBytes(width_, bitsPerPixel_));
  const auto pixelRowBytes = static_cast<std::size_t>(width_) * 4;
  const bool narrow = rowBytes + 1 <= pixelRowBytes;
  Bytes copy(rowBytes, 0);
  std::uint8_t* base = buffer_.data();
  for (std::int64_t r = 0; r < height_; ++r) {
    std::uint8_t* filtered = base + static_cast<std::size_t>(r) * (rowBytes + 1);
    const std::uint8_t* above = narrow && r > 0 ? filtered - rowBytes : copy.data();
    unfilterRow(filtered[0], filtered + 1, above, rowBytes, unfilterDistance_);
    if (!narrow) {
      std::memcpy(copy.data(), filtered + 1, rowBytes);
      convertRow(copy.data(), width_, base + static_cast<std::size_t>(r) * pixelRowBytes, 4,
                 format_);
    }
    rowDone();
  }
  if (narrow) {
    for (std::int64_t r = height_ - 1; r >= 0; --r) {
      std::memcpy(copy.data(), base + static_cast<std::size_t>(r) * (rowBytes + 1) + 1, rowBytes);
      convertRow(copy.data(), width_, base + static_cast<std::size_t>(r) * pixelRowBytes, 4,
                 format_);
    }
  }
  buffer_.resize(static_cast<std::size_t>(width_ * height_ * 4));
  image_ = std::make_shared<Image>();
  image_->width = width_;
  image_->height = height_;
  image_->channels = 4;
  image_->pixels = std::move(buffer_);
}

void PngDecoder::convertPasses() {
  std::uint8_t* pixels = image_->pixels.data();
  std::uint8_t* next = buffer_.data();
  for (const Pass& pass : passes_) {
    std::int64_t columns = passColumns(pass, width_);
    std::int64_t rows = passRows(pass, height_);
    if (columns <= 0 || rows <= 0) continue;
    auto rowBytes = static_cast<std::size_t>(rowDataBytes(columns, bitsPerPixel_));
    const Bytes zeroRow(rowBytes, 0);
    const std::uint8_t* previous = zeroRow.data();
    for (std::int64_t r = 0; r < rows; ++r) {
      std::uint8_t* row = next + 1;
      unfilterRow(next[0], row, previous, rowBytes, unfilterDistance_);
      previous = row;
      next = row + rowBytes;
      std::int64_t y = pass.firstRow + r * pass.rowStep;
      convertRow(row, columns, pixels + (y * width_ + pass.firstColumn) * 4, pass.columnStep * 4,
                 format_);
      rowDone();
    }
  }
}

}  // namespace

bool isPng(std::span<const std::uint8_t> data) {
  return data.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.begin() + 4, data.begin());
}

ImagePtr decodePng(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  if (!isPng(data)) pngFail("not a PNG");
  return PngDecoder(data, progress).decode();
}

ImagePtr readPngFile(const std::filesystem::path& path) { return decodePng(readWholeFile(path)); }

}  // namespace torlen
