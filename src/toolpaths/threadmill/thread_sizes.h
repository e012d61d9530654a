#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torlen {

// A standard thread: its name as the user sees it (inch sizes with the inch mark "), the major
// diameter and the pitch in mm.
struct ThreadSize {
  std::string_view name;
  double diameter = 0;
  double pitch = 0;
};

// The 25 standard sizes: metric coarse and fine from M3 to M24, then the unified sizes from
// #10-24 UNC to 3/4"-10 UNC, whose pitch is 25.4 / threads per inch.
std::span<const ThreadSize> threadSizes();

// The first standard size within 0.001 of the diameter and 1e-4 of the pitch; -1 for none (a
// custom size).
std::int64_t threadSizeIndex(double diameter, double pitch);

}  // namespace torlen
