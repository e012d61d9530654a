#pragma once

// The VP8 loop filter, applied to the current macroblock row of the plane
// window after the row is rebuilt; it also changes the bottom rows of the
// previous row.

#include "imaging/webp/vp8_macroblock.h"

namespace torlen {

// Filters the edges of every macroblock of the row (simple or normal filter
// by the decoder's filterType, which must be above 0).
void loopFilterRow(Vp8Decoder& decoder, int mbY);

}  // namespace torlen
