#pragma once

// Steps of the TIFF decoder that tests call: the container (header, first IFD
// and tag values) and the strip and tile codecs with the steps after them.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace torlen {

// ---- Container ---------------------------------------------------------------

// Raises ValueError "TIFF: " + text.
[[noreturn]] void tiffFail(std::string_view text);

// The file's bytes (borrowed) and byte order.
struct TiffSource {
  std::span<const std::uint8_t> data;
  bool littleEndian = true;
  std::int64_t size() const { return static_cast<std::int64_t>(data.size()); }
};

// One entry of an IFD; values start at file offset `position`.
struct TiffEntry {
  std::uint64_t tag = 0;
  int type = 0;
  std::int64_t count = 0;
  std::int64_t position = 0;
};

// The largest 64-bit offset or value accepted (a little under 32 GiB).
inline constexpr std::uint64_t kMaxTiffU64 = 0x7FFFFFFF0;

// Byte size of a field type, 0 for unknown types.
int tiffTypeSize(int type);

// The header's byte order and the entries of the first IFD in file order;
// entries of unknown types or without values are dropped. Raises "not a
// TIFF", "bad BigTIFF header", "bad IFD", "bad tag count", and for a read
// outside the file "truncated file", for a 64-bit offset or count above
// kMaxTiffU64 "offset or value out of range".
std::vector<TiffEntry> readFirstIfd(TiffSource& source);

// All values of an entry as integers. Raises "tag data out of range",
// "non-integer value for tag N".
std::vector<std::int64_t> readTagInts(const TiffSource& source, const TiffEntry& entry);

// The values of the first entry with the tag, or none.
std::vector<std::int64_t> tagInts(const TiffSource& source, const std::vector<TiffEntry>& entries,
                                  std::uint64_t tag);

// The first value of the first entry with the tag, or fallback.
std::int64_t tagInt(const TiffSource& source, const std::vector<TiffEntry>& entries,
                    std::uint64_t tag, std::int64_t fallback);

// The first entry with the tag, or null.
const TiffEntry* findTag(const std::vector<TiffEntry>& entries, std::uint64_t tag);

// ---- Codecs ------------------------------------------------------------------

// Fill out from a TIFF LZW stream read most significant bit first (codes
// widen one entry early, as TIFF writers do) or least significant bit first
// (the old style). Stops when out is full or the input ends; returns the bytes
// written. Raises "TIFF: corrupt LZW data".
std::int64_t decodeLzwMsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);
std::int64_t decodeLzwLsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

// Fills out from PackBits runs; returns the bytes written. Never fails.
std::int64_t decodePackBits(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

// Reverses the bit order of every byte.
void reverseBitOrder(std::span<std::uint8_t> bytes);

// Undoes horizontal differencing in each of `rows` rows of rowBytes bytes:
// samples of 8, 16 or 32 bits in the file's byte order.
void undoPredictor(std::span<std::uint8_t> buffer, std::int64_t rowBytes, std::int64_t rows,
                   std::int64_t pixelsPerRow, int samplesPerPixel, int bits, bool littleEndian);

// Reduces one row of samples to a byte each: 8-bit samples are copied, 16 and
// 32-bit ones give the byte at msbIndex, 1, 2 and 4-bit ones their raw value.
// The samples of a pixel go to consecutive bytes of dst, then dst advances by
// dstStep.
void unpackSamples(const std::uint8_t* row, std::int64_t pixels, int samplesPerPixel, int bits,
                   int msbIndex, std::uint8_t* dst, std::int64_t dstStep);

}  // namespace torlen
