#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

// The input is read in chunks of this many bytes, and no more once this many are held.
inline constexpr std::size_t kThumbnailReadChunk = 65536;
inline constexpr std::size_t kThumbnailReadLimit = 2'000'000;

// The first bytes of the file: chunks until the header and the whole thumbnail are held, more
// than 127 bytes without a header, kThumbnailReadLimit bytes or more, or the end. IOError
// "cannot open: <path>" or "cannot read: <path>".
Bytes readThumbnailInput(const std::filesystem::path& path);

// The size asked for: a decimal count of pixels, 0 taken as 1. ValueError "the size is not a
// number of pixels: <text>".
std::int64_t parseThumbnailSize(std::string_view text);

// The picture of the file's first bytes, decoded. ValueError "the file is not a Torlen file",
// "the file carries no thumbnail", "the thumbnail is larger than 4096 x 4096 pixels" or "the
// thumbnail could not be read: <reason>".
ImagePtr decodeThumbnailOf(std::span<const std::uint8_t> data);

// Width and height scaled to at most size on the longer side, rounded, at least 1; never
// enlarged.
void thumbnailTargetSize(std::int64_t width, std::int64_t height, std::int64_t size,
                         std::int64_t& targetWidth, std::int64_t& targetHeight);

// The four-channel image box-filtered down to the target size: each target pixel averages the
// source pixels it covers, the colours weighted by their alpha (all 0 where the alpha sum is),
// the alpha averaged plainly.
ImagePtr boxScaleThumbnail(const Image& source, std::int64_t targetWidth,
                           std::int64_t targetHeight);

// The PNG written to output: a new file with writeFileAtomic; a regular file already there (the
// caller made it, and may read it through its own open handle) overwritten in place, emptied
// again when that fails. IOError "cannot open: <path>" or "cannot write: <path>".
void writeThumbnailOutput(const std::filesystem::path& output, std::span<const std::uint8_t> png);

// Reads input, scales its picture to size and writes the PNG to output; raises the errors
// above.
void makeThumbnail(std::int64_t size, const std::filesystem::path& input,
                   const std::filesystem::path& output);

}  // namespace torlen
