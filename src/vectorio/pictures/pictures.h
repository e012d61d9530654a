#pragma once

// The pictures of the program's own files: the header thumbnail and the sheet pictures read
// back out of a container file without reading its JSON part, and the pictures drawn for
// them in plain software: a project's sheet sides, a clip's silhouette and a tool file's row
// of tools.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "document/document.h"
#include "geometry/path/path_types.h"
#include "imaging/image.h"
#include "relief/relief.h"
#include "tools/tool.h"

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

// Drawn pictures. Each is a new square image of size x size pixels with 4 channels, R, G, B, A
// with straight alpha, transparent where nothing is drawn; the files store them at 256 x 256.
// A negative size raises ValueError "negative picture size", one above kMaxImagePixels pixels
// OverflowError "picture too large (<size> x <size>)"; errors of the queries used pass through.

// The picture of one sheet side: the whole stock of the job (shaded by the relief's composed
// grid when the relief has components; composed first when recompose is set and it is missing
// or dirty), the bitmaps and the outlines in their layer colours of the objects on that sheet
// side and a visible layer, all centred with a margin of 3 % of the size (at least 2 pixels).
// relief may be none. The stock colour is the base colour of the sheet's material.
ImagePtr drawProjectPicture(const Document& doc, Relief* relief, const Rgb& stockColor, int size,
                            bool recompose, std::int64_t sheet, std::int64_t side);
// The picture of a clip: the objects (none may be null) as a dark silhouette, closed paths
// filled by the even-odd rule, open ones stroked, with a margin of 4 % (at least 2 pixels).
ImagePtr drawObjectsPicture(std::span<const DocObjectPtr> objects, int size);
// encodePng of the image with its fast setting; empty for none. encodePng's errors pass.
Bytes imageToPng(const ImagePtr& image);

// The holder bar of the tool picture: one closed polygon of 28 points in pixels of a canvas of
// that size.
std::vector<Polyline> toolHolderOutline(double size);
// The tools a tool picture shows: at most five, first one of each kind in the order End Mill,
// Ball Nose, Form Tool, V-Bit, Tapered Ball Nose, Engraving, Radiused End Mill, Drill, Laser,
// then more of each kind in turn (thread mills only here), in the order of the list. They are
// the list's own entries; null entries are passed over.
std::vector<ToolPtr> pickToolsForPicture(std::span<const ToolPtr> tools);
// The picked tools as dark silhouettes hanging from the holder bar, side by side, the cutting
// part solid and the shank half transparent; three default tools (End Mill 6, Ball Nose 6,
// V-Bit 12) when none is picked. A tool whose side profile is degenerate leaves its slot empty.
ImagePtr drawToolsPicture(std::span<const ToolPtr> tools, int size);
// drawToolsPicture at 256 x 256 as PNG bytes (encodePng with its fast setting).
Bytes toolsPicturePng(std::span<const ToolPtr> tools);

}  // namespace torlen
