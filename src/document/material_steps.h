#pragma once

// Steps of the skin patterns that tests call.

#include <cstdint>

#include "document/material.h"

namespace torlen {

// floor(v) as a signed 32-bit lattice coordinate (clamped to that range first, so that no value
// overflows), its bits taken as unsigned: negative coordinates hash as well as positive ones.
std::uint32_t noiseLattice(double v);
// The lattice hash in 32-bit unsigned arithmetic with wrap-around, in 0 ... 1.
double hashNoise(std::uint32_t x, std::uint32_t y);
// Smoothstep interpolation of hashNoise between the four lattice points around (x, y).
double smoothNoise(double x, double y);
// The pattern's shade factor s at (wx, wy); any kind above 3 is brushed.
double skinShade(PatternKind kind, const SkinPattern& p, double wx, double wy);

}  // namespace torlen
