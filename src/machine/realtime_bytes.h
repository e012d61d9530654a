#pragma once

// Single-byte real-time commands of GRBL-family controllers, which the link sends and the
// simulated controller obeys.

#include <cstdint>

namespace torlen {

inline constexpr std::uint8_t kSoftReset = 0x18;
inline constexpr std::uint8_t kSafetyDoor = 0x84;
inline constexpr std::uint8_t kJogCancel = 0x85;

}  // namespace torlen
