#pragma once

// The readers' steps over bytes already in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "relief/mesh.h"

namespace torlen {

// Starts with "solid" after leading white space and has "facet" within its first 1024 bytes.
bool isAsciiStl(std::span<const std::uint8_t> data);
MeshRef parseAsciiStl(std::span<const std::uint8_t> data);
MeshRef parseBinaryStl(std::span<const std::uint8_t> data);
// The STL reader on a file's bytes; path only names the file in messages.
MeshRef parseStl(std::span<const std::uint8_t> data, std::string_view path);
// The OBJ reader on a file's text.
MeshRef parseObj(std::string_view text);
// The 0-based vertex of a face token ("3", "-1", "2/5/7") given n vertices read so far.
std::int64_t parseObjIndex(std::string_view token, std::int64_t n);

// ValueError "STL: too many triangles (<n>)" for a count the header's 32 bits cannot hold.
void checkStlTriangleCount(std::size_t count);

// The binary STL header and the triangle count (bytes 0 to 83).
struct StlHeader {
  std::uint8_t text[80];
  std::uint32_t count;
};
// One 50-byte triangle record.
struct StlTriangle {
  float normal[3];
  float vertex[3][3];
  std::uint16_t attributes;
};
inline constexpr std::size_t kStlHeaderSize = 84;
inline constexpr std::size_t kStlTriangleSize = 50;

}  // namespace torlen
