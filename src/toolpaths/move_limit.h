#pragma once

#include <cstdint>
#include <string_view>

namespace torlen {

// The most moves one operation may make. An operation counts its moves before it makes them
// (or as it goes) and past the bound raises a ValueError naming the setting that asked for more,
// returning nothing half made.
inline constexpr std::int64_t kMaxOperationMoves = 20'000'000;

// ValueError "<operation>: <setting> asks for more than 20000000 moves" when count passes
// kMaxOperationMoves; a NaN count too.
void checkOperationMoves(double count, std::string_view operation, std::string_view setting);
// Raises that ValueError, for an operation that counts its moves as it goes.
[[noreturn]] void failOperationMoves(std::string_view operation, std::string_view setting);

}  // namespace torlen
