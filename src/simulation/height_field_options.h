#pragma once

// Tuning options of the height-field surfaces, read from TORLEN_HF when a 3D renderer is made:
// comma-separated key=value items; what does not parse is skipped.

#include <cstdint>
#include <string_view>

namespace torlen {

struct HeightFieldOptions {
  std::uint8_t frag = 1;
  std::uint8_t ease = 1;
  double tol = 0.3;
  double dist = 1.0;
  double off = 2.5;
  double eps = 0.002;
  std::uint8_t late = 0;
  double gap = 0.0;
  std::int64_t blocks = 2048;
  std::int64_t wait = 4096;
};

HeightFieldOptions parseHeightFieldOptions(std::string_view text);
// TORLEN_HF, the empty text when it is not set.
HeightFieldOptions readHeightFieldOptions();

}  // namespace torlen
