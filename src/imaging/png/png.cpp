#include "imaging/png/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "imaging/compress/inflate.h"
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

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
};

// How a row's samples become RGBA.
struct PixelFormat {
  int colourType;
  int depth;
  bool hasKey = false;
  std::array<std::uint32_t, 3> key{};           // grey in [0], or R, G, B
  std::array<std::uint8_t, 256 * 4> palette{};  // RGBA per index
};

std::uint32_t readBig32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

std::uint32_t readBig16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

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
        dst[3] = keyAlpha(hasKey && readBig16(row) == f.key[0]);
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
        dst[3] = keyAlpha(hasKey && readBig16(row) == f.key[0] && readBig16(row + 2) == f.key[1] &&
                          readBig16(row + 4) == f.key[2]);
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

PixelFormat makePixelFormat(const PngHeader& header, const Bytes& plte, const Bytes& trns) {
  PixelFormat f{header.colourType, header.depth};
  if (header.colourType == 3) {
    std::size_t entries = std::min<std::size_t>(plte.size() / 3, 256);
    for (std::size_t i = 0; i < entries; ++i) {
      f.palette[i * 4 + 0] = plte[i * 3 + 0];
      f.palette[i * 4 + 1] = plte[i * 3 + 1];
      f.palette[i * 4 + 2] = plte[i * 3 + 2];
      f.palette[i * 4 + 3] = i < trns.size() ? trns[i] : 255;
    }
  } else if (header.colourType == 0 && trns.size() >= 2) {
    f.hasKey = true;
    f.key[0] = readBig16(trns.data());
  } else if (header.colourType == 2 && trns.size() >= 6) {
    f.hasKey = true;
    f.key = {readBig16(trns.data()), readBig16(trns.data() + 2), readBig16(trns.data() + 4)};
  }
  return f;
}

bool isType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

void pngFail(std::string_view text) { throw ValueError(std::string(text)); }

bool isPng(std::span<const std::uint8_t> data) {
  return data.size() >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
}

ImagePtr decodePng(std::span<const std::uint8_t> data, const ProgressFn& progress) {
  if (!isPng(data)) pngFail("not a PNG");
  if (data.size() < 16 || readBig32(data.data() + 8) > data.size() - 16) {
    pngFail("PNG without a header");
  }

  // The chunk walk: CRCs are skipped unread, a chunk cut by the end of the
  // input ends the walk.
  PngHeader header;
  bool haveHeader = false;
  Bytes plte;
  Bytes trns;
  std::vector<std::span<const std::uint8_t>> idats;
  std::size_t offset = 8;
  while (offset <= data.size() && data.size() - offset >= 8) {
    const std::uint8_t* chunk = data.data() + offset;
    std::uint32_t length = readBig32(chunk);
    if (length > data.size() - offset - 8) break;
    const std::uint8_t* type = chunk + 4;
    std::span<const std::uint8_t> body = data.subspan(offset + 8, length);
    if (isType(type, "IHDR")) {
      if (length < 13) pngFail("bad PNG header");
      header = {readBig32(body.data()), readBig32(body.data() + 4), body[8], body[9], body[12]};
      haveHeader = true;
    } else if (isType(type, "PLTE")) {
      plte.assign(body.begin(), body.end());
    } else if (isType(type, "tRNS")) {
      trns.assign(body.begin(), body.end());
    } else if (isType(type, "IDAT")) {
      idats.push_back(body);
    } else if (isType(type, "IEND")) {
      break;
    }
    offset += std::size_t{length} + 12;
  }

  if (!haveHeader) pngFail("PNG without a header");
  const std::int64_t width = header.width;
  const std::int64_t height = header.height;
  if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide ||
      static_cast<std::uint64_t>(width * height) > kMaxPngPixels) {
    pngFail("unsupported PNG size " + std::to_string(width) + " x " + std::to_string(height));
  }
  if (header.interlace > 1) pngFail("bad PNG interlace method");
  const int samples = samplesPerPixel(header.colourType);
  if (!depthAllowed(header.colourType, header.depth)) {
    pngFail("bad PNG bit depth " + std::to_string(header.depth));
  }
  if (header.colourType == 3 && plte.size() < 3) pngFail("PNG palette missing");

  const int bitsPerPixel = header.depth * samples;
  const std::size_t unfilterDistance =
      bitsPerPixel < 16 ? 1 : static_cast<std::size_t>(bitsPerPixel / 8);
  const std::span<const Pass> passes =
      header.interlace == 1 ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWholeImage);
  // At most 2^27 pixels of 64 bits plus a filter byte per row: no overflow.
  std::int64_t expected = 0;
  for (const Pass& pass : passes) {
    std::int64_t columns = passColumns(pass, width);
    std::int64_t rows = passRows(pass, height);
    if (columns > 0 && rows > 0) expected += rows * (1 + rowDataBytes(columns, bitsPerPixel));
  }

  ProgressFn inflateProgress;
  if (progress) {
    inflateProgress = [&progress](std::int64_t done, std::int64_t total) {
      progress(done * kInflateShare / std::max<std::int64_t>(total, 1), kProgressTotal);
    };
  }
  // Rows that are not interlaced become RGBA in the buffer they inflate
  // into, so it holds whichever is larger: the image data or the image.
  // Interlaced rows are scattered into an image of their own. A single IDAT
  // is read in place; several are joined in the tail of the buffer or of the
  // image, where they are spent before pixels are written there.
  const auto imageBytes = static_cast<std::size_t>(width * height * 4);
  const auto expectedBytes = static_cast<std::size_t>(expected);
  const bool inPlace = header.interlace == 0;
  std::size_t joinedBytes = 0;
  if (idats.size() > 1) {
    for (auto idat : idats) joinedBytes += idat.size();
  }
  const bool joinInImage = !inPlace && joinedBytes <= imageBytes;
  Bytes buffer(inPlace ? std::max(expectedBytes + joinedBytes, imageBytes)
                       : expectedBytes + (joinInImage ? 0 : joinedBytes));
  ImagePtr image = inPlace ? nullptr : newImage(width, height, 4);
  std::span<const std::uint8_t> imageData;
  if (idats.size() == 1) {
    imageData = idats.front();
  } else if (joinedBytes > 0) {
    Bytes& holder = joinInImage ? image->pixels : buffer;
    std::uint8_t* joined = holder.data() + holder.size() - joinedBytes;
    imageData = std::span<const std::uint8_t>(joined, joinedBytes);
    for (auto idat : idats) joined = std::copy(idat.begin(), idat.end(), joined);
  }
  // The buffer is at least as long as the limit, so inflating never moves it.
  std::size_t inflated = inflateInto(imageData, true, inflateProgress, buffer, expected);
  // Short data is padded with zero bytes.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(inflated),
            buffer.begin() + static_cast<std::ptrdiff_t>(expectedBytes), 0);

  const PixelFormat format = makePixelFormat(header, plte, trns);
  std::int64_t rowsDone = 0;
  auto rowDone = [&] {
    ++rowsDone;
    if (progress && rowsDone % kRowsPerReport == 0) {
      progress(
          kInflateShare + std::min(rowsDone, height) * (kProgressTotal - kInflateShare) / height,
          kProgressTotal);
    }
  };

  if (inPlace) {
    // A pixel row never starts before its filtered row (rows of at most 4
    // bytes a pixel) or never ends after it (wider ones). Narrow rows are
    // therefore all unfiltered first and then converted from the last one
    // up; wide rows are converted as they are unfiltered. Each row is
    // converted from a copy, which is also the row above for the next one.
    const auto rowBytes = static_cast<std::size_t>(rowDataBytes(width, bitsPerPixel));
    const auto pixelRowBytes = static_cast<std::size_t>(width) * 4;
    const bool narrow = rowBytes + 1 <= pixelRowBytes;
    Bytes copy(rowBytes, 0);
    std::uint8_t* base = buffer.data();
    for (std::int64_t r = 0; r < height; ++r) {
      std::uint8_t* filtered = base + static_cast<std::size_t>(r) * (rowBytes + 1);
      const std::uint8_t* above = narrow && r > 0 ? filtered - rowBytes : copy.data();
      unfilterRow(filtered[0], filtered + 1, above, rowBytes, unfilterDistance);
      if (!narrow) {
        std::memcpy(copy.data(), filtered + 1, rowBytes);
        convertRow(copy.data(), width, base + static_cast<std::size_t>(r) * pixelRowBytes, 4,
                   format);
      }
      rowDone();
    }
    if (narrow) {
      for (std::int64_t r = height - 1; r >= 0; --r) {
        std::memcpy(copy.data(), base + static_cast<std::size_t>(r) * (rowBytes + 1) + 1, rowBytes);
        convertRow(copy.data(), width, base + static_cast<std::size_t>(r) * pixelRowBytes, 4,
                   format);
      }
    }
    buffer.resize(imageBytes);
    image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->channels = 4;
    image->pixels = std::move(buffer);
  } else {
    std::uint8_t* pixels = image->pixels.data();
    std::uint8_t* next = buffer.data();
    for (const Pass& pass : passes) {
      std::int64_t columns = passColumns(pass, width);
      std::int64_t rows = passRows(pass, height);
      if (columns <= 0 || rows <= 0) continue;
      auto rowBytes = static_cast<std::size_t>(rowDataBytes(columns, bitsPerPixel));
      const Bytes zeroRow(rowBytes, 0);
      const std::uint8_t* previous = zeroRow.data();
      for (std::int64_t r = 0; r < rows; ++r) {
        std::uint8_t* row = next + 1;
        unfilterRow(next[0], row, previous, rowBytes, unfilterDistance);
        previous = row;
        next = row + rowBytes;
        std::int64_t y = pass.firstRow + r * pass.rowStep;
        convertRow(row, columns, pixels + (y * width + pass.firstColumn) * 4, pass.columnStep * 4,
                   format);
        rowDone();
      }
    }
  }
  if (progress) progress(kProgressTotal, kProgressTotal);
  return image;
}

ImagePtr readPngFile(const std::filesystem::path& path) { return decodePng(readWholeFile(path)); }

}  // namespace torlen
