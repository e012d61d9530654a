#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace torlen {

// Little-endian fields of archive headers. Callers check that the bytes lie
// inside the data first.
inline std::uint32_t readLe16(std::span<const std::uint8_t> data, std::size_t at) {
  return data[at] | (std::uint32_t{data[at + 1]} << 8);
}

inline std::uint32_t readLe32(std::span<const std::uint8_t> data, std::size_t at) {
  return readLe16(data, at) | (readLe16(data, at + 2) << 16);
}

inline void appendLe16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendLe32(Bytes& out, std::uint32_t value) {
  appendLe16(out, value & 0xFFFF);
  appendLe16(out, value >> 16);
}

}  // namespace torlen
