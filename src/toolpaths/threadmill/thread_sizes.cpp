/*
 * Holds the table of standard threads and finds the entry that matches a diameter and a pitch. The
 * index found is a position in the span that threadSizes returns, so reordering the table changes
 * what a kept index means.
 */
#include "toolpaths/threadmill/thread_sizes.h"

#include <array>
#include <cmath>

namespace torlen {
namespace {

// ISO 261 metric coarse and fine, ASME B1.1 unified coarse (UNC) and fine (UNF).
constexpr std::array<ThreadSize, 25> kThreadSizes{{
    {"M3 x 0.5", 3, 0.5},
    {"M4 x 0.7", 4, 0.7},
    {"M5 x 0.8", 5, 0.8},
    {"M6 x 1", 6, 1},
    {"M8 x 1.25", 8, 1.25},
    {"M8 x 1 (fine)", 8, 1},
    {"M10 x 1.5", 10, 1.5},
    {"M10 x 1.25 (fine)", 10, 1.25},
    {"M12 x 1.75", 12, 1.75},
    {"M12 x 1.25 (fine)", 12, 1.25},
    {"M14 x 2", 14, 2},
    {"M16 x 2", 16, 2},
    {"M20 x 2.5", 20, 2.5},
    {"M24 x 3", 24, 3},
    {"#10-24 UNC", 4.826, 25.4 / 24},
    {"#10-32 UNF", 4.826, 25.4 / 32},
    {"1/4\"-20 UNC", 6.35, 25.4 / 20},
    {"1/4\"-28 UNF", 6.35, 25.4 / 28},
    {"5/16\"-18 UNC", 7.9375, 25.4 / 18},
    {"3/8\"-16 UNC", 9.525, 25.4 / 16},
    {"3/8\"-24 UNF", 9.525, 25.4 / 24},
    {"1/2\"-13 UNC", 12.7, 25.4 / 13},
    {"1/2\"-20 UNF", 12.7, 25.4 / 20},
    {"5/8\"-11 UNC", 15.875, 25.4 / 11},
    {"3/4\"-10 UNC", 19.05, 25.4 / 10},
}};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const ThreadSize> threadSizes() { return kThreadSizes; }

std::int64_t threadSizeIndex(double diameter, double pitch) {
  // Both values must match, as sizes share diameters: 8 with 1.25 gives index 4, 8 with 1 gives 5.
  for (std::size_t i = 0; i < kThreadSizes.size(); ++i)
    if (std::abs(kThreadSizes[i].diameter - diameter) <= 0.001 &&
        std::abs(kThreadSizes[i].pitch - pitch) <= 1e-4)
      return static_cast<std::int64_t>(i);
  return -1;
}

}  // namespace torlen
