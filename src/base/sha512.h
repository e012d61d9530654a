#pragma once

// SHA-512 (FIPS 180-4): Ed25519 verification and downloaded example projects.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/sha256.h"

namespace torlen {

using Sha512Digest = std::array<std::uint8_t, 64>;

Sha512Digest sha512(std::span<const std::uint8_t> data);
Sha512Digest sha512(std::string_view text);
// The digest as 128 lower-case hexadecimal digits (`digestHex`).
std::string sha512Hex(std::string_view text);
std::string sha512Hex(std::span<const std::uint8_t> data);

}  // namespace torlen
