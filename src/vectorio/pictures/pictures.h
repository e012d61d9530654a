#pragma once

// The pictures of the program's own files: the header thumbnail and the sheet pictures read
// back out of a container file without reading its JSON part.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// A header thumbnail has 8 to 2,000,000 bytes; at most the first 128 bytes of a file are read
// to find the header and at most 64 MiB of its parts area.
inline constexpr std::int64_t kMinTorlenThumbnail = 8;
inline constexpr std::int64_t kMaxTorlenThumbnail = 2'000'000;
inline constexpr std::int64_t kTorlenHeaderLookAhead = 128;
inline constexpr std::int64_t kMaxPreviewPartsArea = std::int64_t{64} << 20;

// One picture of a sheet side.
struct SheetPreview {
  int sheet = 0;     // from 0
  int side = 0;      // 0 top, 1 bottom
  std::string name;  // "" when the file names none
  Bytes png;         // may be empty for a top picture that was not a PNG
};

// The header thumbnail (PNG bytes) out of the first bytes of a container file, which must hold
// the header and the whole thumbnail; empty when there is none.
Bytes thumbnailFromTorlenBytes(std::span<const std::uint8_t> data);
// The header thumbnail of the file; empty on any failure.
Bytes readTorlenThumbnail(const std::filesystem::path& path);
// Sets thumbnail as readTorlenThumbnail does and returns the raw parts area (at most
// kMaxPreviewPartsArea bytes; empty without a thumbnail or a parts area). IOError passes.
Bytes readTorlenPreviewParts(const std::filesystem::path& path, Bytes& thumbnail);
// Every sheet picture of the file, sheet by sheet, the top before the bottom; empty on any
// failure and for a file without a header thumbnail.
std::vector<SheetPreview> readSheetPreviews(const std::filesystem::path& path);

// A picture read back here is drawn at 256 x 256; a PNG of 2,000,000 bytes may still claim
// 65,535 x 65,535 pixels. Code that decodes one first reads its header and leaves out any
// picture wider or taller than this.
inline constexpr std::int64_t kMaxPreviewSide = 4096;
// The PNG's width and height from its header; false when the bytes do not begin with a PNG
// signature and header chunk.
bool readPreviewPngSize(std::span<const std::uint8_t> png, std::int64_t& width,
                        std::int64_t& height);
// The decoded picture (4 channels), or none for a picture above kMaxPreviewSide on a side, one
// without a header or one that does not decode.
ImagePtr decodePreviewPng(std::span<const std::uint8_t> png);

}  // namespace torlen
