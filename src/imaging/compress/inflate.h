#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace torlen {

// Decodes a raw deflate stream or, with zlib set, a zlib stream whose two
// header bytes are skipped unread and whose Adler-32 trailer is never read.
// sizeHint pre-sizes the output (0 when unknown); a result longer than
// maxOutput bytes raises ValueError "inflated data too large". A stream that
// runs out before the end of its final block raises "truncated deflate
// stream"; other faults raise "empty deflate stream", "bad block type",
// "truncated stored block", "bad code length", "bad code lengths", "repeat
// with no previous", "code lengths overrun", "bad huffman code", "bad length
// symbol", "bad distance symbol" or "distance too far". progress, when set,
// is called before each block with (input bytes consumed, input length).
// inputUsed, when given, receives the number of input bytes the stream took,
// up to the byte that holds its last bit, so that a container can read what
// follows the stream.
Bytes inflate(std::span<const std::uint8_t> data, bool zlib, const ProgressFn& progress,
              std::int64_t sizeHint, std::int64_t maxOutput, std::size_t* inputUsed = nullptr);

// inflate into a buffer of the caller's: its size is the room to start with
// and grows when the data needs more. Returns the decoded length; the bytes
// after it are left unspecified.
std::size_t inflateInto(std::span<const std::uint8_t> data, bool zlib, const ProgressFn& progress,
                        Bytes& buffer, std::int64_t maxOutput, std::size_t* inputUsed = nullptr);

}  // namespace torlen
