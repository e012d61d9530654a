#pragma once

// Steps of the editing operations that the tests call.

#include <cstdint>
#include <span>

#include "relief/relief.h"

namespace torlen {

// A buffer of relief cells: row y0 is its first row, x0 its first column, stride cells a row.
struct CellBufferWindow {
  std::int64_t y0 = 0;
  std::int64_t stride = 0;
  std::int64_t x0 = 0;
};
// Combines the component's value at relief cell (x, y) into the buffer's cell there, as
// composition does; false, with nothing written, when the cell lies outside the field, is not
// covered, or lies outside the buffer.
bool applyCellToBuffer(const Component& c, std::span<float> buffer, std::int64_t x, std::int64_t y,
                       const CellBufferWindow& window);

}  // namespace torlen
