#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace torlen {

// How much a gzip file may unpack to unless the caller says otherwise.
inline constexpr std::int64_t kDefaultMaxGunzipSize = std::int64_t{1} << 30;

// The content of the first member of a gzip file, checked against the CRC-32
// and length of its trailer (and the header CRC when there is one). Content
// longer than maxOutput raises ValueError "inflated data too large"; other
// faults raise "not a gzip file", "a damaged gzip file", "gzip data does not
// check out" or the inflater's message.
Bytes gunzip(std::span<const std::uint8_t> data, std::int64_t maxOutput = kDefaultMaxGunzipSize);

}  // namespace torlen
