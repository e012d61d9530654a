#pragma once

// The steps of the container previews that tests call: the previews read through a source of
// byte ranges, so that a test can see which ranges a preview reads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

// Byte ranges of one file.
class PreviewSource {
 public:
  virtual ~PreviewSource() = default;
  // The file's length in bytes; IOError when it cannot be found.
  virtual std::int64_t size() = 0;
  // Up to length bytes from offset, fewer at the end of the file; IOError when a read fails.
  virtual Bytes read(std::int64_t offset, std::int64_t length) = 0;
};

// The file opened for reading; none when it cannot be opened.
std::unique_ptr<PreviewSource> openPreviewFile(const std::filesystem::path& path);
// Bytes in memory as a file; they must outlive the source.
std::unique_ptr<PreviewSource> newPreviewBytes(std::span<const std::uint8_t> data);

// The operations of the face on a source.
Bytes readTorlenThumbnail(PreviewSource& source);
Bytes readTorlenPreviewParts(PreviewSource& source, Bytes& thumbnail);
std::vector<SheetPreview> readSheetPreviews(PreviewSource& source);

}  // namespace torlen
