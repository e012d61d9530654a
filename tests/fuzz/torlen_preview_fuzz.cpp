// The bytes as a container file read for its previews. The readers raise nothing for bad
// content but the I/O and value errors readTorlenPreviewParts passes on; a crash, a sanitizer
// report or any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/errors.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  torlen::thumbnailFromTorlenBytes(bytes);
  const std::unique_ptr<torlen::PreviewSource> source = torlen::newPreviewBytes(bytes);
  try {
    torlen::Bytes thumbnail;
    torlen::readTorlenPreviewParts(*source, thumbnail);
  } catch (const torlen::ValueError&) {
  } catch (const torlen::IOError&) {}
  for (const torlen::SheetPreview& preview : torlen::readSheetPreviews(*source)) {
    torlen::decodePreviewPng(preview.png);
  }
  return 0;
}
