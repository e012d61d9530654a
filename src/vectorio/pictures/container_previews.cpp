// Thumbnails and sheet pictures out of container files: the header line, the thumbnail behind
// it and the parts area after the JSON part are read; the JSON part is passed over unread.

#include <cstdio>
#include <limits>
#include <string_view>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "document/torlenfile.h"
#include "imaging/png/png.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/pictures/pictures_steps.h"

namespace torlen {

namespace {

// Owns the open file: the destructor closes it, and copying is deleted because two copies would
// close it twice.
class PreviewFile final : public PreviewSource {
 public:
  PreviewFile(std::FILE* file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
  ~PreviewFile() override { std::fclose(file_); }
  PreviewFile(const PreviewFile&) = delete;
  PreviewFile& operator=(const PreviewFile&) = delete;

  // Leaves the file position at the end. That does no harm because each read seeks to its own
  // offset first.
  std::int64_t size() override {
    if (fseeko(file_, 0, SEEK_END) != 0) fail();
    const off_t end = ftello(file_);
    if (end < 0) fail();
    return end;
  }

  Bytes read(std::int64_t offset, std::int64_t length) override {
    Bytes out;
    if (offset < 0 || length <= 0) return out;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) fail();
    // The buffer takes the full requested length before anything is read, so callers must cap
    // lengths that come from a file header.
    out.resize(static_cast<std::size_t>(length));
    const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    // A short count at the end of the file isn't an error: the bytes found are returned, and only
    // a stream error throws.
    if (got < out.size() && std::ferror(file_)) fail();
    out.resize(got);
    return out;
  }

 private:
  [[noreturn]] void fail() { throw IOError("cannot read: " + path_.string()); }

  std::FILE* file_;
  std::filesystem::path path_;
};

// Holds a view, not a copy, so the caller's bytes must outlive this object.
class PreviewBytes final : public PreviewSource {
 public:
  explicit PreviewBytes(std::span<const std::uint8_t> data) : data_(data) {}
  std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }
  Bytes read(std::int64_t offset, std::int64_t length) override {
    if (offset < 0 || length <= 0 || offset >= size()) return {};
    const auto from = static_cast<std::size_t>(offset);
    // Measures what is left instead of adding offset and length, which could overflow. With 10
    // bytes, offset 8 and length 5 this gives min(2, 5) = 2; the offset test above keeps the
    // subtraction from wrapping.
    const std::size_t n = std::min(data_.size() - from, static_cast<std::size_t>(length));
    return Bytes(data_.begin() + static_cast<std::ptrdiff_t>(from),
                 data_.begin() + static_cast<std::ptrdiff_t>(from + n));
  }

 private:
  std::span<const std::uint8_t> data_;
};

// The header thumbnail, and the header it was found by.
Bytes thumbnailOfSource(PreviewSource& source, std::int64_t fileSize, TorlenHeader& header) {
  // This first read serves only to learn the lengths. The second starts at 0 again because
  // thumbnailFromTorlenBytes parses the header itself and needs header and thumbnail in one run of
  // bytes.
  const Bytes head = source.read(0, std::min(fileSize, kTorlenHeaderLookAhead));
  if (!parseTorlenHeader(head, header)) return {};
  // Checked before the second read, whose buffer size comes from this number.
  if (header.thumbnailLength > kMaxTorlenThumbnail) return {};
  // The header line is at most 128 bytes, so the sum stays small.
  return thumbnailFromTorlenBytes(source.read(0, header.dataStart + header.thumbnailLength));
}

// a + b + c, false when it passes int64 (all three are at least 0).
bool addLengths(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t& sum) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  // Compares by subtraction so that no step overflows; the first test must come first, as it keeps
  // kMost - a - b from going below 0.
  if (b > kMost - a || c > kMost - a - b) return false;
  sum = a + b + c;
  return true;
}

[[noreturn]] void previewPngFail(std::string_view text) { throw ValueError(std::string(text)); }

// The signature and the IHDR chunk's length, type, width and height.
struct PreviewPngHead {
  std::uint64_t signature = 0;
  std::uint32_t chunkType = 0;
  std::uint32_t width = 0, height = 0;
};
constexpr std::uint64_t kPreviewPngSignature = 0x89504E470D0A1A0A;
constexpr std::uint32_t kPreviewIhdr = 0x49484452;  // "IHDR"

// Reads in file order, 8 + 4 + 4 + 4 + 4 = 24 bytes, all numbers big-endian. The caller checks
// that 24 bytes are there.
PreviewPngHead readPreviewPngHead(ByteReader& in) {
  PreviewPngHead head;
  head.signature = in.u64be();
  in.skip(4);  // chunk length
  head.chunkType = in.u32be();
  head.width = in.u32be();
  head.height = in.u32be();
  return head;
}

}  // namespace

// Null when the file can't be opened; the overloads taking a path turn that into an empty result.
std::unique_ptr<PreviewSource> openPreviewFile(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  return std::make_unique<PreviewFile>(file, path);
}

std::unique_ptr<PreviewSource> newPreviewBytes(std::span<const std::uint8_t> data) {
  return std::make_unique<PreviewBytes>(data);
}

Bytes thumbnailFromTorlenBytes(std::span<const std::uint8_t> data) {
  TorlenHeader header;
  if (!parseTorlenHeader(data, header)) return {};
  const std::int64_t n = header.thumbnailLength, o = header.dataStart;
  // o is at most 128 and n at most 2,000,000 once checked: no sum overflows.
  if (n < kMinTorlenThumbnail || n > kMaxTorlenThumbnail) return {};
  if (o + n > static_cast<std::int64_t>(data.size())) return {};
  const auto at = static_cast<std::size_t>(o);
  // Compares just the first two bytes of the PNG signature. Both indexes are in range, since n is
  // at least 8 and o + n fits the data.
  if (data[at] != 0x89 || data[at + 1] != 0x50) return {};
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
}

Bytes readTorlenThumbnail(PreviewSource& source) {
  try {
    TorlenHeader header;
    // The size query stands inside the try too, so a failed seek also ends as an empty thumbnail.
    return thumbnailOfSource(source, source.size(), header);
  } catch (const IOError&) {
    return {};
  } catch (const ValueError&) {
    return {};
  }
}

Bytes readTorlenThumbnail(const std::filesystem::path& path) {
  const std::unique_ptr<PreviewSource> source = openPreviewFile(path);
  return source ? readTorlenThumbnail(*source) : Bytes{};
}

// Unlike readTorlenThumbnail this lets errors through. An empty result with a filled thumbnail
// means the picture was found but no parts area could be reached.
Bytes readTorlenPreviewParts(PreviewSource& source, Bytes& thumbnail) {
  const std::int64_t fileSize = source.size();
  TorlenHeader header;
  thumbnail = thumbnailOfSource(source, fileSize, header);
  if (thumbnail.empty()) return {};
  std::int64_t end = 0;
  // The JSON length is taken from the header without a cap, so the sum is checked for overflow.
  if (!addLengths(header.dataStart, header.thumbnailLength, header.jsonLength, end)) return {};
  if (end >= fileSize) return {};
  // With a data start of 100, a thumbnail of 5,000 and JSON of 20,000 bytes, end is 25,100; a file
  // of 30,000 bytes then gives the last 4,900.
  return source.read(end, std::min(fileSize - end, kMaxPreviewPartsArea));
}

Bytes readTorlenPreviewParts(const std::filesystem::path& path, Bytes& thumbnail) {
  // Cleared first so that a file that won't open doesn't leave the caller's old picture in place.
  thumbnail.clear();
  const std::unique_ptr<PreviewSource> source = openPreviewFile(path);
  return source ? readTorlenPreviewParts(*source, thumbnail) : Bytes{};
}

std::vector<SheetPreview> readSheetPreviews(PreviewSource& source) {
  std::vector<SheetPreview> out;
  try {
    Bytes thumbnail;
    const Bytes parts = readTorlenPreviewParts(source, thumbnail);
    if (thumbnail.empty()) return out;
    std::vector<Bytes> tops = readSheetsPart(parts);
    // The header thumbnail is the top of sheet 0, so pictures from the sheets part move up by one:
    // its first becomes sheet 1. Names and bottoms are indexed from sheet 0 and need no shift.
    tops.insert(tops.begin(), std::move(thumbnail));
    TorlenExtraParts extras = readBottomsAndNames(parts);
    for (std::size_t i = 0; i < tops.size(); ++i) {
      const std::string name = i < extras.names.size() ? extras.names[i] : std::string();
      out.push_back({static_cast<int>(i), 0, name, std::move(tops[i])});
      // The tops decide how many sheets there are, and the other lists may be shorter. An empty
      // bottom is left out, whereas an empty top keeps its entry.
      if (i < extras.bottoms.size() && !extras.bottoms[i].empty()) {
        out.push_back({static_cast<int>(i), 1, name, std::move(extras.bottoms[i])});
      }
    }
  } catch (const IOError&) {
    out.clear();
  } catch (const ValueError&) {
    out.clear();
  }
  return out;
}

std::vector<SheetPreview> readSheetPreviews(const std::filesystem::path& path) {
  const std::unique_ptr<PreviewSource> source = openPreviewFile(path);
  return source ? readSheetPreviews(*source) : std::vector<SheetPreview>{};
}

bool readPreviewPngSize(std::span<const std::uint8_t> png, std::int64_t& width,
                        std::int64_t& height) {
  ByteReader in(png, previewPngFail, "PNG header cut short");
  // Tested up front so that short input gives false instead of the reader's ValueError; width and
  // height are then left untouched.
  if (!in.has(24)) return false;
  const PreviewPngHead head = readPreviewPngHead(in);
  if (head.signature != kPreviewPngSignature || head.chunkType != kPreviewIhdr) return false;
  width = head.width;
  height = head.height;
  return true;
}

ImagePtr decodePreviewPng(std::span<const std::uint8_t> png) {
  std::int64_t width = 0, height = 0;
  if (!readPreviewPngSize(png, width, height)) return nullptr;
  // Refused from the header alone, before any pixels are decoded; at the limit a picture has 4096
  // * 4096 = 16,777,216 pixels.
  if (width > kMaxPreviewSide || height > kMaxPreviewSide) return nullptr;
  try {
    // Only ValueError becomes a null picture; other exceptions reach the caller.
    return decodePng(png);
  } catch (const ValueError&) {
    return nullptr;
  }
}

}  // namespace torlen
