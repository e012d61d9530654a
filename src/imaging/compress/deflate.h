#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace torlen {

// A complete raw deflate stream (RFC 1951) of the data. The level is clamped
// to 0..9: 0 writes stored blocks only, 1-3 search greedily with longer hash
// chains as the level rises, 4-9 add lazy matching. From level 1 on, progress
// (when given) hears (position, size) about every 64 KiB and (size, size) at
// the end; an exception raised in it ends the call.
Bytes deflateRaw(std::span<const std::uint8_t> data, int level, const ProgressFn& progress = {});

// The zlib stream (RFC 1950) of the data: header, raw deflate stream at the
// level, Adler-32 of the data.
Bytes zlibCompress(std::span<const std::uint8_t> data, int level);

}  // namespace torlen
